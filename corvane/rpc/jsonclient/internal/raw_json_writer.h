// Writes a JSON value again, compactly, from the stream parser's events:
// the text a RawJson target keeps (members in order, numbers and texts as
// they stood, escapes and all).
//
//   RawJsonWriter w;
//   w.Start(true); w.Key("a"); w.Scalar("1"); w.End(true);  // {"a":1}
//
// Thread contract: a writer belongs to one decode.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_RAW_JSON_WRITER_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_RAW_JSON_WRITER_H_

#include <string>
#include <string_view>
#include <vector>

namespace corvane::jsonclient::internal {

class RawJsonWriter {
 public:
  // Forgets what was written, for the next value.
  void Reset();
  // Opens and closes an object (`object`) or an array.
  void Start(bool object);
  void End(bool object);
  // Keys and texts come as written between their quotes.
  void Key(std::string_view k);
  void String(std::string_view s);
  // A number or literal, as written.
  void Scalar(std::string_view json);
  const std::string& text() const { return out_; }

 private:
  // The comma before a value, unless it follows its key or opens its container.
  void Prefix();

  std::string out_;
  std::vector<bool> first_;  // per open container: no value written yet
  bool after_key_ = false;
};

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_RAW_JSON_WRITER_H_
