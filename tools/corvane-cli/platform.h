// How the tool starts the library, the one piece it adds to the library's
// error names (a node's answer read back as the catalogue error it names),
// and its reads of whole numbers from the chain's configuration.
//
// Thread contract: StartLibrary runs once on the main thread before any
// other call; ErrorFromText and ConfInt are thread-safe after it.
#ifndef CORVANE_TOOLS_CORVANE_CLI_PLATFORM_H_
#define CORVANE_TOOLS_CORVANE_CLI_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "corvane/common/error.h"

namespace corvane::cli {

// Runs the library's start-up for the chain `title` (empty: no chain) with
// the library's own text (diagnostics, and with `log_lines` the root
// logger's lines) sent to standard error; without `log_lines` the logger's
// lines are dropped, so that a failure stays one line. Returns the stream
// of the tool's own output, standard output.
std::FILE* StartLibrary(const std::string& title, bool log_lines);

// The catalogue's error named `text` when there is one (a node's answer
// names its error so), else a fresh error with that text.
Error ErrorFromText(std::string_view text);

// The configuration's whole number at `key`; 0 when it has none there or
// something else.
int64_t ConfInt(std::string_view key);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CORVANE_CLI_PLATFORM_H_
