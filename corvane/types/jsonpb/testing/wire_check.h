// Test helper: reads one JSON value into a copy of a message through the
// wire form and, separately, through reflection, and compares the outcomes.
// The wire form must read exactly what reflection reads, and must decline
// (leaving its target untouched) exactly where reflection fails.
//
// Thread contract: as the reader's; `start` is only read.
#ifndef CORVANE_TYPES_JSONPB_TESTING_WIRE_CHECK_H_
#define CORVANE_TYPES_JSONPB_TESTING_WIRE_CHECK_H_

#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <simdjson.h>

#include "corvane/types/jsonpb/internal/reader.h"
#include "corvane/types/jsonpb/internal/table.h"
#include "corvane/types/jsonpb/internal/wire_reader.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace corvane::jsonpb::testing {

struct WireCheck {
  bool parsed = false;     // the text is one JSON object
  bool wire_read = false;  // the wire form read it
  std::string difference;  // empty when both agree
};

// The deterministic wire form (map entries sorted), so that NaN equals
// itself and unknown fields count.
inline std::string Encoded(const google::protobuf::Message& m) {
  std::string out;
  google::protobuf::io::StringOutputStream stream(&out);
  google::protobuf::io::CodedOutputStream coded(&stream);
  coded.SetSerializationDeterministic(true);
  m.SerializePartialToCodedStream(&coded);
  coded.Trim();
  return out;
}

inline WireCheck CheckWireAgainstReflection(std::string_view text,
                                            const google::protobuf::Message& start,
                                            const Unmarshaler& u) {
  WireCheck out;
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.parse(text.data(), text.size()).get(root)) return out;
  simdjson::dom::object obj;
  if (root.get_object().get(obj)) return out;
  out.parsed = true;
  const internal::SourceMarks marks(text, root);
  const internal::MessageTable& t = internal::TableFor(start.GetDescriptor());
  if (!internal::WireReadable(start, t)) {
    out.difference = "not readable through the wire form";
    return out;
  }
  std::unique_ptr<google::protobuf::Message> wire(start.New());
  std::unique_ptr<google::protobuf::Message> refl(start.New());
  wire->CopyFrom(start);
  refl->CopyFrom(start);
  bool done = false;
  const Status ws = internal::ReadThroughWire(obj, wire.get(), t, u, &done);
  const Status rs = internal::ReadMessage(root, refl.get(), t, u);
  out.wire_read = done;
  if (done && !ws) {
    out.difference = "the wire form was not stored: " + ws.error().message();
  } else if (done && !rs) {
    out.difference = "the wire form read what reflection refuses: " + rs.error().message();
  } else if (!done && rs) {
    out.difference = "the wire form declined what reflection reads";
  } else if (!done && Encoded(*wire) != Encoded(start)) {
    out.difference = "the wire form changed the message it declined";
  } else if (done && Encoded(*wire) != Encoded(*refl)) {
    out.difference = "different messages:\n" + wire->DebugString() + "---\n" + refl->DebugString();
  }
  return out;
}

}  // namespace corvane::jsonpb::testing

#endif  // CORVANE_TYPES_JSONPB_TESTING_WIRE_CHECK_H_
