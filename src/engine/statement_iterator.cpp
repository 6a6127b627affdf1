/*
 * Discards the first read's result, so next() begins after the netlist's preamble.
 */
#include "engine/statement_iterator.h"

namespace railfix {

StatementIterator::StatementIterator(StatementReader& reader, bool startsWithTitle)
    : reader_(reader), titleNext_(startsWithTitle) {
  reader_.readStatement(statement_);
}

}  // namespace railfix
