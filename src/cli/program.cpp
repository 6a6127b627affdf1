#include "cli/program.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <iostream>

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
    "   Or: railfix --in-place [-l] [--suffix=SUF] [--force] [--jobs=N] [--] FILE...\n"
    "   Or: railfix --check [-l] [--suffix=SUF] [--force] [--jobs=N] [--] FILE...\n"
    "   Or: railfix --restore [-l] [--suffix=SUF] [--force] [--jobs=N] [--] FILE...\n"
    "\n"
    "Batch modes, for many files at once (options anywhere before --):\n"
    "  --in-place      convert each FILE in place, as railfix [-l] -q < FILE would,\n"
    "                  keeping its old bytes in FILE followed by SUF\n"
    "  --check         write no file; say what --in-place would do to each FILE\n"
    "  --restore       undo --in-place: put the backup of each FILE back, where FILE\n"
    "                  is still exactly the conversion of its backup\n"
    "  -l, --library   every FILE is a library (without it every FILE is a circuit)\n"
    "  --suffix=SUF    the backup of FILE is FILE followed by SUF (default .bak)\n"
    "  --force         convert partly converted files too (--restore: files with\n"
    "                  other hard links, which keep the conversion)\n"
    "  --jobs=N        work on N files at a time (default: the number of CPUs)\n"
    "\n"
    "A FILE written @LIST stands for the files named in LIST, one a line. On\n"
    "Windows railfix expands * and ? in a FILE itself. After -- no FILE is expanded.\n"
    "\n"
    "Each FILE is converted (skipped), partly converted (refused without --force),\n"
    "to convert, layout only, or unchanged (nothing written). A FILE whose backup\n"
    "exists is skipped. A failure leaves FILE as it was, without a backup.\n"
    "--restore refuses a FILE edited since its conversion, or without a backup,\n"
    "and leaves it and its backup as they are.\n"
    "--in-place and --restore report on standard error, --check on standard\n"
    "output: one line per FILE, then FILE:LINE: lines for the markers and\n"
    "warnings, then the counts.\n"
    "\n"
    "Exit status of --in-place: 0 when every FILE was converted, skipped as\n"
    "converted or unchanged; 1 when any failed, was refused or was skipped for an\n"
    "existing backup. Of --check: 0 when no FILE would change; 1 when any would\n"
    "change, is partly converted or cannot be read. Of --restore: 0 when every\n"
    "FILE was restored; 1 when any was refused (edited since, no backup) or\n"
    "failed. 2: a wrong command line.\n"
    "\n"
    "Example: convert every library of a tree, then check it:\n"
    "  find models -name '*.lib' -exec railfix --in-place -l {} +\n"
    "  find models -name '*.lib' -exec railfix --check -l {} +\n";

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
  const Result<> closed = fs.close(standardOutput());
  if (out.failed() || !closed) {
    const int error = out.failed() ? out.error() : errnoOf(closed.error());
    if (error != EPIPE) std::cerr << "railfix: error writing the output: " << std::strerror(error) << "\n";
    return kExitFailure;
  }
  return kExitSuccess;
}

// What --help and --version write, on either command line.
int writeHelp() { return writeToStdout(std::string(kUsageText) + kBatchHelpText); }
int writeVersion() { return writeToStdout(std::string("railfix ") + RAILFIX_VERSION + "\n"); }

}  // namespace

int runProgram(std::vector<std::string> words, const ProgramStart& start) {
  if (isBatchCommandLine(words)) {
    const Result<BatchCommand, UsageError> command = parseBatchCommandLine(words);
    if (!command) {
      std::cerr << command.error().text;
      return kExitUsage;
    }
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
  settings.jobs = availableCpus();
  if (!takeEngineOptions(words, settings, std::cerr)) return kExitUsage;

  // The two GNU long options, as whole words. They act where they stand: the
  // words before the first of them are still checked as options, so that
  // "-x --help" is the usage error it would be without --help.
  std::size_t longOption = 1;
  while (longOption < words.size() && words[longOption] != "--help" && words[longOption] != "--version") {
    ++longOption;
  }
  const bool helpOrVersion = longOption < words.size();
  const std::string longWord = helpOrVersion ? words[longOption] : std::string();
  if (helpOrVersion) words.resize(longOption);

  std::array<OptionSpec, 2> table{{{"l", 0, {}, false}, {"q", 0, {}, false}}};
  if (parseOptions(words, table, std::cerr) != 0) {
    std::cerr << kUsageText;
    return kExitUsage;
  }
  if (longWord == "--help") return writeHelp();
  if (longWord == "--version") return writeVersion();
  const bool libraryMode = table[0].seen;
  const bool quiet = table[1].seen;
  if (!quiet) {
    int status = kExitSuccess;
    {
      InterruptCleanup cleanup(kInteractiveCleanupSlots);
      status = runInteractive(std::cin, std::cerr, libraryMode, systemFileSystem(), &cleanup, settings);
    }
    if (start.consoleClosesAtTheEnd) {
      std::cerr << kPressEnterToClose << std::flush;
      std::string line;
      std::getline(std::cin, line);
    }
    return status;
  }
  settings.libraryMode = libraryMode;
  return convertStream(systemFileSystem(), standardInput(), standardOutput(), settings, std::cerr);
}

}  // namespace railfix
