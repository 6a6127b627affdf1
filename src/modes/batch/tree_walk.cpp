/*
 * Walks a directory tree depth first, with a stack of frames in place of recursion, and returns
 * what the selection takes, sorted by path. Each directory entered is listed once: its files and
 * links go straight to the result, its subdirectories wait in its frame until descend takes them
 * one by one. Directories that cannot be read become entries of the result too, so one failure
 * does not end the walk. Only the innermost frames keep their directories open; the others are
 * opened again by route when the walk returns to them.
 */
#include "modes/batch/tree_walk.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

namespace railfix {

namespace {

// Directories held open along the way down: deeper ones are reached again
// by their routes when the walk comes back to them, so that a tree of any
// depth needs no more handles than these.
constexpr std::size_t kHeldDirectories = 32;

// A directory the walk has listed, and its subdirectories still to enter.
struct Frame {
  // Shared with the files found in this directory, so it must not change once the frame is made.
  std::shared_ptr<const DirectoryRoute> route;
  std::string below;  // "" for the argument
  // Empty once holdFewer has closed it; descend then opens the directory again.
  std::optional<DirectoryHandle> handle;
  std::vector<std::string> directories;  // to enter, the last first
};

// Good for one run, since run moves the result out. It owns the directory handles in its frames
// and closes each before the frame goes.
class Walk {
 public:
  Walk(FileSystem& fs, const std::string& root, const FileSelection& selection,
       std::vector<std::string>* removed)
      : fs_(fs),
        root_(root),
        prefix_(root.ends_with('/') ? root : root + "/"),
        selection_(selection),
        removed_(removed) {}

  std::vector<WalkedName> run();

 private:
  std::string pathOf(const std::string& below, const std::string& name) const {
    return below.empty() ? name : below + "/" + name;
  }
  void unreadable(const std::string& below, const std::string& reason) {
    found_.push_back({below.empty() ? root_ : prefix_ + below,
                      below,
                      WalkedName::Kind::Unreadable,
                      "cannot read the directory: " + reason,
                      nullptr,
                      {}});
  }
  // Lists the open directory and keeps a frame of it; closes it on failure.
  void enter(DirectoryHandle handle, std::shared_ptr<const DirectoryRoute> route, const std::string& below);
  void take(Frame& frame, DirectoryHandle handle, const DirectoryEntry& entry);
  // The next subdirectory of the innermost frame.
  void descend();
  void holdFewer();
  // Removes the temporary files of interrupted runs among the entries.
  void removeDeadTemporaries(DirectoryHandle handle, const std::string& below,
                             const std::vector<DirectoryEntry>& entries);

  FileSystem& fs_;
  const std::string root_;
  const std::string prefix_;
  const FileSelection& selection_;
  std::vector<std::string>* removed_;
  std::vector<Frame> frames_;
  std::vector<WalkedName> found_;
};

// Subdirectories are only queued here, not opened. Entries that are neither directories, links nor
// regular files are left out without a word.
void Walk::take(Frame& frame, DirectoryHandle handle, const DirectoryEntry& entry) {
  const std::string path = pathOf(frame.below, entry.name);
  if (entry.kind == FileKind::Directory) {
    if (selection_.entersDirectory(path)) frame.directories.push_back(entry.name);
    return;
  }
  // A link is reported and never entered, so one that points back up the tree cannot make the walk
  // go round.
  if (entry.kind == FileKind::SymbolicLink) {
    // What it points at decides the words only; nothing is opened.
    const Result<FileStatus> target = fs_.status(prefix_ + path);
    // A link whose target cannot be looked up counts as a link to a file.
    const bool directory = target && target->kind == FileKind::Directory;
    if (directory ? selection_.entersDirectory(path) : selection_.takesFile(path)) {
      found_.push_back({prefix_ + path,
                        path,
                        directory ? WalkedName::Kind::LinkedDirectory : WalkedName::Kind::LinkedFile,
                        {},
                        nullptr,
                        {}});
    }
    return;
  }
  if (entry.kind != FileKind::Regular || !selection_.takesFile(path)) return;
  // Asked through the open directory rather than by path, so the answer is about the entry listed
  // here even if a directory above was renamed meanwhile.
  const Result<FileStatus> status = fs_.linkStatusIn(handle, entry.name);
  if (!status) {
    found_.push_back({prefix_ + path,
                      path,
                      WalkedName::Kind::Unreadable,
                      "cannot find it: " + status.error().message(),
                      nullptr,
                      {}});
    return;
  }
  found_.push_back({prefix_ + path, path, WalkedName::Kind::File, {}, frame.route, *status});
}

// Takes over the handle: it is closed here when the listing fails, and otherwise belongs to the
// new frame.
void Walk::enter(DirectoryHandle handle, std::shared_ptr<const DirectoryRoute> route,
                 const std::string& below) {
  const Result<std::vector<DirectoryEntry>> entries = fs_.listDirectoryIn(handle);
  if (!entries) {
    (void)fs_.closeDirectory(handle);
    unreadable(below, entries.error().message());
    return;
  }
  if (removed_ != nullptr) removeDeadTemporaries(handle, below, *entries);
  Frame frame{std::move(route), below, handle, {}};
  for (const DirectoryEntry& entry : *entries) take(frame, handle, entry);
  // Sorted from last to first because descend takes from the back: "c", "b", "a" is entered as a,
  // b, c.
  std::sort(frame.directories.rbegin(), frame.directories.rend());
  frames_.push_back(std::move(frame));
  holdFewer();
}

// ".NAME.railfix-XXXXXX": the file NAME's temporary file, or none.
std::optional<std::string> temporaryOf(std::string_view entry) {
  constexpr std::string_view kMark = ".railfix-";
  constexpr std::size_t kRandom = 6;
  // The shortest that fits has a name of one character: ".b.railfix-Ab12Cd", 1 + 9 + 6 + 1 = 17
  // characters.
  if (!entry.starts_with('.') || entry.size() < 1 + kMark.size() + kRandom + 1) return std::nullopt;
  // In ".a.txt.railfix-Ab12Cd", 21 characters long, the mark starts at 21 - 6 - 9 = 6, and the 5
  // characters after the first dot give "a.txt".
  const std::size_t mark = entry.size() - kRandom - kMark.size();
  if (entry.substr(mark, kMark.size()) != kMark) return std::nullopt;
  for (const char c : entry.substr(entry.size() - kRandom)) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letter) return std::nullopt;
  }
  return std::string(entry.substr(1, mark - 1));
}

void Walk::removeDeadTemporaries(DirectoryHandle handle, const std::string& below,
                                 const std::vector<DirectoryEntry>& entries) {
  std::set<std::string> names;
  for (const DirectoryEntry& entry : entries) names.insert(entry.name);
  for (const DirectoryEntry& entry : entries) {
    const std::optional<std::string> of = temporaryOf(entry.name);
    // Only beside the file it was made for, which the walk takes: a
    // conversion's, never a backup's link (which has two names) or a file
    // nothing here would have made.
    if (entry.kind != FileKind::Regular || !of || !names.contains(*of) ||
        !selection_.takesFile(pathOf(below, *of)))
      continue;
    const Result<FileHandle> file = fs_.openForReadingIn(handle, entry.name);
    if (!file) continue;
    const Result<FileStatus> status = fs_.statusOf(*file);
    // A lock held elsewhere means that a run may still be using the file, and it is then left
    // alone.
    const Result<bool> free = fs_.lockIfFree(*file);
    const bool dead = status && status->kind == FileKind::Regular && status->links == 1 && free && *free;
    // Removed before the close, while the handle that took the lock is still open. Only a removal
    // that succeeded is reported.
    if (dead && fs_.removeIn(handle, entry.name)) removed_->push_back(prefix_ + pathOf(below, entry.name));
    (void)fs_.close(*file);
  }
}

// Called after each push, so closing one frame is enough: with 33 frames it is frame 0, with 34
// frame 1, and the innermost 32 stay open.
void Walk::holdFewer() {
  if (frames_.size() <= kHeldDirectories) return;
  Frame& far = frames_[frames_.size() - 1 - kHeldDirectories];
  if (far.handle) (void)fs_.closeDirectory(*far.handle);
  far.handle.reset();
}

// Needs a frame with a subdirectory left, which run checks. The name is taken off the frame before
// anything can fail, so a directory that cannot be entered is reported once and not tried again.
void Walk::descend() {
  Frame& frame = frames_.back();
  const std::string name = std::move(frame.directories.back());
  frame.directories.pop_back();
  const std::string below = pathOf(frame.below, name);
  if (!frame.handle) {
    const Result<DirectoryHandle> again = openRoute(fs_, *frame.route);
    if (!again) {
      unreadable(below, again.error().message());
      return;
    }
    // Kept in the frame, so that the next subdirectories do not need the route again.
    frame.handle = *again;
  }
  const Result<DirectoryHandle> opened = fs_.openDirectoryIn(*frame.handle, name);
  if (!opened) {
    // The walk listed a directory here: a link or a file now is one put in
    // its place.
    const bool replaced = opened.error() == std::errc::too_many_symbolic_link_levels ||
                          opened.error() == std::errc::not_a_directory;
    unreadable(below, replaced ? directoryReplacedError().message() : opened.error().message());
    return;
  }
  const Result<FileStatus> status = fs_.statusOfDirectory(*opened);
  if (!status) {
    (void)fs_.closeDirectory(*opened);
    unreadable(below, status.error().message());
    return;
  }
  // A copy, as the parent's route is still used by its frame and by the files found there.
  auto route = std::make_shared<DirectoryRoute>(*frame.route);
  route->below.push_back(name);
  route->identity = status->identity;
  // This may push onto frames_ and move its elements, so the reference frame must not be used
  // afterwards.
  enter(*opened, std::move(route), below);
}

std::vector<WalkedName> Walk::run() {
  const Result<DirectoryHandle> root = fs_.openDirectory(root_);
  // Joins both failures in one result; only when the open succeeded is there a handle to close.
  const Result<FileStatus> status = root ? fs_.statusOfDirectory(*root) : Result<FileStatus>(root.error());
  if (!status) {
    if (root) (void)fs_.closeDirectory(*root);
    unreadable("", status.error().message());
    return std::move(found_);
  }
  auto route = std::make_shared<DirectoryRoute>();
  route->root = root_;
  route->rootIdentity = status->identity;
  route->identity = status->identity;
  enter(*root, std::move(route), "");
  while (!frames_.empty()) {
    if (frames_.back().directories.empty()) {
      if (frames_.back().handle) (void)fs_.closeDirectory(*frames_.back().handle);
      frames_.pop_back();
      continue;
    }
    descend();
  }
  // Compares whole paths byte by byte, so "a-b" comes before "a/b", since '-' sorts below '/'.
  std::sort(found_.begin(), found_.end(),
            [](const WalkedName& a, const WalkedName& b) { return a.below < b.below; });
  return std::move(found_);
}

}  // namespace

// With a null removedTemporaries, leftover temporary files are neither looked for nor removed.
std::vector<WalkedName> walkDirectory(FileSystem& fs, const std::string& root, const FileSelection& selection,
                                      std::vector<std::string>* removedTemporaries) {
  return Walk(fs, root, selection, removedTemporaries).run();
}

}  // namespace railfix
