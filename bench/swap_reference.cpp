// What `railfix --in-place` cannot do without, and nothing else: for each
// file, a temporary file beside it created and written with as many bytes as
// the file's conversion holds, then, round by round as railfix goes
// (kRoundSize files), a sync of the file system, a hard link of each file to
// its backup name, a sync, each temporary file renamed over its file, and a
// sync. No reading, no conversion, no checks. bench/batch.sh times railfix
// --in-place beside it on the same files.
//
//   railfix_swap_reference LIST
// LIST holds one line per file, "SIZE NAME": the bytes to write (the size of
// the file's conversion) and the file's name. The backup is NAME.bak, the
// temporary file .NAME.swap in the same directory.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// As many files at a time as railfix puts in place at a time.
constexpr std::size_t kRoundSize = 1024;

struct Swap {
  std::size_t size;
  std::string name;
  std::string temporary;
};

[[noreturn]] void fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "railfix_swap_reference: %s %s: %s\n", what, name.c_str(), std::strerror(errno));
  std::exit(1);
}

std::string temporaryName(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  return name.substr(0, base) + "." + name.substr(base) + ".swap";
}

std::string directoryOf(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : name.substr(0, slash);
}

void writeAll(int fd, const char* data, std::size_t n, const std::string& name) {
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail("cannot write", name);
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
}

void create(const Swap& swap, const std::vector<char>& bytes) {
  const int fd = ::open(swap.temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot create", swap.temporary);
  writeAll(fd, bytes.data(), swap.size, swap.temporary);
  if (::close(fd) != 0) fail("cannot close", swap.temporary);
}

// railfix syncs the file system of the files' directory as a whole.
void syncFileSystem(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail("cannot open", directory);
  if (::syncfs(fd) != 0) fail("cannot sync", directory);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: railfix_swap_reference LIST\n");
    return 2;
  }
  std::ifstream list(argv[1]);
  std::vector<Swap> swaps;
  std::size_t largest = 0;
  for (Swap swap; list >> swap.size >> swap.name;) {
    swap.temporary = temporaryName(swap.name);
    largest = swap.size > largest ? swap.size : largest;
    swaps.push_back(swap);
  }
  if (swaps.empty()) {
    std::fprintf(stderr, "railfix_swap_reference: no files in %s\n", argv[1]);
    return 2;
  }
  const std::vector<char> bytes(largest, 'x');
  const std::string directory = directoryOf(swaps.front().name);
  for (std::size_t start = 0; start < swaps.size(); start += kRoundSize) {
    const std::size_t end = start + kRoundSize < swaps.size() ? start + kRoundSize : swaps.size();
    for (std::size_t i = start; i < end; ++i) create(swaps[i], bytes);
    syncFileSystem(directory);
    for (std::size_t i = start; i < end; ++i) {
      if (::link(swaps[i].name.c_str(), (swaps[i].name + ".bak").c_str()) != 0) fail("cannot link", swaps[i].name);
    }
    syncFileSystem(directory);
    for (std::size_t i = start; i < end; ++i) {
      if (::rename(swaps[i].temporary.c_str(), swaps[i].name.c_str()) != 0) fail("cannot rename", swaps[i].temporary);
    }
    syncFileSystem(directory);
  }
  return 0;
}
