/*
 * Relays the sink's and tokenizer's events to the listener, working out places from the lines
 * written and the reader's position. A comment token switches the sink's comment watch on, and the
 * next statement switches it off. observe() must run first, because place() and statementBegins()
 * use sink_ unchecked.
 */
#include "engine/conversion_observer.h"

namespace railfix {

void ConversionObserver::observe(OutputSink& sink) {
  // Leaves in place the open-pin recorder that ConversionPass may already have set on the sink.
  if (listener_ == nullptr) return;
  sink_ = &sink;
  sink.setObserver(this);
}

ConversionPlace ConversionObserver::place() {
  return {lines_.currentLine(*sink_), reader_.statementLine(), openPinsSeen_};
}

// place() is taken before the count rises, so the first open header is reported with index 0, the
// second with 1.
void ConversionObserver::powerPinsDeferred(std::string_view subcircuitName) {
  if (listener_ != nullptr && sink_->textWouldHideBehindComment()) listener_->openPinsBehindComment(place());
  ++openPinsSeen_;
  if (openPins_ != nullptr) openPins_->powerPinsDeferred(subcircuitName);
}

void ConversionObserver::marker(std::string_view text) { listener_->marker(text, place()); }

long ObservedStatement::inputLine() const { return observer_.inputLine(); }

ConversionPlace ObservedStatement::place() const { return observer_.place(); }

bool ConversionObserver::statementBegins(const StatementBuffer& statement, bool title, StatementKind kind,
                                         const ConversionState& state) {
  // Every statement's output ends its last line, so no comment of the
  // statement before is open any more.
  sink_->watchComments(false);
  // The temporary ends with this call, so a listener must not keep a reference to it.
  listener_->statement(ObservedStatement(statement, title, kind, state, *this));
  return listener_->keepsAsWritten();
}

void ConversionObserver::textBehindComment() { listener_->textBehindComment(place()); }

void ConversionObserver::commentTaken() { sink_->watchComments(true); }

}  // namespace railfix
