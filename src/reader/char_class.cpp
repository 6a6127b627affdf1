#include "reader/char_class.h"

namespace railfix {

// The table is built at compile time; this checks a few of its rows there.
static_assert(kCharClasses['('] == CharClass::Blank);
static_assert(kCharClasses['+'] == CharClass::Word);
static_assert(kCharClasses['\r'] == CharClass::Punct);
static_assert(kCharClasses[0] == CharClass::Punct);
static_assert(kCharClasses[200] == CharClass::Punct);

}  // namespace railfix
