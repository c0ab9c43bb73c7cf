#include "corvane/common/address/base58.h"

#include <cstdint>
#include <vector>

namespace corvane::address {
namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// The number is converted in limbs of five base-58 digits, 58^5 < 2^30, so
// a limb shifted left by 32 bits and a carry still fit in 64 bits, and the
// input is taken four bytes at a time.
constexpr uint64_t kLimb = 58ull * 58 * 58 * 58 * 58;
constexpr int kLimbDigits = 5;

// The value of each character, or -1 outside the alphabet.
struct DigitTable {
  int8_t value[256];
  constexpr DigitTable() : value() {
    for (int c = 0; c < 256; ++c) value[c] = -1;
    for (int d = 0; d < 58; ++d) value[static_cast<uint8_t>(kAlphabet[d])] = static_cast<int8_t>(d);
  }
};

}  // namespace

std::string Base58Encode(ByteView bytes) {
  size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == '\0') ++zeros;
  const auto* in = reinterpret_cast<const uint8_t*>(bytes.data()) + zeros;
  const size_t n = bytes.size() - zeros;

  // log(256) / log(58) < 1.37 digits per byte.
  std::vector<uint32_t> limbs(n * 137 / 100 / kLimbDigits + 2);
  size_t used = 0;  // limbs in use, least significant first
  size_t i = 0;
  while (i < n) {
    // The first chunk takes the bytes beyond a multiple of four.
    const size_t width = i == 0 && n % 4 != 0 ? n % 4 : 4;
    uint64_t carry = 0;
    for (size_t k = 0; k < width; ++k) carry = carry << 8 | in[i + k];
    i += width;
    const int shift = static_cast<int>(8 * width);
    for (size_t j = 0; j < used; ++j) {
      carry += static_cast<uint64_t>(limbs[j]) << shift;
      limbs[j] = static_cast<uint32_t>(carry % kLimb);
      carry /= kLimb;
    }
    while (carry != 0) {
      limbs[used++] = static_cast<uint32_t>(carry % kLimb);
      carry /= kLimb;
    }
  }

  // Digits of the most significant limb without its leading zeros, then
  // five digits for every other limb.
  char top[kLimbDigits];
  int top_digits = 0;
  if (used > 0) {
    for (uint32_t v = limbs[used - 1]; v != 0; v /= 58) top[top_digits++] = kAlphabet[v % 58];
  }
  const size_t rest = used > 0 ? used - 1 : 0;
  std::string out(zeros + top_digits + rest * kLimbDigits, '1');
  char* p = out.data() + zeros;
  while (top_digits > 0) *p++ = top[--top_digits];
  for (size_t j = rest; j-- > 0;) {
    uint32_t v = limbs[j];
    for (int d = kLimbDigits - 1; d >= 0; --d) {
      p[d] = kAlphabet[v % 58];
      v /= 58;
    }
    p += kLimbDigits;
  }
  return out;
}

std::optional<Bytes> Base58Decode(std::string_view text) {
  static constexpr DigitTable kDigits;
  size_t ones = 0;
  while (ones < text.size() && text[ones] == '1') ++ones;
  // Big-endian bytes of the number, grown as digits are multiplied in.
  std::vector<uint8_t> num;
  num.reserve((text.size() - ones) * 733 / 1000 + 1);  // log(58) / log(256) < 0.733
  for (size_t i = ones; i < text.size(); ++i) {
    const int d = kDigits.value[static_cast<uint8_t>(text[i])];
    if (d < 0) return std::nullopt;
    uint32_t carry = static_cast<uint32_t>(d);
    for (size_t j = num.size(); j-- > 0;) {
      carry += 58u * num[j];
      num[j] = static_cast<uint8_t>(carry);
      carry >>= 8;
    }
    while (carry != 0) {
      num.insert(num.begin(), static_cast<uint8_t>(carry));
      carry >>= 8;
    }
  }
  Bytes out(ones, '\0');
  out.append(reinterpret_cast<const char*>(num.data()), num.size());
  return out;
}

}  // namespace corvane::address
