/*
 * Construction already reads the first statement, before any call to next().
 */
#include "driver/statement_iterator.h"

namespace railfix {

StatementIterator::StatementIterator(StatementReader& reader) : reader_(reader) {
  reader_.readStatement(statement_);
}

}  // namespace railfix
