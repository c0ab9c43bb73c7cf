// Plain JSON values for the message hooks: re-writing an object with sorted
// keys and re-indenting compact text.
//
// Thread contract: pure functions, each writing only into its `out`.
#ifndef CORVANE_TYPES_JSONPB_INTERNAL_JSON_VALUE_H_
#define CORVANE_TYPES_JSONPB_INTERNAL_JSON_VALUE_H_

#include <string>
#include <string_view>

#include "corvane/common/error.h"

namespace corvane::jsonpb::internal {

// Reads `json` as one object, adds the member "@type" holding `type_url`,
// and appends the object with its members in sorted key order: compact, or
// indented by `indent` with `level` units before every line but the first.
[[nodiscard]] Status WithTypeMember(std::string_view json, std::string_view type_url,
                                    const std::string& indent, int level, std::string* out);

// Appends compact JSON text re-indented in the same layout.
void AppendIndented(std::string_view compact, const std::string& indent, int level,
                    std::string* out);

}  // namespace corvane::jsonpb::internal

#endif  // CORVANE_TYPES_JSONPB_INTERNAL_JSON_VALUE_H_
