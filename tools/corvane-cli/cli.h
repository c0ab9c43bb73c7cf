// corvane-cli's commands: parsing of the command line at every level, the
// offline commands on keys, addresses, transactions, groups, blocks and
// receipts, and the commands that ask a node.
//
//   corvane-cli [global flags] GROUP COMMAND [flags] [args]
//
// Exit status: 0 success, 1 a failed check or a runtime error (one line on
// standard error), 2 a usage error.
//
// Thread contract: Main runs once, on the main thread.
#ifndef CORVANE_TOOLS_CORVANE_CLI_CLI_H_
#define CORVANE_TOOLS_CORVANE_CLI_CLI_H_

namespace corvane::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The whole tool: parses argv, starts the library and runs the command.
int Main(int argc, char** argv);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CORVANE_CLI_CLI_H_
