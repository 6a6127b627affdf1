// The program's start on Windows. wmain takes the command line in UTF-16,
// whatever the code page of the system or the console, and hands railfix
// its words in UTF-8, the encoding of every name inside it; the manifest
// (railfix.manifest) makes the program long-path aware. wmain rather than
// the manifest's UTF-8 code page: that one needs Windows 10 version 1903 or
// later, and the file layer calls the wide functions anyway, for the names
// with the \\?\ prefix that lifts the old length limit.
//
// The standard streams are the system's handles, used through the file
// layer: bytes pass as they are, CR LF included (the C runtime's text mode
// would turn every LF into CR LF), and a console is written and read in
// UTF-16, so that a file name shows as it is. std::cerr and std::cin, the
// dialogue's streams, are put on the same handles.

#include <cstdio>
#include <cwchar>
#include <exception>
#include <iostream>
#include <new>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/program.h"
#include "files/file_system.h"
#include "files/platform.h"
#include "files/windows_support.h"
#include "modes/exit_status.h"

namespace {

using railfix::FileHandle;
using railfix::FileSystem;

// Writes through the file layer: each piece of text as it comes.
class HandleWriteBuffer final : public std::streambuf {
 public:
  HandleWriteBuffer(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}

 protected:
  std::streamsize xsputn(const char* data, std::streamsize n) override {
    if (n > 0 && !fs_.write(file_, data, static_cast<std::size_t>(n))) return 0;
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }

 private:
  FileSystem& fs_;
  FileHandle file_;
};

// Reads through the file layer, a block (or a line typed at the console)
// at a time.
class HandleReadBuffer final : public std::streambuf {
 public:
  HandleReadBuffer(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const railfix::Result<std::size_t> got = fs_.read(file_, buffer_, sizeof buffer_);
    if (!got || *got == 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + *got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  FileSystem& fs_;
  FileHandle file_;
  char buffer_[4096];
};

// Started from Explorer, the program's console is its own: no shell shares
// it, and the window goes when the program ends.
bool consoleIsOurs() {
  DWORD processes[2];
  return ::GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  FileSystem& fs = railfix::systemFileSystem();
  HandleWriteBuffer errorBuffer(fs, railfix::standardError());
  HandleReadBuffer inputBuffer(fs, railfix::standardInput());
  std::streambuf* const oldError = std::cerr.rdbuf(&errorBuffer);
  std::streambuf* const oldInput = std::cin.rdbuf(&inputBuffer);

  std::vector<std::string> words;
  for (int i = 0; i < argc; ++i) words.push_back(railfix::utf8FromWide(std::wstring_view(argv[i])));
  railfix::ProgramStart start;
  start.consoleClosesAtTheEnd = consoleIsOurs();
  // As main does: no uncaught exception ends the program.
  int status = railfix::kExitFailure;
  try {
    status = railfix::runProgram(std::move(words), start);
  } catch (const std::bad_alloc&) {
    std::cerr << "railfix: not enough memory\n";
  } catch (const std::exception& error) {
    std::cerr << "railfix: " << error.what() << "\n";
  }

  std::cerr.rdbuf(oldError);
  std::cin.rdbuf(oldInput);
  return status;
}
