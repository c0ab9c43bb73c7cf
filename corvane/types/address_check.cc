#include "corvane/types/address_check.h"

#include "corvane/common/address/address.h"
#include "corvane/common/address/base58.h"
#include "corvane/common/address/internal/layout.h"
#include "corvane/common/digest.h"
#include "corvane/types/errors.h"

namespace corvane::address {
namespace {

using internal::kChecksumSize;
using internal::kPayloadSize;

constexpr size_t kAddressSize = kPayloadSize + kChecksumSize;
// The longest Base58 text of 25 bytes (2^200 - 1 takes 35 digits); a longer
// one cannot decode to 25 bytes and is refused before any decoding work.
constexpr size_t kMaxAddressText = 35;

}  // namespace

Status CheckAddress(std::string_view addr) {
  if (addr.empty() || addr.size() > kMaxAddressText) return Fail(types::ErrInvalidAddress());
  std::optional<Bytes> raw = Base58Decode(addr);
  if (!raw || raw->size() != kAddressSize) return Fail(types::ErrInvalidAddress());
  if ((*raw)[0] != '\0') return Fail(ErrCheckVersion());
  const Bytes sum = Sha2Sum(ByteView(*raw).substr(0, kPayloadSize));
  if (ByteView(*raw).substr(kPayloadSize) != ByteView(sum).substr(0, kChecksumSize)) {
    return Fail(ErrCheckChecksum());
  }
  return {};
}

}  // namespace corvane::address
