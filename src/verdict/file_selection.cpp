/*
 * Decides which paths are taken as netlists and which directories are entered. Exclusions are
 * tested first and apply to files and directories alike; a file must then match an include glob
 * or, when there are none, a known suffix. Globs are matched by a recursive matcher that ignores
 * ASCII case.
 */
#include "verdict/file_selection.h"

#include <utility>

#include "text/ascii.h"

namespace railfix {

const std::vector<std::string_view> kNetlistSuffixes = {".cir", ".ckt", ".net", ".lib", ".inc", ".sub"};

namespace {

bool endsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  // The size test comes first, since the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= suffix.size() && equalsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string_view lastPart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The set at glob[at] ("[...]"): whether c is in it; at moves past it.
// false with at unmoved when the set is not closed, and "[" is then itself.
bool inSet(std::string_view glob, std::size_t& at, char c, bool& closed) {
  std::size_t i = at + 1;
  const bool negated = i < glob.size() && (glob[i] == '!' || glob[i] == '^');
  if (negated) ++i;
  bool found = false;
  bool first = true;
  // A "]" in first place is a member, not the end: "[]a]" holds "]" and "a".
  for (; i < glob.size() && (glob[i] != ']' || first); ++i, first = false) {
    char low = lowerAscii(glob[i]);
    char high = low;
    // "[a-c]" spans a to c, while the "-" in "[a-]" stands for itself because "]" follows it.
    if (i + 2 < glob.size() && glob[i + 1] == '-' && glob[i + 2] != ']') {
      high = lowerAscii(glob[i + 2]);
      i += 2;
    }
    const char lc = lowerAscii(c);
    if (lc >= low && lc <= high) found = true;
  }
  closed = i < glob.size();
  if (!closed) return false;
  at = i + 1;
  return found != negated;
}

bool matchFrom(std::string_view glob, std::size_t g, std::string_view text, std::size_t t) {
  while (g < glob.size()) {
    const char c = glob[g];
    if (c == '*') {
      // "*" stops at a slash and "**" runs across it.
      const bool any = g + 1 < glob.size() && glob[g + 1] == '*';
      std::size_t next = g + (any ? 2 : 1);
      // "**/" also matches no directory at all.
      if (any && next < glob.size() && glob[next] == '/' && matchFrom(glob, next + 1, text, t)) return true;
      // Tries the rest of the glob at each position, shortest match first: for "a*.cir" on
      // "ab.cir", k = 1 fails at "b" and k = 2 matches. The end of the text is tried too, so a
      // star may match nothing. The loop ends only by returning.
      for (std::size_t k = t;; ++k) {
        if (matchFrom(glob, next, text, k)) return true;
        if (k >= text.size() || (!any && text[k] == '/')) return false;
      }
    }
    if (t >= text.size()) return false;
    if (c == '?') {
      if (text[t] == '/') return false;
      ++g;
      ++t;
      continue;
    }
    if (c == '[') {
      bool closed = false;
      std::size_t at = g;
      const bool in = inSet(glob, at, text[t], closed);
      if (closed) {
        // Even a negated set such as "[!a]" takes no slash.
        if (!in || text[t] == '/') return false;
        g = at;
        ++t;
        continue;
      }
    }
    // An unclosed "[" also comes here and is compared as a plain character.
    if (lowerAscii(c) != lowerAscii(text[t])) return false;
    ++g;
    ++t;
  }
  return t == text.size();
}

}  // namespace

bool hasNetlistSuffix(std::string_view name) {
  for (const std::string_view suffix : kNetlistSuffixes) {
    if (endsWithIgnoreCase(name, suffix)) return true;
  }
  return false;
}

bool globMatches(std::string_view glob, std::string_view text) {
  if (glob.find('/') == std::string_view::npos) text = lastPart(text);
  return matchFrom(glob, 0, text, 0);
}

FileSelection::FileSelection(std::vector<std::string> includes, std::vector<std::string> excludes,
                             std::string backupSuffix)
    : includes_(std::move(includes)),
      excludes_(std::move(excludes)),
      backupSuffix_(std::move(backupSuffix)) {}

bool FileSelection::leftOut(std::string_view path) const {
  const std::string_view name = lastPart(path);
  if (name.starts_with('.')) return true;
  // Every name ends with an empty suffix, so without the first test an empty one would leave out
  // everything.
  if (!backupSuffix_.empty() && endsWithIgnoreCase(name, backupSuffix_)) return true;
  for (const std::string& glob : excludes_) {
    if (globMatches(glob, path)) return true;
  }
  return false;
}

bool FileSelection::takesFile(std::string_view path) const {
  // Comes before the includes, so an excluded file stays out even if an include glob names it.
  if (leftOut(path)) return false;
  if (includes_.empty()) return hasNetlistSuffix(lastPart(path));
  for (const std::string& glob : includes_) {
    if (globMatches(glob, path)) return true;
  }
  return false;
}

// The includes are not asked: a glob such as "*.cir" would otherwise bar a directory named "lib"
// and the files in it.
bool FileSelection::entersDirectory(std::string_view path) const { return !leftOut(path); }

}  // namespace railfix
