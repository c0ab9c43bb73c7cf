// Decoding protocol messages from their binary form, with an error value
// on malformed input.
//
//   types::Account acc;
//   CORVANE_RETURN_IF_ERROR(types::Decode(value, &acc));
//
// Thread contract: each call writes only its own target message.
#ifndef CORVANE_TYPES_DECODE_H_
#define CORVANE_TYPES_DECODE_H_

#include <google/protobuf/message.h>

#include "corvane/common/error.h"
#include "corvane/common/hex.h"

namespace types {

// Replaces the contents of `m` with `data` decoded by the wire format
// (fields of unknown number kept). On malformed input a fresh error
// "proto: cannot parse invalid wire-format data for <full name>"; `m` then
// holds an unspecified part of the data.
[[nodiscard]] corvane::Status Decode(corvane::ByteView data, google::protobuf::Message* m);

}  // namespace types

#endif  // CORVANE_TYPES_DECODE_H_
