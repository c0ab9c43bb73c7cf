// The reader's path for messages of generated classes: the JSON object is
// encoded in the Protocol Buffers wire form by the reader's rules, and the
// generated parser then stores all of it in one pass, without a reflection
// call per field. Any text that does not read by the rules is left to the
// reflection reader (reader.h), which gives the error and the partly filled
// message the rules ask for; so this path only ever succeeds.
//
// Thread contract: as the reader's (reader.h): reads may run on any number
// of threads, each into its own target.
#ifndef CORVANE_TYPES_JSONPB_INTERNAL_WIRE_READER_H_
#define CORVANE_TYPES_JSONPB_INTERNAL_WIRE_READER_H_

#include <simdjson.h>

#include "corvane/common/error.h"
#include "corvane/types/jsonpb/internal/table.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace corvane::jsonpb::internal {

// Whether `msg` (of table `t`) may be read through the wire form: a
// generated class, not a well-known type, without extension ranges.
bool WireReadable(const Message& msg, const MessageTable& t);

// Reads the members of `obj` into `msg` through the wire form. `*done` is
// false, and `msg` untouched, when the text does not read by the rules.
[[nodiscard]] Status ReadThroughWire(simdjson::dom::object obj, Message* msg, const MessageTable& t,
                                     const Unmarshaler& u, bool* done);

}  // namespace corvane::jsonpb::internal

#endif  // CORVANE_TYPES_JSONPB_INTERNAL_WIRE_READER_H_
