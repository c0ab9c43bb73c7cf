// The chain error catalogue: process-wide error objects made once at
// start-up. Compare a returned error with an entry to tell failures apart;
// equality is identity, never the message.
#ifndef CORVANE_TYPES_ERRORS_H_
#define CORVANE_TYPES_ERRORS_H_

#include "corvane/common/error.h"

namespace types {

// Creates every entry, in the catalogue's order. Start-up calls it once.
void InitErrors();

// "ErrEmpty": a JSON-RPC answer that holds neither a result nor an error.
const corvane::Error& ErrEmpty();

}  // namespace types

#endif  // CORVANE_TYPES_ERRORS_H_
