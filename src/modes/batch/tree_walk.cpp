#include "modes/batch/tree_walk.h"

#include <algorithm>
#include <utility>

namespace railfix {

std::vector<WalkedName> walkDirectory(FileSystem& fs, const std::string& root,
                                      const FileSelection& selection) {
  const std::string prefix = root.ends_with('/') ? root : root + "/";
  std::vector<std::pair<std::string, WalkedName>> found;  // by the path below root
  std::vector<std::string> directories = {""};            // below root, still to list
  while (!directories.empty()) {
    const std::string below = std::move(directories.back());
    directories.pop_back();
    const std::string directory = below.empty() ? root : prefix + below;
    const Result<std::vector<DirectoryEntry>> entries = fs.listDirectory(directory);
    if (!entries) {
      found.push_back({below,
                       {directory, below, WalkedName::Kind::Unreadable,
                        "cannot read the directory: " + entries.error().message()}});
      continue;
    }
    for (const DirectoryEntry& entry : *entries) {
      const std::string path = below.empty() ? entry.name : below + "/" + entry.name;
      FileKind kind = entry.kind;
      if (kind == FileKind::SymbolicLink) {
        // Followed only to a file: a link to a directory could lead round in
        // a circle, or out of the tree.
        const Result<FileStatus> target = fs.status(prefix + path);
        if (target && target->kind == FileKind::Directory) {
          if (selection.entersDirectory(path))
            found.push_back({path, {prefix + path, path, WalkedName::Kind::LinkedDirectory, {}}});
          continue;
        }
        kind = FileKind::Regular;  // a file, or a dangling link the conversion reports
      }
      if (kind == FileKind::Directory) {
        if (selection.entersDirectory(path)) directories.push_back(path);
      } else if (kind == FileKind::Regular && selection.takesFile(path)) {
        found.push_back({path, {prefix + path, path, WalkedName::Kind::File, {}}});
      }
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<WalkedName> names;
  names.reserve(found.size());
  for (auto& [path, name] : found) names.push_back(std::move(name));
  return names;
}

}  // namespace railfix
