/*
 * Builds a value that is nothing, a text or a shared message, and renders it as JSON or as a log
 * value. Both renderings test the held alternative in turn and fall through to null for nothing.
 */
#include "corvane/types/dynamic_value.h"

#include "corvane/common/text/json_escape.h"
#include "corvane/types/jsonpb/jsonpb.h"

namespace types {
namespace {

// A message's compact one-line text form, made only when a log line is
// written.
class MessageText final : public corvane::log::TextForm {
 public:
  // Shares ownership, so the message outlives the DynamicValue if the log line is written later.
  explicit MessageText(std::shared_ptr<const google::protobuf::Message> m) : m_(std::move(m)) {}
  [[nodiscard]] corvane::Result<std::string> String() const override {
    return m_->ShortDebugString();
  }

 private:
  std::shared_ptr<const google::protobuf::Message> m_;
};

}  // namespace

DynamicValue DynamicValue::Text(std::string text) {
  DynamicValue v;
  v.v_ = std::move(text);
  return v;
}

DynamicValue DynamicValue::Message(std::shared_ptr<const google::protobuf::Message> message) {
  DynamicValue v;
  // A null pointer leaves the value empty, so a held message is never null and MessageText can
  // dereference it unchecked.
  if (message != nullptr) v.v_ = std::move(message);
  return v;
}

const google::protobuf::Message* DynamicValue::message() const {
  const auto* m = std::get_if<std::shared_ptr<const google::protobuf::Message>>(&v_);
  return m != nullptr ? m->get() : nullptr;
}

corvane::Result<corvane::Bytes> DynamicValue::JSON() const {
  if (const auto* m = message()) return corvane::jsonpb::PBToJSON(*m);
  if (const auto* t = text()) {
    corvane::Bytes out;
    corvane::text::AppendJsonString(*t, &out);
    return out;
  }
  return corvane::Bytes("null");
}

corvane::log::Value DynamicValue::LogValue() const {
  if (const auto* m = std::get_if<std::shared_ptr<const google::protobuf::Message>>(&v_)) {
    // Copies only the shared pointer; the text is formed when String is called.
    return std::make_shared<const MessageText>(*m);
  }
  if (const auto* t = text()) return *t;
  return nullptr;
}

}  // namespace types
