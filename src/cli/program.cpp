/*
 * Chooses one of the program's ways of running from its words and turns the outcome into the exit
 * status. Names dropped in Explorer are tried first, then the batch modes, then the classic
 * command line. On the classic path one settings object goes from the engine options to the
 * conversion, while words shrinks as each reader removes what it understands, so the order of
 * those steps matters. Help and version share one writer, which closes standard output when it is
 * done.
 */
#include "cli/program.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "cli/dropped_files.h"
#include "cli/engine_options.h"
#include "cli/options.h"
#include "engine/conversion_engine.h"
#include "engine/conversion_loop.h"
#include "engine/conversion_observer.h"
#include "files/file_streams.h"
#include "files/interrupt_cleanup.h"
#include "files/platform.h"
#include "modes/batch/batch_command_line.h"
#include "modes/batch/batch_run.h"
#include "modes/interactive/interactive_mode.h"
#include "modes/stream_conversion.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

// Serves twice: as the first part of what --help writes to standard output, and alone on standard
// error after a classic option that cannot be read.
const char* const kUsageText =
    "Usage: railfix  (Interactive: program prompts for all options)\n\n"
    "   Or: railfix [-l] -q < InputFile > OutputFile\n"
    "         -l : input is a library file\n"
    "         -q : quiet (program reads from stdin, outputs to stdout)\n";

// --help: the usage text, the threads of the classic modes, then the batch
// modes.
const char* const kBatchHelpText =
    "\n"
    "   --jobs=N : with -q and in the dialogue, convert a large netlist on up to\n"
    "              N threads (default: the number of CPUs; --jobs=1: one thread)\n"
    "\n"
    "   Or: railfix --check [-l|--circuit] [OPTION]... [--] FILE|DIR...\n"
    "   Or: railfix --diff [-l|--circuit] [OPTION]... [--] FILE|DIR...\n"
    "   Or: railfix --in-place [-l|--circuit] [OPTION]... [--] FILE|DIR...\n"
    "   Or: railfix --restore [-l|--circuit] [OPTION]... [--] FILE|DIR...\n"
    "\n"
    "A project tree, in three steps (a DIR is walked for its netlists):\n"
    "  railfix --check models projects          say what would be done, and what\n"
    "                                           needs a person\n"
    "  railfix --diff models projects | less    look at the change before it is made\n"
    "  railfix --in-place models projects       convert, keeping FILE.bak\n"
    "and, should that have been a mistake, railfix --restore models projects.\n"
    "\n"
    "Batch modes (options anywhere before --):\n"
    "  --check         write no file; say what --in-place would do to each file\n"
    "  --diff          write no file; show what --in-place would write, as a unified\n"
    "                  diff on standard output, which patch and git apply take\n"
    "  --in-place      convert each file in place, as railfix [-l] -q < FILE would,\n"
    "                  keeping its old bytes in FILE followed by SUF\n"
    "  --restore       put back each file's backup, where the file still holds\n"
    "                  exactly its conversion (nothing edited since)\n"
    "  -l, --library   every file is a library\n"
    "  --circuit       every file is a circuit (without either, each file's kind\n"
    "                  is decided by what it holds; see below)\n"
    "  --suffix=SUF    the backup of FILE is FILE followed by SUF (default .bak)\n"
    "  --force         finish partly converted files (convert the statements without\n"
    "                  power nodes, keep the others as they are), convert files that\n"
    "                  are no netlist; with --output-dir, replace files there; with\n"
    "                  --restore, restore files with other hard links\n"
    "  --output-dir=DIR  with --in-place: write the conversions under DIR instead,\n"
    "                  each at its path below its argument; no FILE is changed\n"
    "  --include=GLOB  a walk takes only the files GLOB matches (repeatable)\n"
    "  --exclude=GLOB  a walk leaves out what GLOB matches (repeatable)\n"
    "  --quiet         list only what needs a person, and the counts\n"
    "  --color=WHEN    colour the diff: auto (on a terminal), always or never\n"
    "  --jobs=N        work on N files at a time (default: the number of CPUs)\n"
    "\n"
    "A walk of a DIR takes the files named *.cir *.ckt *.net *.lib *.inc *.sub, in\n"
    "any case, in the order of their paths; never hidden names, backups, files with\n"
    "a NUL byte near their start, nor what a link to a directory leads to. A FILE\n"
    "named is always taken. A FILE written @LIST stands for the files named in LIST,\n"
    "one a line. On Windows railfix expands * and ? in a FILE itself.\n"
    "\n"
    "Kind: a file that converts the same either way needs none; otherwise a device\n"
    "statement outside every .SUBCKT makes it a circuit, .SUBCKT definitions that\n"
    "hold every device a library. A name that says the other kind (.lib for a\n"
    "circuit; .cir, .ckt, .net for a library) refuses the file: -l or --circuit\n"
    "decides.\n"
    "\n"
    "Each file is converted (skipped), partly converted (refused without --force),\n"
    "to convert, layout only, or unchanged (nothing written). A file that is its\n"
    "backup's conversion, byte for byte, is converted; a file whose backup exists\n"
    "otherwise is skipped. A failure leaves the file as it was, without a backup.\n"
    "--check reports on standard output, the other modes on standard error: a line\n"
    "per file, FILE:LINE: lines for its markers and warnings, then the counts.\n"
    "\n"
    "Exit status of --in-place and --restore: 0 when every file was done or needed\n"
    "nothing; 1 when any failed or was refused. Of --check and --diff: 0 when no\n"
    "file would change and none holds markers left to mend; 1 otherwise. 2: a wrong\n"
    "command line.\n";

// Has no line feed, so the cursor waits on the same line; waitForEnter flushes it for that reason.
const char* const kPressEnterToClose = "Press Enter to close this window.";

namespace {

// Writes text to standard output for --help and --version; the status says
// whether it got there.
int writeToStdout(const std::string& text) {
  FileSystem& fs = systemFileSystem();
  FileWriter writer(fs, standardOutput());
  OutputSink out(writer);
  out.put(text);
  out.flush();
  // The flush must come before this, while the handle is still open. The result of the close
  // counts as well, since a system may report a failed write only then. Nothing can go to standard
  // output afterwards, so a caller has to be finished with it.
  const Result<> closed = fs.close(standardOutput());
  if (out.failed() || !closed) {
    // An error of the sink takes precedence over one of the close.
    const int error = out.failed() ? out.error() : errnoOf(closed.error());
    // EPIPE means that the reader has gone, as a pager does when it is quit early. That gets no
    // message, but the status is still failure.
    if (error != EPIPE) std::cerr << "railfix: error writing the output: " << errnoText(error) << "\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

// --help, and the ways Windows programs and short switches are asked for
// help: /? and -?, -h and /h in either case.
bool isHelpWord(const std::string& word) {
  if (word == "--help") return true;
  // The length must be exactly two: "-help" is no help word and goes on to the option parser.
  return word.size() == 2 && (word[0] == '-' || word[0] == '/') &&
         (word[1] == '?' || word[1] == 'h' || word[1] == 'H');
}

// What --help and --version write, on either command line.
int writeHelp() { return writeToStdout(std::string(kUsageText) + kBatchHelpText); }
int writeVersion() { return writeToStdout(std::string("railfix ") + RAILFIX_VERSION + "\n"); }

// A console that closes with the program shows its last lines until Enter.
void waitForEnter(const ProgramStart& start) {
  if (!start.consoleClosesAtTheEnd) return;
  std::cerr << kPressEnterToClose << std::flush;
  std::string line;
  // What was typed does not matter, and the end of input ends the wait just as Enter does.
  std::getline(std::cin, line);
}

}  // namespace

// Takes words by value because the classic path edits them: options are erased and the tail is cut
// off.
int runProgram(std::vector<std::string> words, const ProgramStart& start) {
  // Files dropped on the program in Explorer: a console of its own, and
  // their names alone on the command line.
  if (start.consoleClosesAtTheEnd && namesFilesOnly(words)) {
    // At least one name is present here. A start with the program's name alone fails
    // namesFilesOnly and goes on below.
    const int status = runDroppedFiles(words, std::cin, std::cerr);
    waitForEnter(start);
    return status;
  }
  // Has to be decided before takeEngineOptions runs: --jobs=N belongs to both command lines, as
  // files at a time in a batch and as threads within one conversion here, and that call would
  // remove it.
  if (isBatchCommandLine(words)) {
    const Result<BatchCommand, UsageError> command = parseBatchCommandLine(words);
    if (!command) {
      std::cerr << command.error().text;
      return kExitUsage;
    }
    // Each action returns from its case. One added without a case would run on into the classic
    // command line.
    switch (command->action) {
      case BatchCommand::Action::Run:
        return runBatch(command->options);
      case BatchCommand::Action::Help:
        return writeHelp();
      case BatchCommand::Action::Version:
        return writeVersion();
    }
  }

  // The classic command line: --jobs and the test settings first, wherever
  // they stand.
  ConversionSettings settings;
  // The default goes in first, so that --jobs=N replaces it: --jobs=1 leaves 1 here, and no --jobs
  // leaves the number of CPUs.
  settings.jobs = availableCpus();
  // A malformed engine option ends the run even when --help stands before it, since help is looked
  // for only afterwards.
  if (!takeEngineOptions(words, settings, std::cerr)) return kExitUsage;

  // The two GNU long options, and the help of Windows and of short
  // switches, as whole words. They act where they stand: the words before
  // the first of them are still checked as options, so that "-x --help" is
  // the usage error it would be without --help.
  std::size_t longOption = 1;
  while (longOption < words.size() && !isHelpWord(words[longOption]) && words[longOption] != "--version") {
    ++longOption;
  }
  // An index equal to the size means that neither was found. Both flags are worked out now because
  // the resize below removes the word they depend on.
  const bool helpOrVersion = longOption < words.size();
  const bool help = helpOrVersion && isHelpWord(words[longOption]);
  // Drops the word found and all that follows it unread: "-l --help -x" leaves only "-l" to be
  // checked, and the help is written in spite of "-x". Left in place, "--help" itself would be an
  // unknown option.
  if (helpOrVersion) words.resize(longOption);

  std::array<OptionSpec, 2> table{{{"l", 0, {}, false}, {"q", 0, {}, false}}};
  // Words that are no switch remain in words after this and are not looked at again.
  if (parseOptions(words, table, std::cerr) != 0) {
    std::cerr << kUsageText;
    return kExitUsage;
  }
  if (help) return writeHelp();
  if (helpOrVersion) return writeVersion();
  // These indexes follow the order of the table above: l first, then q.
  const bool libraryMode = table[0].seen;
  const bool quiet = table[1].seen;
  if (!quiet) {
    int status = kExitSuccess;
    {
      // The inner block ends the life of cleanup before the wait for Enter, so that it covers the
      // dialogue alone; status is declared outside to outlive it.
      InterruptCleanup cleanup(kInteractiveCleanupSlots);
      status = runInteractive(std::cin, std::cerr, libraryMode, systemFileSystem(), &cleanup, settings);
    }
    waitForEnter(start);
    return status;
  }
  // Set for the stream conversion only; the dialogue gets the same flag as an argument of its own.
  settings.libraryMode = libraryMode;
  // Quiet mode returns without waitForEnter, even when the console closes with the program.
  return convertStream(systemFileSystem(), standardInput(), standardOutput(), settings, std::cerr);
}

}  // namespace railfix
