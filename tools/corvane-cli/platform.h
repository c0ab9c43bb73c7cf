// The library pieces the tool stands on that a later library release
// offers itself: the chain's choice at start-up, the library's own output
// kept off the tool's standard output, checked signing, the address check
// and an error's catalogue name. Each is one function here, so that
// moving to the library's own form changes this file alone.
//
// Thread contract: StartLibrary runs once on the main thread before any
// other call; the rest are thread-compatible.
#ifndef CORVANE_TOOLS_CORVANE_CLI_PLATFORM_H_
#define CORVANE_TOOLS_CORVANE_CLI_PLATFORM_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/error.h"
#include "proto/transaction.pb.h"

namespace corvane::cli {

// Runs the library's start-up for the chain `title` (empty: no chain) and
// routes what the library writes on its own (log lines, diagnostics) to
// standard error. Returns the stream of the tool's own output, the
// process's original standard output.
std::FILE* StartLibrary(const std::string& title);

// Signs `tx` with `priv` under signature type `ty` and reports a driver
// that gave no signature as an error instead of leaving an empty one.
[[nodiscard]] Status SignChecked(types::Transaction* tx, int32_t ty, const crypto::PrivKey& priv);
// The same for member `n` of a group; ErrIndex outside the members.
[[nodiscard]] Status SignNChecked(types::Transactions* group, int n, int32_t ty,
                                  const crypto::PrivKey& priv);

// Whether `addr` is an address text: Base58 of 25 bytes, version 0 and the
// checksum of the first 21. ErrInvalidAddress for text that is no Base58
// or not 25 bytes, the address package's ErrCheckVersion and
// ErrAddressChecksum for the other two.
[[nodiscard]] Status CheckAddress(std::string_view addr);

// The catalogue name of `err` ("ErrTxFeeTooLow"), or empty for an error
// outside the catalogues.
std::string_view ErrorName(const Error& err);

// The catalogue's error named `text` when there is one (a node's answer
// names its error so), else a fresh error with that text.
Error ErrorFromText(std::string_view text);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CORVANE_CLI_PLATFORM_H_
