// Key files: one private key with its scheme, as one line of JSON
//
//   {"scheme":"secp256k1","privkey":"0x…","pubkey":"0x…","address":"1…"}
//
// "privkey" is the driver's byte form of the private key (32 bytes for
// secp256k1 and SM2; for Ed25519 the 32-byte seed followed by the public
// key). "pubkey" and "address" are written for the reader's convenience;
// when present on reading they must match the private key. A key file is
// created with mode 0600 and never overwrites an existing file.
//
// Thread contract: thread-compatible.
#ifndef CORVANE_TOOLS_CORVANE_CLI_KEYFILE_H_
#define CORVANE_TOOLS_CORVANE_CLI_KEYFILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/common/crypto/crypto.h"
#include "corvane/common/error.h"

namespace corvane::cli {

struct Key {
  std::string scheme;  // the driver's name
  int32_t type = 0;    // the signature type number
  crypto::PrivKeyPtr priv;

  std::string PubKeyBytes() const;
  std::string Address() const;
};

// A fresh key of `scheme` ("secp256k1", "ed25519", "sm2").
[[nodiscard]] Result<Key> NewKey(std::string_view scheme);

// The key file's text, with its line end.
std::string KeyFileText(const Key& key);

// Parses a key file's text.
[[nodiscard]] Result<Key> ParseKeyFile(std::string_view text);

// Creates `path` with mode 0600 (failing when it exists) and writes the key.
[[nodiscard]] Status WriteKeyFile(const std::string& path, const Key& key);

// Reads and parses the key file at `path`.
[[nodiscard]] Result<Key> ReadKeyFile(const std::string& path);

}  // namespace corvane::cli

#endif  // CORVANE_TOOLS_CORVANE_CLI_KEYFILE_H_
