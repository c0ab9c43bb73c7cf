// DynamicValue: a value whose type is chosen at run time, as a decoded log
// payload or transaction payload is: nothing, a text, or a protocol message.
//
//   Result<DynamicValue> v = DecodeLog(execer, ty, data);
//   if (v && v->message() != nullptr) ... v->message()->GetTypeName() ...
//
// Thread contract: immutable once made; copies share the message, which is
// never changed, so copies may be read from any thread.
#ifndef CORVANE_TYPES_DYNAMIC_VALUE_H_
#define CORVANE_TYPES_DYNAMIC_VALUE_H_

#include <memory>
#include <string>
#include <variant>

#include <google/protobuf/message.h>

#include "corvane/common/error.h"
#include "corvane/common/hex.h"
#include "corvane/common/log/value.h"

namespace types {

class DynamicValue {
 public:
  // Nothing.
  DynamicValue() = default;
  // A text (any bytes).
  static DynamicValue Text(std::string text);
  // A message; a null one is nothing.
  static DynamicValue Message(std::shared_ptr<const google::protobuf::Message> message);

  bool empty() const { return std::holds_alternative<std::monostate>(v_); }
  // The text, or null when the value is not a text.
  const std::string* text() const { return std::get_if<std::string>(&v_); }
  // The message, or null when the value is not a message.
  const google::protobuf::Message* message() const;

  // The value as JSON: null for nothing; a JSON string for a text (bytes
  // that are not valid UTF-8 become U+FFFD; <, > and & are escaped); the
  // chain JSON form (PBToJSON) for a message, whose error is passed up.
  [[nodiscard]] corvane::Result<corvane::Bytes> JSON() const;

  // The value as a log context value: nil, the text, or the message's
  // compact one-line text form.
  corvane::log::Value LogValue() const;

 private:
  std::variant<std::monostate, std::string, std::shared_ptr<const google::protobuf::Message>> v_;
};

}  // namespace types

#endif  // CORVANE_TYPES_DYNAMIC_VALUE_H_
