// Micro-benchmarks of the two hot loops under every conversion: the
// tokenizer (StatementBuffer::nextToken) and the statement reader
// (StatementReader::readStatement). Bytes per second are the input's.

#include <benchmark/benchmark.h>

#include <string>

#include "netlist_generator.h"
#include "reader/byte_source.h"
#include "reader/statement_buffer.h"
#include "reader/statement_reader.h"

namespace {

using railfix::bench::NetlistGenerator;
using railfix::bench::NetlistKind;

std::string netlist(NetlistKind kind, std::size_t bytes) {
  NetlistGenerator generator(kind);
  std::string text;
  generator.appendUntil(text, bytes);
  generator.finish(text);
  return text;
}

// Tokenizes one statement to its end, over and over. The statement is the
// step list of a stimulus (short words on continuation lines), or a line of
// every token kind: words, punctuation, a quoted string, a brace expression
// and a comment.
void tokenizeStatement(benchmark::State& state, const std::string& text) {
  railfix::StatementBuffer statement(text);
  std::size_t tokens = 0;
  for (auto _ : state) {
    statement.rewind();
    while (!statement.empty()) {
      benchmark::DoNotOptimize(statement.nextToken());
      ++tokens;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
}

void BM_NextToken_StimulusSteps(benchmark::State& state) {
  std::string text = netlist(NetlistKind::Stimulus, static_cast<std::size_t>(state.range(0)));
  text.erase(0, text.find('\n') + 1);  // the statement alone, without the title
  text.erase(text.rfind(".END"));
  tokenizeStatement(state, text);
}
BENCHMARK(BM_NextToken_StimulusSteps)->Arg(1 << 12)->Arg(1 << 20);

void BM_NextToken_EveryKind(benchmark::State& state) {
  std::string text;
  while (text.size() < 1 << 16) {
    text += "U17 AND(4) IN1,IN2 (IN3) IN4 OUT D0_GATE IO_STD MNTYMXDLY={MNTYMXDLY*2} "
            "FILE=\"in put.txt\" V=|A B| ; note\n+ $G_DPWR <x> = 5%\n";
  }
  tokenizeStatement(state, text);
}
BENCHMARK(BM_NextToken_EveryKind);

// Reads a whole netlist statement by statement from memory.
void readAll(benchmark::State& state, NetlistKind kind) {
  const std::string text = netlist(kind, static_cast<std::size_t>(state.range(0)));
  std::size_t statements = 0;
  for (auto _ : state) {
    railfix::StringSource source(text);
    railfix::StatementReader reader(source);
    railfix::StatementBuffer statement;
    while (reader.readStatement(statement)) {
      benchmark::DoNotOptimize(statement.whole().data());
      ++statements;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["statements/s"] =
      benchmark::Counter(static_cast<double>(statements), benchmark::Counter::kIsRate);
}

void BM_ReadStatement_Mixed(benchmark::State& state) { readAll(state, NetlistKind::Mixed); }
BENCHMARK(BM_ReadStatement_Mixed)->Arg(1 << 20)->Arg(1 << 24);

void BM_ReadStatement_CopyOnly(benchmark::State& state) { readAll(state, NetlistKind::CopyOnly); }
BENCHMARK(BM_ReadStatement_CopyOnly)->Arg(1 << 20);

void BM_ReadStatement_OneHugeStatement(benchmark::State& state) { readAll(state, NetlistKind::Stimulus); }
BENCHMARK(BM_ReadStatement_OneHugeStatement)->Arg(1 << 24);

}  // namespace

BENCHMARK_MAIN();
