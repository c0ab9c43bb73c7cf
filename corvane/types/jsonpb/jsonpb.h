// The chain's JSON form of protocol messages: the proto3 JSON mapping with
// bytes written as "0x" and lower-case hexadecimal, written by Marshaler and
// read by Unmarshaler through descriptors and reflection.
//
//   Result<std::string> json = jsonpb::PBToJSON(tx);
//   types::Transaction back;
//   Status st = jsonpb::JSONToPB(*json, &back);
//
// Thread contract: Marshaler, Unmarshaler and an AnyResolver may be shared
// by threads; each call writes only into its own output or target message.
// A Decoder belongs to one caller at a time.
#ifndef CORVANE_TYPES_JSONPB_JSONPB_H_
#define CORVANE_TYPES_JSONPB_JSONPB_H_

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include <google/protobuf/message.h>

#include "corvane/common/error.h"
#include "corvane/common/hex.h"

namespace corvane::jsonpb {

using google::protobuf::Message;

// Finds the message type named by an Any's type URL.
class AnyResolver {
 public:
  virtual ~AnyResolver() = default;
  // An empty message of the named type, or an error.
  [[nodiscard]] virtual Result<std::unique_ptr<Message>> Resolve(
      std::string_view type_url) const = 0;
};

struct Marshaler;
struct Unmarshaler;

// A message class that also derives from JSONPBMarshaler writes itself.
class JSONPBMarshaler {
 public:
  virtual ~JSONPBMarshaler() = default;
  [[nodiscard]] virtual Result<std::string> MarshalJSONPB(const Marshaler& m) const = 0;
};

// A message class that also derives from JSONPBUnmarshaler reads itself from
// the raw JSON text of its value.
class JSONPBUnmarshaler {
 public:
  virtual ~JSONPBUnmarshaler() = default;
  [[nodiscard]] virtual Status UnmarshalJSONPB(const Unmarshaler& u, std::string_view json) = 0;
};

// The writer's settings; a default-constructed one is valid.
struct Marshaler {
  bool EnumsAsInts = false;                          // enum values as numbers
  bool EmitDefaults = false;                         // write fields at their default value
  bool EnableUTF8BytesToString = false;              // valid UTF-8 bytes as a JSON string
  std::string Indent;                                // indentation unit; empty = compact
  bool OrigName = false;                             // schema names instead of JSON names
  const jsonpb::AnyResolver* AnyResolver = nullptr;  // not owned; none = type registry

  // Writes `pb` to `out`. On failure, what was written so far stays in `out`.
  [[nodiscard]] Status Marshal(std::ostream& out, const Message* pb) const;
  // Writes `pb` into a text.
  [[nodiscard]] Result<std::string> MarshalToString(const Message* pb) const;
  // Appends `pb` to `out`; on failure `out` keeps the partial text.
  [[nodiscard]] Status MarshalAppend(const Message* pb, std::string* out) const;
};

// `pb` in the chain's JSON form with every field written (EmitDefaults on,
// all else default). No bytes on failure.
[[nodiscard]] Result<Bytes> PBToJSON(const Message& pb);

// A streaming decoder: reads one JSON value after another from a text or a
// stream. Text after a value is not looked at until the next value is asked
// for. A syntax error stops the decoder: later reads give the same error.
class Decoder {
 public:
  // Over `data`, which must outlive the decoder.
  explicit Decoder(std::string_view data);
  // Over a stream, read in chunks as values are asked for. A value longer
  // than `max_value` bytes fails with "JSON value longer than N bytes"
  // before more of it is read: a stream may go on for ever, and the whole
  // value is held for the parser (whose own tables take about ten times
  // its size).
  static constexpr size_t kMaxStreamValue = size_t{256} << 20;
  explicit Decoder(std::istream& in, size_t max_value = kMaxStreamValue);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

 private:
  friend struct Unmarshaler;
  struct State;  // corvane/types/jsonpb/internal/decoder_state.h
  std::unique_ptr<State> state_;
};

// The reader's settings; a default-constructed one is valid and is what
// JSONToPB uses.
struct Unmarshaler {
  bool AllowUnknownFields = false;                   // ignore members that name no field
  bool EnableUTF8BytesToString = false;              // bytes may be given as plain text
  const jsonpb::AnyResolver* AnyResolver = nullptr;  // not owned; none = type registry

  // Reads the next JSON value of `dec` into `pb`, then checks required
  // fields. At the end of the input: ErrEndOfInput(). On failure `pb` keeps
  // every member read before the failure.
  [[nodiscard]] Status UnmarshalNext(Decoder& dec, Message* pb) const;
  // Reads the first JSON value of `in` into `pb`. The stream is read in
  // chunks, so text after that value may have been taken from it.
  [[nodiscard]] Status Unmarshal(std::istream& in, Message* pb) const;
};

// Unmarshal with the default settings.
[[nodiscard]] Status Unmarshal(std::istream& in, Message* pb);

// Reads the first JSON value of `data` into `pb` with the default settings.
[[nodiscard]] Status JSONToPB(std::string_view data, Message* pb);

// "ErrBytesFormat": a bytes member in none of the chain's forms.
const Error& ErrBytesFormat();

// "EOF": the decoder has no further value (also for an empty input).
const Error& ErrEndOfInput();

// Start-up: the table of non-finite number texts and the errors above.
void Init();

}  // namespace corvane::jsonpb

#endif  // CORVANE_TYPES_JSONPB_JSONPB_H_
