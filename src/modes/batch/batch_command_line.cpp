/*
 * Turns the words of a batch command line into a BatchCommand or a UsageError. One pass sends each
 * word to a reader for operands, long options, short options or test options; these fill command_
 * and note which modes were named. Checks between options wait until the pass is over, so options
 * may come in any order. An error, --help or --version ends the pass early and skips those checks.
 * Whether a command line belongs here at all is asked separately, by a scan that knows neither
 * shortened names nor option arguments.
 */
#include "modes/batch/batch_command_line.h"

#include <optional>
#include <string_view>

#include "files/file_system.h"
#include "modes/batch/file_operands.h"
#include "modes/engine_option_values.h"

namespace railfix {

const char* const kTryHelp = "Try 'railfix --help' for more information.\n";

// The order of the two tests decides nothing for a command that is to run: finish() refuses
// library and circuit together.
std::optional<NetlistKind> BatchOptions::forcedKind() const {
  if (library) return NetlistKind::Library;
  if (circuit) return NetlistKind::Circuit;
  return std::nullopt;
}

namespace {

enum class LongOption {
  InPlace,
  Check,
  Diff,
  Restore,
  OutputDir,
  Include,
  Exclude,
  Library,
  Circuit,
  Suffix,
  Force,
  Quiet,
  Color,
  Jobs,
  Help,
  Version
};

struct LongOptionSpec {
  std::string_view name;
  LongOption option;
  bool takesArgument;
};

// The order of the rows matters twice: kHelpRow is an index into them, and an ambiguous prefix
// lists its possibilities in this order, so "--in" names --in-place, then --include.
constexpr LongOptionSpec kLongOptions[] = {
    {"in-place", LongOption::InPlace, false}, {"check", LongOption::Check, false},
    {"diff", LongOption::Diff, false},        {"color", LongOption::Color, true},
    {"include", LongOption::Include, true},   {"exclude", LongOption::Exclude, true},
    {"restore", LongOption::Restore, false},  {"output-dir", LongOption::OutputDir, true},
    {"library", LongOption::Library, false},  {"circuit", LongOption::Circuit, false},
    {"suffix", LongOption::Suffix, true},     {"force", LongOption::Force, false},
    {"quiet", LongOption::Quiet, false},      {"jobs", LongOption::Jobs, true},
    {"help", LongOption::Help, false},        {"version", LongOption::Version, false},
};

// -h, the short form of --help.
constexpr std::size_t kHelpRow = 14;
// A row added or moved before "help" stops the build here, rather than letting -h act as another
// option.
static_assert(kLongOptions[kHelpRow].option == LongOption::Help);

// The command line as it is read: the options so far and the first error.
class BatchCommandReader {
 public:
  // Both arguments are held by reference and must outlive the reader.
  BatchCommandReader(const std::vector<std::string>& words, FileSystem& fs) : words_(words), fs_(fs) {}

  Result<BatchCommand, UsageError> read();

 private:
  // Each returns false when the command line is wrong (error_ says how) or
  // when --help or --version ends the reading.
  bool readLongOption(std::size_t& index);
  bool readShortOptions(std::string_view cluster);
  bool readTestOption(std::string_view word);
  bool apply(const LongOptionSpec& row, const std::string& argument);
  bool addFile(const std::string& word);
  bool addOperand(const std::string& word);
  bool usageError(const std::string& message);
  bool unreadableOperand(const std::string& message);
  Result<BatchCommand, UsageError> finish();

  const std::vector<std::string>& words_;
  FileSystem& fs_;
  BatchCommand command_;
  std::optional<UsageError> error_;
  // The modes are flags rather than one value so that finish() can name two that clash; the same
  // mode given twice is accepted.
  bool inPlaceSeen_ = false;
  bool checkSeen_ = false;
  bool diffSeen_ = false;
  bool restoreSeen_ = false;
  bool ended_ = false;  // by an error, --help or --version
};

// Returns false so that a caller can report and stop in one statement. A second call replaces the
// first message, which is why most checks in finish() test error_ first.
bool BatchCommandReader::usageError(const std::string& message) {
  error_ = UsageError{"railfix: " + message + "\n" + kTryHelp};
  ended_ = true;
  return false;
}

// Not the command line's words, but what they name: no pointer at --help.
bool BatchCommandReader::unreadableOperand(const std::string& message) {
  error_ = UsageError{"railfix: " + message + "\n"};
  ended_ = true;
  return false;
}

bool BatchCommandReader::addFile(const std::string& word) {
  // Standard input cannot be converted in place, and a batch reads named
  // files only; a file called "-" is reached as ./-.
  if (word == "-") return usageError("'-' is not a FILE here: the batch modes read named files only");
  command_.options.files.push_back(word);
  return true;
}

// A FILE word before "--": a list of names or, where the shell leaves them
// to the program, a pattern.
bool BatchCommandReader::addOperand(const std::string& word) {
  const Result<std::vector<std::string>, std::string> names = expandFileOperand(word, fs_);
  if (!names) return unreadableOperand(names.error());
  // An operand that gives no names adds nothing and is no error here; if no other word names a
  // file, finish() reports the missing operand.
  for (const std::string& name : *names) {
    if (!addFile(name)) return false;
  }
  return true;
}

// An argument is empty both for an option that takes none and for one written as "--suffix=", so
// the cases that cannot use an empty one refuse it themselves. A repeated option replaces its
// earlier value, except --include and --exclude, which collect.
bool BatchCommandReader::apply(const LongOptionSpec& row, const std::string& argument) {
  BatchOptions& options = command_.options;
  switch (row.option) {
    case LongOption::InPlace:
      inPlaceSeen_ = true;
      return true;
    case LongOption::Check:
      checkSeen_ = true;
      return true;
    case LongOption::Diff:
      diffSeen_ = true;
      return true;
    case LongOption::Restore:
      restoreSeen_ = true;
      return true;
    case LongOption::OutputDir:
      // An empty outputDir means the option was not given, and finish() relies on that.
      if (argument.empty()) return usageError("the directory of '--output-dir' is empty");
      options.outputDir = argument;
      return true;
    case LongOption::Include:
    case LongOption::Exclude:
      if (argument.empty()) return usageError("the pattern of '--" + std::string(row.name) + "' is empty");
      (row.option == LongOption::Include ? options.includes : options.excludes).push_back(argument);
      return true;
    // Unlike the option's name, its value must be written in full.
    case LongOption::Color:
      if (argument == "auto") {
        options.color = DiffColor::Auto;
      } else if (argument == "always") {
        options.color = DiffColor::Always;
      } else if (argument == "never") {
        options.color = DiffColor::Never;
      } else {
        return usageError("invalid argument '" + argument +
                          "' for '--color' (auto, always or never is expected)");
      }
      return true;
    case LongOption::Library:
      options.library = true;
      return true;
    case LongOption::Circuit:
      options.circuit = true;
      return true;
    case LongOption::Force:
      options.force = true;
      return true;
    case LongOption::Quiet:
      options.quiet = true;
      return true;
    case LongOption::Suffix:
      if (argument.empty())
        return usageError("the backup suffix is empty: the backup would be the file itself");
      // A separator of the system's names ('/', and on Windows '\\' too)
      // would put the backup in another directory.
      if (const std::string prefix = directoryPrefix("x" + argument); !prefix.empty()) {
        // prefix is not empty here, so back() is valid and gives the separator to show.
        return usageError("the backup suffix '" + argument + "' holds a '" + prefix.back() +
                          "': a backup stands beside its file");
      }
      options.suffix = argument;
      return true;
    // The braces are needed: the later case labels may not jump past the initialisation of jobs.
    case LongOption::Jobs: {
      const std::optional<unsigned> jobs = jobsValue(argument);
      if (!jobs) {
        return usageError("invalid argument '" + argument + "' for '--jobs' (a number from 1 to " +
                          std::to_string(kMaxJobs) + " is expected)");
      }
      options.jobs = *jobs;
      return true;
    }
    // Ends the reading with no error_, by which read() tells it from a mistake. Words after it are
    // not looked at, so "--check --help --diff" shows the help.
    case LongOption::Help:
      command_.action = BatchCommand::Action::Help;
      ended_ = true;
      return false;
    case LongOption::Version:
      command_.action = BatchCommand::Action::Version;
      ended_ = true;
      return false;
  }
  return true;
}

// index is a reference because an argument given as the next word is consumed here; the loop in
// read() then goes on after it.
bool BatchCommandReader::readLongOption(std::size_t& index) {
  const std::string& word = words_[index];
  const std::string_view body = std::string_view(word).substr(2);
  const std::size_t equals = body.find('=');
  // Without "=", equals is npos and the name is the whole body; "--suffix=.bak" gives the name
  // "suffix".
  const std::string_view name = body.substr(0, equals);

  // An exact name wins; otherwise a prefix of exactly one name.
  const LongOptionSpec* found = nullptr;
  std::vector<const LongOptionSpec*> candidates;
  for (const LongOptionSpec& row : kLongOptions) {
    if (row.name == name) {
      found = &row;
      break;
    }
    // An empty name, as in "--=x", is a prefix of every row and so ends as ambiguous.
    if (row.name.starts_with(name)) candidates.push_back(&row);
  }
  if (found == nullptr && candidates.size() == 1) found = candidates.front();
  if (found == nullptr && candidates.size() > 1) {
    std::string message = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const LongOptionSpec* row : candidates) message += " '--" + std::string(row->name) + "'";
    return usageError(message);
  }
  if (found == nullptr) return usageError("unrecognized option '" + word + "'");

  const std::string option = "--" + std::string(found->name);
  std::string argument;
  if (equals != std::string_view::npos) {
    // The "=" itself is refused, so "--check=" is wrong even with nothing after it.
    if (!found->takesArgument) return usageError("option '" + option + "' doesn't allow an argument");
    argument = std::string(body.substr(equals + 1));
  } else if (found->takesArgument) {
    // The next word is taken whatever it looks like: "--suffix -- a.cir" makes "--" the suffix and
    // does not end the options.
    if (index + 1 >= words_.size()) return usageError("option '" + option + "' requires an argument");
    argument = words_[++index];
  }
  return apply(*found, argument);
}

// Letters take effect from left to right: "-lh" sets library and then asks for help, while "-hl"
// ends at the h.
bool BatchCommandReader::readShortOptions(std::string_view cluster) {
  for (const char letter : cluster) {
    if (letter == 'h') return apply(kLongOptions[kHelpRow], std::string());
    if (letter != 'l') return usageError(std::string("invalid option -- '") + letter + "'");
    command_.options.library = true;
  }
  return true;
}

// ---piece-size=N or ---parallel-above=N.
bool BatchCommandReader::readTestOption(std::string_view word) {
  // read() passes only words that begin with one of the two test options, so a word that is not
  // the first is the second.
  const bool piece = word.starts_with(kPieceSizeOption);
  const std::string_view text = word.substr(word.find('=') + 1);
  const std::optional<std::size_t> value = piece ? pieceSizeValue(text) : parallelAboveValue(text);
  if (!value) {
    return usageError("invalid argument '" + std::string(text) + "' for '" +
                      std::string(word.substr(0, word.find('='))) + "'");
  }
  (piece ? command_.options.pieceSize : command_.options.parallelAbove) = *value;
  return true;
}

Result<BatchCommand, UsageError> BatchCommandReader::read() {
  bool optionsEnded = false;
  // Word 0 is the program's name. The readers' results can be ignored below because each failure
  // also sets ended_, which stops the loop.
  for (std::size_t index = 1; index < words_.size() && !ended_; ++index) {
    const std::string& word = words_[index];
    if (optionsEnded) {
      // Added without expansion: after "--", "@LIST" is a file of that name. A second "--" is a
      // file too.
      addFile(word);
    } else if (word == "-" || word.empty() || word[0] != '-') {
      // The test for an empty word must come before word[0] is looked at.
      addOperand(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word.starts_with(kPieceSizeOption) || word.starts_with(kParallelAboveOption)) {
      // Must be tried before the "--" test, which these words with three dashes would also pass.
      readTestOption(word);
    } else if (word.starts_with("--")) {
      readLongOption(index);
    } else {
      readShortOptions(std::string_view(word).substr(1));
    }
  }
  // Tested before ended_, which an error sets as well.
  if (error_) return *error_;
  if (ended_) return command_;
  return finish();
}

// Reports one message at most, though several rules may be broken: with --in-place, --check and
// --diff together only the first pair is named.
Result<BatchCommand, UsageError> BatchCommandReader::finish() {
  if (inPlaceSeen_ && checkSeen_) usageError("--in-place and --check cannot be used together");
  if (!error_ && diffSeen_ && (inPlaceSeen_ || checkSeen_)) {
    usageError(std::string("--diff and ") + (inPlaceSeen_ ? "--in-place" : "--check") +
               " cannot be used together");
  }
  // Only reached when the mode was the argument of an option.
  if (!error_ && restoreSeen_ && (inPlaceSeen_ || checkSeen_ || diffSeen_)) {
    usageError(std::string("--restore and ") +
               (inPlaceSeen_ ? "--in-place"
                : checkSeen_ ? "--check"
                             : "--diff") +
               " cannot be used together");
  }
  if (!error_ && !command_.options.outputDir.empty() && !inPlaceSeen_)
    usageError("--output-dir goes with --in-place only");
  // Happens for "--suffix --check a.cir": isBatchCommandLine() sees --check, but the reader takes
  // it as the suffix. There is no test of error_, so with --output-dir and no mode this message
  // replaces the one before it.
  if (!inPlaceSeen_ && !checkSeen_ && !diffSeen_ && !restoreSeen_)
    usageError("--in-place, --check, --diff or --restore is missing");
  if (!error_ && command_.options.library && command_.options.circuit) {
    usageError("-l (--library) and --circuit cannot be used together");
  }
  if (!error_ && command_.options.files.empty()) usageError("missing file operand");
  if (error_) return *error_;
  // Exactly one mode flag is set by now, so the order of these tests does not matter and InPlace
  // is what remains.
  command_.options.mode = checkSeen_     ? BatchMode::Check
                          : diffSeen_    ? BatchMode::Diff
                          : restoreSeen_ ? BatchMode::Restore
                                         : BatchMode::InPlace;
  command_.action = BatchCommand::Action::Run;
  return command_;
}

}  // namespace

// Compares whole words only, so a shortened mode such as "--dif" does not make a batch command
// line, though the reader accepts it once another word has.
bool isBatchCommandLine(const std::vector<std::string>& words) {
  for (std::size_t index = 1; index < words.size() && words[index] != "--"; ++index) {
    if (words[index] == "--in-place" || words[index] == "--check" || words[index] == "--diff" ||
        words[index] == "--restore")
      return true;
  }
  return false;
}

// fs serves only to expand the file operands.
Result<BatchCommand, UsageError> parseBatchCommandLine(const std::vector<std::string>& words,
                                                       FileSystem& fs) {
  return BatchCommandReader(words, fs).read();
}

}  // namespace railfix
