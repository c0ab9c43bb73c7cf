#include "corvane/common/address/base58.h"

#include <cstdint>
#include <vector>

namespace corvane::address {
namespace {

constexpr char kAlphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

}  // namespace

std::string Base58Encode(ByteView bytes) {
  size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == '\0') ++zeros;
  // log(256) / log(58) < 1.37: room for every digit of the number.
  std::vector<uint8_t> digits((bytes.size() - zeros) * 137 / 100 + 1);
  size_t used = 0;  // digits in use, least significant first
  for (size_t i = zeros; i < bytes.size(); ++i) {
    uint32_t carry = static_cast<uint8_t>(bytes[i]);
    for (size_t j = 0; j < used; ++j) {
      carry += static_cast<uint32_t>(digits[j]) << 8;
      digits[j] = static_cast<uint8_t>(carry % 58);
      carry /= 58;
    }
    while (carry != 0) {
      digits[used++] = static_cast<uint8_t>(carry % 58);
      carry /= 58;
    }
  }
  std::string out(zeros + used, '1');
  for (size_t j = 0; j < used; ++j) out[zeros + j] = kAlphabet[digits[used - 1 - j]];
  return out;
}

}  // namespace corvane::address
