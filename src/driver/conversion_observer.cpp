/*
 * Attaches to the sink only when a listener is set, then passes each marker on with its output and
 * input line.
 */
#include "driver/conversion_observer.h"

namespace railfix {

void ConversionObserver::observe(OutputSink& sink) {
  if (listener_ == nullptr) return;
  sink_ = &sink;
  sink.setObserver(this);
}

ConversionPlace ConversionObserver::place() { return {lines_.currentLine(*sink_), reader_.statementLine()}; }

void ConversionObserver::marker(std::string_view text) { listener_->marker(text, place()); }

}  // namespace railfix
