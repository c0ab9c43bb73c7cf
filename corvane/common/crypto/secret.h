// Private key material that wipes itself.
//
//   crypto::SecretBytes<32> d(bytes);      // copies exactly 32 bytes in
//   Use(d.bytes());                        // used in place
//   return d.Copy();                       // a fresh copy for the caller
//
// The bytes are overwritten with zeros when the holder is destroyed, by a
// call the compiler cannot drop as a dead store. Copies of a holder are
// holders too and wipe themselves; copies handed out as strings are the
// receiver's to wipe (Wipe below).
//
// Thread contract: a plain value; const use from any thread, writes need
// exclusive use.
#ifndef CORVANE_COMMON_CRYPTO_SECRET_H_
#define CORVANE_COMMON_CRYPTO_SECRET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "corvane/common/fault.h"
#include "corvane/common/hex.h"

namespace corvane::crypto {

// Overwrites `n` bytes at `p` with zeros; never optimised away.
void Wipe(void* p, size_t n);
// Wipes the bytes of `s` (its length is kept).
inline void Wipe(std::string* s) { Wipe(s->data(), s->size()); }

// True when the `n` bytes at `a` and `b` are equal, in time that depends on
// `n` only.
bool ConstantTimeEqual(const void* a, const void* b, size_t n);

// Marks the `n` bytes at `p`, computed from secrets, as public from here on:
// values that are revealed anyway (a signature, the rare rejection of a
// nonce), on which the code may then branch. Under valgrind's memcheck,
// which the constant-time checks run, they become defined; elsewhere this
// does nothing.
void Declassify(const void* p, size_t n);

// Marks the `n` bytes at `p` as secret from here on: a value drawn at run
// time (a nonce) that no branch or table index may depend on. Under
// valgrind's memcheck they become undefined, so that such a use is
// reported; elsewhere this does nothing.
void Classify(const void* p, size_t n);

template <size_t N>
class SecretBytes {
 public:
  // N zero bytes.
  SecretBytes() = default;
  // A copy of `b`. REQUIRES: b.size() == N (else the process stops).
  explicit SecretBytes(ByteView b) {
    if (b.size() != N) Fault("crypto: secret of the wrong length");
    std::memcpy(bytes_.data(), b.data(), N);
  }
  SecretBytes(const SecretBytes&) = default;
  SecretBytes& operator=(const SecretBytes&) = default;
  ~SecretBytes() { Wipe(bytes_.data(), N); }

  std::array<uint8_t, N>& bytes() { return bytes_; }
  const std::array<uint8_t, N>& bytes() const { return bytes_; }
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }
  static constexpr size_t size() { return N; }

  // A fresh copy of the bytes.
  std::string Copy() const { return std::string(reinterpret_cast<const char*>(bytes_.data()), N); }
  // Byte equality in constant time.
  bool Equals(const SecretBytes& other) const {
    return ConstantTimeEqual(bytes_.data(), other.bytes_.data(), N);
  }

 private:
  std::array<uint8_t, N> bytes_{};
};

}  // namespace corvane::crypto

#endif  // CORVANE_COMMON_CRYPTO_SECRET_H_
