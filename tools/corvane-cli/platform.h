// How the tool starts the library, and the one piece it adds to the
// library's error names: a node's answer read back as the catalogue error
// it names.
//
// Thread contract: StartLibrary runs once on the main thread before any
// other call; ErrorFromText is thread-safe after it.
#ifndef CORVANE_TOOLS_CORVANE_CLI_PLATFORM_H_
#define CORVANE_TOOLS_CORVANE_CLI_PLATFORM_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "corvane/common/error.h"

namespace corvane::cli {

// Runs the library's start-up for the chain `title` (empty: no chain) with
// the library's own text (log lines, diagnostics) sent to standard error.
// Returns the stream of the tool's own output, standard output.
std::FILE* StartLibrary(const std::string& title);

// The catalogue's error named `text` when there is one (a node's answer
// names its error so), else a fresh error with that text.
Error ErrorFromText(std::string_view text);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CORVANE_CLI_PLATFORM_H_
