// Arbitrary text as Base58 and as an address: decoding never crashes, a
// text that decodes is exactly what encoding its bytes gives back, and the
// address check agrees with rebuilding the address from the decoded bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corvane/common/address/address.h"
#include "corvane/common/address/base58.h"
#include "corvane/init/startup.h"
#include "corvane/types/address_check.h"
#include "corvane/types/errors.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvane::Startup({.output = &corvane::DiscardOutputSink()});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto raw = corvane::address::Base58Decode(text);
  if (raw && corvane::address::Base58Encode(*raw) != text) std::abort();

  const corvane::Status st = corvane::address::CheckAddress(text);
  // An address is valid exactly when it is the text of version 0 over its
  // own 20 hash bytes.
  bool rebuilt = false;
  if (raw && raw->size() == 25 && (*raw)[0] == '\0') {
    corvane::address::Address a;
    a.SetBytes(std::string_view(*raw).substr(1, 20));
    rebuilt = a.String() == text;
  }
  if (st.has_value() != rebuilt) std::abort();
  if (!st && !(st.error() == types::ErrInvalidAddress() ||
               st.error() == corvane::address::ErrCheckVersion() ||
               st.error() == corvane::address::ErrCheckChecksum())) {
    std::abort();
  }
  return 0;
}
