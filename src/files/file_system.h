#pragma once
// Every file operation the driver makes goes through FileSystem: the
// dialogue's checks, reading the netlist, the temporary file a conversion is
// written to, and the links and renames that put it in place. Each member
// makes one system call, or a small fixed group of them, and returns 0 or the
// errno value of its failure. The members call the system; a test derives
// from the class to record the calls or to make one of them fail.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Questions about names.
  virtual int status(const std::string& name, struct stat& info);      // follows symbolic links
  virtual int linkStatus(const std::string& name, struct stat& info);  // the name itself
  // The absolute name, free of symbolic links, of the file a name reaches.
  virtual int resolve(const std::string& name, std::string& resolved);
  // Whether this process may use the name in the ways of mode (R_OK, W_OK,
  // X_OK), judged with its effective user and group, as open would.
  virtual int access(const std::string& name, int mode);

  // Changes to names.
  // A second name for a file; fails with EEXIST rather than replace one.
  virtual int link(const std::string& existing, const std::string& newName);
  // A second name for a file, made from a template as createTemporary makes
  // one; on success name is the new name.
  virtual int linkTemporary(const std::string& existing, std::string& name);
  // Replaces whatever is under to, in one step.
  virtual int rename(const std::string& from, const std::string& to);
  // As rename, but fails with EEXIST when something is under to already.
  virtual int renameNoReplace(const std::string& from, const std::string& to);
  // Removes one name of a file (never a directory).
  virtual int remove(const std::string& name);
  // Makes the directory's entries durable: names created, linked or renamed
  // in it survive a power cut once this has returned 0.
  virtual int syncDirectory(const std::string& name);

  // Descriptors, all opened close-on-exec.
  virtual int openForReading(const std::string& name, int& fd);
  // Creates a file that does not exist yet, with exactly these permission
  // bits whatever the umask; fails with EEXIST rather than open another.
  virtual int create(const std::string& name, mode_t permissions, int& fd);
  // Creates a new, empty file, readable and writable by its owner only. The
  // name ends in "XXXXXX", which is replaced by characters that make it a
  // name nobody has taken; on success name is the name of the file.
  virtual int createTemporary(std::string& name, int& fd);
  // Reads up to n bytes; got is 0 at the end of the file.
  virtual int read(int fd, char* data, std::size_t n, std::size_t& got);
  // Reads up to n bytes at offset, leaving the descriptor's own position
  // alone; got is 0 past the end of the file.
  virtual int readAt(int fd, char* data, std::size_t n, off_t offset, std::size_t& got);
  // Writes all n bytes.
  virtual int write(int fd, const char* data, std::size_t n);
  virtual int descriptorStatus(int fd, struct stat& info);
  virtual int changeOwner(int fd, uid_t owner, gid_t group);
  virtual int changePermissions(int fd, mode_t permissions);
  // Makes the file's bytes and attributes durable.
  virtual int sync(int fd);
  // Makes everything written to the file system that holds the named file or
  // directory durable, all at once: for a batch of files, in place of a sync
  // of each.
  virtual int syncFileSystem(const std::string& name);
  virtual int close(int fd);
};

FileSystem& systemFileSystem();

// Names taken apart as the system takes them: everything up to and with the
// last slash is the directory, the rest the name within it.
// The directory part with its slash, "" for a name in the working directory.
std::string directoryPrefix(const std::string& name);
// The directory a name is in, as a name of its own ("." for the working one).
std::string directoryOf(const std::string& name);
// The name within the directory.
std::string lastComponent(const std::string& name);

// The reader's and the sink's view of a descriptor opened through a
// FileSystem, so that every read and write goes through it too.
class FileSource final : public ByteSource {
 public:
  FileSource(FileSystem& fs, int fd) : fs_(fs), fd_(fd) {}
  long read(char* data, std::size_t n) override;

 private:
  FileSystem& fs_;
  int fd_;
};

class FileWriter final : public ByteWriter {
 public:
  FileWriter(FileSystem& fs, int fd) : fs_(fs), fd_(fd) {}
  bool write(const char* data, std::size_t n) override;

 private:
  FileSystem& fs_;
  int fd_;
};

}  // namespace railfix
