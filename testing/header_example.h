// For tests that prove a header's usage example (or an example of a guide
// under docs/) compiles as written: the test holds a copy of the example
// between two marker lines and compiles it, and compares the copy with the
// header's or the guide's text, so the two cannot drift.
//
//   // BEGIN example
//   ...the example, verbatim...
//   // END example
//   EXPECT_EQ(HeaderExample(header), MarkedLines(__FILE__, "example"));
//
// Thread contract: pure functions (they only read files).
#ifndef CORVANE_TESTING_HEADER_EXAMPLE_H_
#define CORVANE_TESTING_HEADER_EXAMPLE_H_

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing {

inline std::vector<std::string> FileLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The first usage example in the opening comment of `file`: the lines
// indented by "//   " (with the bare "//" lines between them), each without
// that prefix. Empty when the comment has none.
inline std::string HeaderExample(const std::filesystem::path& file) {
  constexpr std::string_view kIndent = "//   ";
  std::vector<std::string> example;
  for (const std::string& line : FileLines(file)) {
    if (!line.starts_with("//")) break;  // the end of the opening comment
    if (line.starts_with(kIndent)) {
      example.push_back(line.substr(kIndent.size()));
    } else if (line == "//" && !example.empty()) {
      example.emplace_back();
    } else if (!example.empty()) {
      break;
    }
  }
  while (!example.empty() && example.back().empty()) example.pop_back();
  return JoinLines(example);
}

// The lines of `file` between the lines "// BEGIN name" and "// END name".
inline std::string MarkedLines(const std::filesystem::path& file, std::string_view name) {
  const std::string begin = "// BEGIN " + std::string(name);
  const std::string end = "// END " + std::string(name);
  std::vector<std::string> block;
  bool in = false;
  for (const std::string& line : FileLines(file)) {
    if (line == begin) {
      in = true;
    } else if (line == end) {
      break;
    } else if (in) {
      block.push_back(line);
    }
  }
  return JoinLines(block);
}

// The code block of a Markdown guide that follows the line
// "<!-- example: name -->": the lines between its opening fence and its
// closing "```". Empty when the guide has no such example.
inline std::string GuideExample(const std::filesystem::path& file, std::string_view name) {
  const std::string marker = "<!-- example: " + std::string(name) + " -->";
  std::vector<std::string> block;
  enum {
    kBefore,
    kMarker,
    kIn
  } state = kBefore;
  for (const std::string& line : FileLines(file)) {
    if (state == kBefore) {
      if (line == marker) state = kMarker;
    } else if (state == kMarker) {
      if (!line.starts_with("```")) break;  // the fence must follow the marker
      state = kIn;
    } else if (line == "```") {
      return JoinLines(block);
    } else {
      block.push_back(line);
    }
  }
  return "";
}

}  // namespace corvane::testing

#endif  // CORVANE_TESTING_HEADER_EXAMPLE_H_
