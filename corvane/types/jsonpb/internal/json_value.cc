/*
 * Rebuilds one JSON object with an extra "@type" member and lays compact JSON out over several
 * lines. The members are collected, minified, in a map ordered by key bytes, and the compact text
 * is built from that map. With a non-empty indent that text then goes through the indenter, which
 * works character by character and expects input without whitespace.
 */
#include "corvane/types/jsonpb/internal/json_value.h"

#include <algorithm>
#include <map>

#include <simdjson.h>

#include "corvane/common/text/json_escape.h"

namespace corvane::jsonpb::internal {

Status WithTypeMember(std::string_view json, std::string_view type_url, const std::string& indent,
                      int level, std::string* out) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (auto err = parser.parse(json.data(), json.size()).get(root))
    return Fail(simdjson::error_message(err));
  simdjson::dom::object obj;
  if (auto err = root.get_object().get(obj)) return Fail(simdjson::error_message(err));
  std::map<std::string, std::string> members;  // later duplicates replace earlier ones
  for (auto field : obj) members[std::string(field.key)] = simdjson::minify(field.value);
  std::string url;
  text::AppendJsonString(type_url, &url);
  // Set after the members are copied, so a "@type" already in the object is replaced.
  members["@type"] = url;
  std::string compact = "{";
  for (const auto& [key, value] : members) {
    if (compact.size() > 1) compact.push_back(',');
    text::AppendJsonString(key, &compact);
    compact.push_back(':');
    compact.append(value);
  }
  compact.push_back('}');
  if (indent.empty()) {
    out->append(compact);
  } else {
    AppendIndented(compact, indent, level, out);
  }
  return {};
}

// With a two-space indent and level 1, {"a":[]} becomes "{", then four spaces and "a": [], then
// two spaces and "}".
void AppendIndented(std::string_view s, const std::string& indent, int level, std::string* out) {
  int depth = 0;
  auto newline = [&](int d) {
    out->push_back('\n');
    for (int i = 0; i < level + d; ++i) out->append(indent);
  };
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    switch (c) {
      case '"': {
        // A backslash skips the character after it, so an escaped quote does not end the string,
        // and punctuation inside strings never reaches the switch.
        size_t j = i + 1;
        while (j < s.size() && s[j] != '"') j += s[j] == '\\' ? 2 : 1;
        out->append(s.substr(i, j - i + 1));
        i = j;
        break;
      }
      case '{':
      case '[':
        out->push_back(c);
        if (i + 1 < s.size() && (s[i + 1] == '}' || s[i + 1] == ']')) {
          out->push_back(s[++i]);  // empty: stays on one line
        } else {
          newline(++depth);
        }
        break;
      case '}':
      case ']':
        newline(--depth);
        out->push_back(c);
        break;
      case ',':
        out->push_back(',');
        newline(depth);
        break;
      case ':': out->append(": "); break;
      default: out->push_back(c);
    }
  }
}

}  // namespace corvane::jsonpb::internal
