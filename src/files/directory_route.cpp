/*
 * Walks from a named root down through single entry names, opening each directory through the
 * handle of the one above and closing the upper one before looking at how the step went.
 * Identities are compared at the root and at the end of the route, not in between; a mismatch, or
 * a link met on the way, becomes the one error made here.
 */
#include "files/directory_route.h"

#include <string>

namespace railfix {

namespace {

class DirectoryRouteCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "railfix.directory"; }
  std::string message(int) const override { return "its directory was moved or replaced during the run"; }
};

// Opening a directory of the route found a link, or no directory, where
// the walk found one.
bool replacedMeanwhile(const std::error_code& error) {
  return error == std::errc::too_many_symbolic_link_levels || error == std::errc::not_a_directory;
}

// Takes the handle over: it comes back open on a match and is closed on either failure.
Result<DirectoryHandle> checked(FileSystem& fs, DirectoryHandle directory, const FileIdentity& expected) {
  const Result<FileStatus> status = fs.statusOfDirectory(directory);
  if (status && status->identity == expected) return directory;
  (void)fs.closeDirectory(directory);
  if (!status) return status.error();
  return directoryReplacedError();
}

}  // namespace

std::error_code directoryReplacedError() {
  static const DirectoryRouteCategory category;
  return std::error_code(1, category);
}

Result<DirectoryHandle> openRoute(FileSystem& fs, const DirectoryRoute& route) {
  const Result<DirectoryHandle> root = fs.openDirectory(route.root);
  if (!root) return root.error();
  Result<DirectoryHandle> at = checked(fs, *root, route.rootIdentity);
  for (const std::string& name : route.below) {
    if (!at) return at.error();
    const Result<DirectoryHandle> next = fs.openDirectoryIn(*at, name);
    (void)fs.closeDirectory(*at);
    if (!next) return replacedMeanwhile(next.error()) ? directoryReplacedError() : next.error();
    at = *next;
  }
  if (!at) return at.error();
  // With nothing below, the root's check stands for the end's.
  if (route.below.empty()) return at;
  return checked(fs, *at, route.identity);
}

}  // namespace railfix
