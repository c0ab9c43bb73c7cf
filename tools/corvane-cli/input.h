// The tool's input: a message given as hex text (with or without "0x"), in
// the chain JSON form, or as its encoded bytes, told apart by looking:
//
//   - text that starts with "{" once white space is trimmed is JSON;
//   - an even, non-zero count of hexadecimal digits, optionally after
//     "0x" and within white space, is hex text of the encoding;
//   - anything else is the encoding itself, bytes as they stand.
//
// An encoding whose every byte happens to be a hex digit reads as hex text;
// the other two forms cannot be mistaken for each other by these rules.
//
// Thread contract: pure functions, apart from ReadInput's read.
#ifndef CORVANE_TOOLS_CORVANE_CLI_INPUT_H_
#define CORVANE_TOOLS_CORVANE_CLI_INPUT_H_

#include <string>
#include <string_view>

#include <google/protobuf/message.h>

#include "corvane/common/error.h"

namespace corvane::cli {

enum class InputForm {
  kHex,
  kJson,
  kBinary
};

// The whole of the file at `path`, or of standard input for "-" or "".
[[nodiscard]] Result<std::string> ReadInput(const std::string& path);

// Reads `data` into `msg` (cleared first) in the form the rules above find.
// An empty input, bad hex, a JSON error or an encoding that does not parse
// as the message's type is an error naming the form and the type.
[[nodiscard]] Result<InputForm> DecodeMessage(std::string_view data,
                                              google::protobuf::Message* msg);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CORVANE_CLI_INPUT_H_
