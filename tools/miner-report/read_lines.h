// ReadLines: the address list of the report tool.
#ifndef CORVANE_TOOLS_MINER_REPORT_READ_LINES_H_
#define CORVANE_TOOLS_MINER_REPORT_READ_LINES_H_

#include <string>
#include <string_view>
#include <vector>

#include "corvane/common/error.h"

namespace corvane::minerreport {

// Every non-empty line of the file, trimmed of Unicode white space, in file
// order; a final line without a line end counts too. On a read error,
// `lines` holds what was read before it.
[[nodiscard]] Status ReadLines(const std::string& path, std::vector<std::string>* lines);

// `s` without Unicode white space at either end (s read as UTF-8).
std::string_view TrimSpace(std::string_view s);

}  // namespace corvane::minerreport

#endif  // CORVANE_TOOLS_MINER_REPORT_READ_LINES_H_
