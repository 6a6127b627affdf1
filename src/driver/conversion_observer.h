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

#include <string_view>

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

class ConversionListener {
 public:
  // A marker of unexpected syntax; text is the converter's literal, valid
  // for the whole run.
  virtual void marker(std::string_view text, ConversionPlace place) = 0;

 protected:
  ~ConversionListener() = default;
};

class ConversionObserver final : public OutputObserver {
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

  // Where the conversion stands: the line the next output byte goes on, and
  // the statement being converted. Only while observing a sink.
  ConversionPlace place();

  void marker(std::string_view text) override;

 private:
  LineCountingWriter lines_;
  ByteWriter& destination_;
  const StatementReader& reader_;
  ConversionListener* listener_;
  const OutputSink* sink_ = nullptr;
};

}  // namespace railfix
