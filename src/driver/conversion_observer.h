#pragma once
// How a report on a conversion learns what the converters said and where:
// the interactive summary of markers today, per-file diagnostics of other
// modes tomorrow. The converters speak only to their sink
// (OutputSink::putMarker); a ConversionObserver, owned by the driver for one
// run, hears the sink, works out the place and tells a ConversionListener.
//
// A new diagnostic that a converter raises is an event on OutputObserver
// (with its sink method), passed on here with its place as an event of
// ConversionListener; listeners that do not care leave its empty body.
//
// Besides the converters' own words the listener hears of each statement
// before it is converted (the conversion loop tells the observer), for
// surveys that read the statements themselves, and of converted text
// written behind a comment. That one costs nothing while no listener is
// set: the tokenizer tells the observer of each comment token a converter
// takes (CommentWatcher, on the tokenizer's rare path), the observer turns
// the sink's comment watch on for the rest of that statement only, and the
// sink's pieces take their long way just while it is on.

#include <string_view>

#include "convert/conversion_state.h"
#include "driver/statement_kind.h"
#include "reader/statement_buffer.h"
#include "reader/statement_reader.h"
#include "text/line_counting_writer.h"
#include "text/output_sink.h"

namespace railfix {

// Where an event of the conversion happened, in both senses a report may
// want: a report on the converted file names output lines, a report on the
// file as it stands names input lines.
struct ConversionPlace {
  long outputLine;  // the output line the event's text stands on (from 1)
  long inputLine;   // the input line on which the statement being converted begins
};

class ConversionObserver;

// A statement about to be converted, as a listener sees it.
class ObservedStatement {
 public:
  ObservedStatement(const StatementBuffer& statement, bool title, StatementKind kind,
                    const ConversionState& state, ConversionObserver& observer)
      : statement_(statement), title_(title), kind_(kind), state_(state), observer_(observer) {}

  // A title as read; any other statement with its leading blanks skipped.
  // To be looked at through a cursor of its own (peek), never taken from.
  const StatementBuffer& buffer() const { return statement_; }
  // Copied as the title line of a circuit section.
  bool title() const { return title_; }
  // The kind the conversion found for it; Copied for a title or a statement
  // copied unchanged.
  StatementKind kind() const { return kind_; }
  const ConversionState& state() const { return state_; }
  long inputLine() const;
  // Where its output begins, and its input line. Counts the output's lines
  // written so far: ask only for the statements a report names.
  ConversionPlace place() const;

 private:
  const StatementBuffer& statement_;
  bool title_;
  StatementKind kind_;
  const ConversionState& state_;
  ConversionObserver& observer_;
};

class ConversionListener {
 public:
  // A marker of unexpected syntax; text is the converter's literal, valid
  // for the whole run.
  virtual void marker(std::string_view text, ConversionPlace place) = 0;

  // Each statement, titles included, before its converter takes a token.
  virtual void statement([[maybe_unused]] const ObservedStatement& statement) {}

  // Converted text other than blanks is written behind a comment on the
  // output line place.outputLine, where the simulator ignores it; once per
  // output line.
  virtual void textBehindComment([[maybe_unused]] ConversionPlace place) {}

 protected:
  ~ConversionListener() = default;
};

class ConversionObserver final : public OutputObserver, public CommentWatcher {
 public:
  // The output goes to destination; reader is the one the conversion reads.
  // With no listener the observer stays out of the way: writer() is then the
  // destination itself, and observe() sets nothing.
  ConversionObserver(ByteWriter& destination, const StatementReader& reader, ConversionListener* listener)
      : lines_(destination), destination_(destination), reader_(reader), listener_(listener) {}
  ConversionObserver(const ConversionObserver&) = delete;
  ConversionObserver& operator=(const ConversionObserver&) = delete;

  // The writer the sink is to write to.
  ByteWriter& writer() { return listener_ != nullptr ? static_cast<ByteWriter&>(lines_) : destination_; }
  // From now on the events of sink, which writes to writer(), reach the listener.
  void observe(OutputSink& sink);
  bool listening() const { return listener_ != nullptr; }

  // Called by the conversion loop before each statement is converted, with
  // the kind found for it (Copied for a title or a copy); the
  // statement's buffer is to tell this observer of its comment tokens
  // (StatementBuffer::watchComments). Only while observing a sink.
  void statementBegins(const StatementBuffer& statement, bool title, StatementKind kind,
                       const ConversionState& state);

  // Where the conversion stands: the line the next output byte goes on, and
  // the statement being converted. Only while observing a sink.
  ConversionPlace place();
  long inputLine() const { return reader_.statementLine(); }

  void marker(std::string_view text) override;
  void textBehindComment() override;
  void commentTaken() override;

 private:
  LineCountingWriter lines_;
  ByteWriter& destination_;
  const StatementReader& reader_;
  ConversionListener* listener_;
  OutputSink* sink_ = nullptr;
};

}  // namespace railfix
