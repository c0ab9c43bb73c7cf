// Lays out the plain text form of a JSON value of any kind, the way the
// node's "error" member is shown when it is not a text: arrays as [a b],
// objects as map[k:v] sorted by key (a repeated key keeping its last
// value). Scalars come in their plain form already (the decoder's: numbers
// through FormatPlainNumber, texts unquoted, null as <nil>).
//
//   AnyValueFormatter f;
//   f.Start(true); f.Key("b"); f.Value("1"); f.Key("a"); f.Value("x");
//   f.End();  // true; f.result() == "map[a:x b:1]"
//
// Thread contract: a formatter belongs to one decode.
#ifndef CORVANE_RPC_JSONCLIENT_INTERNAL_ANY_VALUE_FORMATTER_H_
#define CORVANE_RPC_JSONCLIENT_INTERNAL_ANY_VALUE_FORMATTER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::jsonclient::internal {

class AnyValueFormatter {
 public:
  // Opens an object (`object`) or an array.
  void Start(bool object);
  // The key of the object member whose value comes next.
  void Key(std::string_view k);
  // Ends the innermost container; true when the outermost one closed.
  bool End();
  // Adds a finished value; true when it was the outermost value.
  bool Value(std::string text);
  // The whole value's text, once End or Value returned true.
  std::string& result() { return result_; }

 private:
  struct Level {
    bool object;
    std::string text;                                          // array: the elements so far
    std::vector<std::pair<std::string, std::string>> members;  // object
    std::string key;                                           // object: the pending key
    size_t count;                                              // array: elements so far
  };
  std::vector<Level> levels_;
  std::string result_;
};

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_INTERNAL_ANY_VALUE_FORMATTER_H_
