// Pieces of the line formats, shared by the formats and their tests.
//
// Thread contract: pure functions, each writing only into its `out`.
#ifndef CORVANE_COMMON_LOG_INTERNAL_FORMAT_H_
#define CORVANE_COMMON_LOG_INTERNAL_FORMAT_H_

#include <string>
#include <string_view>
#include <vector>

#include "corvane/common/log/value.h"

namespace corvane::log::internal {

// s unchanged, or with backslash escapes, in double quotes when it holds a
// control character, a blank, "=" or a double quote.
void AppendEscaped(std::string_view s, std::string* out);

// "2006-01-02T15:04:05-0700" in local time.
void AppendLogfmtTime(Time t, std::string* out);

// The text of a context value in both formats.
void AppendValue(const Value& v, std::string* out);

// The pairs of ctx, blank-separated, keys coloured when color > 0, then "\n".
void AppendPairs(const std::vector<Value>& ctx, int color, std::string* out);

}  // namespace corvane::log::internal

#endif  // CORVANE_COMMON_LOG_INTERNAL_FORMAT_H_
