#pragma once
// How a report on a conversion learns what the converters said and where:
// the interactive summary of markers and the diagnostics of the batch modes
// (findings/). The converters speak only to their sink
// (OutputSink::putMarker); a ConversionObserver, made by each pass for its
// run (conversion_pass.h), hears the sink, works out the place and tells a
// ConversionListener.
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

#include <memory>
#include <string_view>
#include <vector>

#include "convert/conversion_state.h"
#include "engine/statement_kind.h"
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
  // Converted in pieces: the .SUBCKT headers of the piece whose power pins
  // were left open before the event (the writer may give each a line of its
  // own); 0 in a single pass.
  long openPinsBefore = 0;
};

// Where a piece of a netlist converted in pieces stands in the whole, for
// the places its listener heard, which count from the piece's own start.
struct PiecePlaces {
  long outputLinesBefore = 0;
  long inputLinesBefore = 0;
  // pinLines[k]: the output lines that the first k open power pins of the
  // piece added when the writer filled them in (the optional form takes a
  // line); none: no pins were open.
  const std::vector<long>* pinLines = nullptr;

  long outputLine(long line, long openPinsBefore) const {
    return line + outputLinesBefore + (pinLines != nullptr ? (*pinLines)[openPinsBefore] : 0);
  }
  long inputLine(long line) const { return line + inputLinesBefore; }
  // Whether the open pins of index k went in in the ordinary form, on the
  // line of their header.
  bool ordinaryPins(long k) const { return pinLines == nullptr || (*pinLines)[k + 1] == (*pinLines)[k]; }
  ConversionPlace place(ConversionPlace in) const {
    return {outputLine(in.outputLine, in.openPinsBefore), inputLine(in.inputLine)};
  }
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

class PieceListener;

class ConversionListener {
 public:
  // A marker of unexpected syntax; text is the converter's literal, valid
  // for the whole run.
  virtual void marker(std::string_view text, ConversionPlace place) = 0;

  // Each statement, titles included, before its converter takes a token.
  virtual void statement([[maybe_unused]] const ObservedStatement& statement) {}
  // Whether the statements copied unchanged are still to be heard one by
  // one. Once not, the conversion copies the run of them that follows a
  // copied statement in one piece, as it does with nobody listening, and
  // the listener hears of the run's first statement only.
  virtual bool hearsCopiedStatements() const { return true; }
  // Asked right after statement(): whether the statement just heard is to
  // be kept as it is written rather than converted (it carries its power
  // nodes already, and a partly converted file is being finished). Its
  // converter still reads it, for the conversion state, into nothing.
  virtual bool keepsAsWritten() const { return false; }

  // Converted text other than blanks is written behind a comment on the
  // output line place.outputLine, where the simulator ignores it; once per
  // output line.
  virtual void textBehindComment([[maybe_unused]] ConversionPlace place) {}
  // Converted in pieces: the open power pins of index place.openPinsBefore
  // in the piece stand behind a comment; filled in on their header's line
  // (the ordinary form), they are text behind it at place.
  virtual void openPinsBehindComment([[maybe_unused]] ConversionPlace place) {}

  // For a netlist converted in pieces (parallel_conversion.h): a listener of
  // this one's kind to hear one piece alone, with places counted from the
  // piece's start; null when this listener can only hear a single pass, which
  // the run then takes.
  virtual std::unique_ptr<PieceListener> pieceListener() const { return nullptr; }
  // What piece heard, told as if this listener had heard it in place; the
  // pieces come in order, each once, the first one first.
  virtual void mergePiece([[maybe_unused]] const PieceListener& piece,
                          [[maybe_unused]] const PiecePlaces& places) {}

 protected:
  ~ConversionListener() = default;
};

class PieceListener : public ConversionListener {
 public:
  virtual ~PieceListener() = default;
};

class ConversionObserver final : public OutputObserver, public CommentWatcher {
 public:
  // The output goes to destination; reader is the one the conversion reads.
  // With no listener the observer stays out of the way: writer() is then the
  // destination itself, and observe() sets nothing.
  // openPins: the observer the sink's open power pins go on to (a piece's
  // recorder), when the sink is to tell them; the places count them.
  ConversionObserver(ByteWriter& destination, const StatementReader& reader, ConversionListener* listener,
                     OutputObserver* openPins = nullptr)
      : lines_(destination),
        destination_(destination),
        reader_(reader),
        listener_(listener),
        openPins_(openPins) {}
  ConversionObserver(const ConversionObserver&) = delete;
  ConversionObserver& operator=(const ConversionObserver&) = delete;

  // The writer the sink is to write to.
  ByteWriter& writer() { return listener_ != nullptr ? static_cast<ByteWriter&>(lines_) : destination_; }
  // From now on the events of sink, which writes to writer(), reach the listener.
  void observe(OutputSink& sink);
  bool listening() const { return listener_ != nullptr; }
  // Whether the listener still hears each copied statement by itself.
  bool hearsCopiedStatements() const { return listener_->hearsCopiedStatements(); }

  // Called by the conversion loop before each statement is converted, with
  // the kind found for it (Copied for a title or a copy); the
  // statement's buffer is to tell this observer of its comment tokens
  // (StatementBuffer::watchComments). Only while observing a sink.
  // Gives whether the listener keeps the statement as it is written.
  bool statementBegins(const StatementBuffer& statement, bool title, StatementKind kind,
                       const ConversionState& state);

  // Where the conversion stands: the line the next output byte goes on, and
  // the statement being converted. Only while observing a sink.
  ConversionPlace place();
  long inputLine() const { return reader_.statementLine(); }

  void marker(std::string_view text) override;
  void textBehindComment() override;
  void commentTaken() override;
  void powerPinsDeferred(std::string_view subcircuitName) override;

 private:
  LineCountingWriter lines_;
  ByteWriter& destination_;
  const StatementReader& reader_;
  ConversionListener* listener_;
  OutputObserver* openPins_;
  long openPinsSeen_ = 0;
  OutputSink* sink_ = nullptr;
};

}  // namespace railfix
