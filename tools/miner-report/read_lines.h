// ReadLines: the address list of the report tool.
//
// Thread contract: pure functions (ReadLines reads its file and writes only
// into its `lines`).
#ifndef CORVANE_TOOLS_MINER_REPORT_READ_LINES_H_
#define CORVANE_TOOLS_MINER_REPORT_READ_LINES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/common/error.h"

namespace corvane::minerreport {

// Bounds on what ReadLines reads, so that no file (/dev/zero, a line without
// end, endless lines) can take the process's memory or time: the list then
// holds at most 256 MiB of text in at most 8 Mi strings, about 0.5 GiB.
struct LineLimits {
  size_t file_bytes = size_t{256} << 20;  // bytes read from the file
  size_t line_bytes = size_t{64} << 10;   // bytes of one line, its line end not counted
  size_t addresses = size_t{8} << 20;     // non-empty lines (8 times the benchmark's million)
};

// Every non-empty line of the file, trimmed of Unicode white space, in file
// order; a final line without a line end counts too. On a read error, or
// past one of the limits, `lines` holds what was read before it.
[[nodiscard]] Status ReadLines(const std::string& path, std::vector<std::string>* lines,
                               const LineLimits& limits = LineLimits());

// `s` without Unicode white space at either end (s read as UTF-8).
std::string_view TrimSpace(std::string_view s);

}  // namespace corvane::minerreport

#endif  // CORVANE_TOOLS_MINER_REPORT_READ_LINES_H_
