// corvane-cli: keys, addresses, transactions, groups, blocks and receipts of
// a corvane chain, offline or from a node's gRPC service.
#include "tools/corvane-cli/cli.h"

int main(int argc, char** argv) { return corvane::cli::Main(argc, argv); }
