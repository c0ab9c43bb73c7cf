// Addresses: the text that names an account, derived from a public key.
//
//   std::string from = address::PubKeyToAddr(signature.pubkey());
//
// The text is Base58 of 25 bytes: a version byte, RIPEMD-160(SHA-256(key))
// and the first 4 bytes of SHA-256(SHA-256(the first 21 bytes)). Addresses
// made from public keys have version 0, so their text begins with "1".
//
// Thread contract: PubKeyToAddr and the error accessors are thread-safe
// after start-up. An Address is thread-compatible: String() writes its
// cached fields, so one Address is used by one thread at a time.
#ifndef CORVANE_COMMON_ADDRESS_ADDRESS_H_
#define CORVANE_COMMON_ADDRESS_ADDRESS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "corvane/common/error.h"
#include "corvane/common/hex.h"

namespace corvane::address {

struct Address {
  // 0 for addresses made from public keys.
  uint8_t Version = 0;
  // RIPEMD-160(SHA-256(input)).
  std::array<uint8_t, 20> Hash160{};
  // The checksum bytes; absent until String() computes them. When set
  // beforehand, String() uses its first 4 bytes (missing ones are 0x00).
  std::optional<Bytes> Checksum;
  // A copy of the input that the address was made from.
  Bytes Pubkey;
  // The text, empty until String() computes it; then kept.
  std::string Enc58str;

  // The address text, computed on the first call and kept in Enc58str
  // (and the checksum in Checksum); later calls return the kept text.
  const std::string& String();

  // Copies the first min(size, 20) bytes of `b` into Hash160.
  void SetBytes(ByteView b);
};

// A new address of `version` whose Hash160 is RIPEMD-160(SHA-256(in)) and
// whose Pubkey is a copy of `in`; no checksum and no text yet.
Address HashToAddress(uint8_t version, ByteView in);

// The version-0 address text of `pubkey`, served from the public-key cache
// when it holds the key. Any byte string is accepted, the empty one too.
// Two threads that miss on the same key both compute it and both store the
// same text.
std::string PubKeyToAddr(ByteView pubkey);

// The package's errors: "check version error", "Address Checksum error" and
// "address checksum error". CheckAddress (types/address_check.h) returns the
// first two; nothing returns the third yet.
const Error& ErrCheckVersion();
const Error& ErrCheckChecksum();
const Error& ErrAddressChecksum();

// Start-up of the package: checks the digests, then makes the error values
// and the five caches. Start-up calls it once; a cache that cannot be made
// stops the process.
void Init();

}  // namespace corvane::address

#endif  // CORVANE_COMMON_ADDRESS_ADDRESS_H_
