/*
 * Appends each event to one string, with a stack of flags, one per open container, deciding the
 * commas.
 */
#include "corvane/rpc/jsonclient/internal/raw_json_writer.h"

namespace corvane::jsonclient::internal {

void RawJsonWriter::Reset() {
  out_.clear();
  first_.clear();
  after_key_ = false;
}

void RawJsonWriter::Start(bool object) {
  // Must precede the push: the comma and flag concern the enclosing container.
  Prefix();
  out_.push_back(object ? '{' : '[');
  first_.push_back(true);
}

void RawJsonWriter::End(bool object) {
  out_.push_back(object ? '}' : ']');
  // Needs a matching Start, since popping an empty vector is undefined.
  first_.pop_back();
}

void RawJsonWriter::Key(std::string_view k) {
  Prefix();
  out_.push_back('"');
  out_.append(k);
  out_.append("\":");
  after_key_ = true;
}

void RawJsonWriter::String(std::string_view s) {
  Prefix();
  out_.push_back('"');
  out_.append(s);
  out_.push_back('"');
}

void RawJsonWriter::Scalar(std::string_view json) {
  Prefix();
  out_.append(json);
}

void RawJsonWriter::Prefix() {
  // Key already placed the comma: after {"a":1 comes ,"b": and then a bare 2.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_.push_back(',');
    first_.back() = false;
  }
}

}  // namespace corvane::jsonclient::internal
