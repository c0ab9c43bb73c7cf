// An object member's key as it stands in plainly written JSON, quotes and
// colon included ("key":), laid out for a match by 16-byte vector compares.
//
// Installed with json_record.h, whose record tables hold one per field: part
// of that header's template machinery, so it stays in the internal namespace.
//
// Thread contract: a plain value, only read once made.
#ifndef CORVANE_RPC_JSONCLIENT_KEY_PATTERN_H_
#define CORVANE_RPC_JSONCLIENT_KEY_PATTERN_H_

#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvane::jsonclient::internal {

struct KeyPattern {
  static constexpr size_t kMax = 32;

  std::string_view key;
  alignas(16) char bytes[kMax] = {};  // "key": then zeros
  uint32_t size = 0;                  // bytes of "key":; 0 when it is longer than kMax
  uint32_t need = 0;                  // one bit per byte of "key":

  explicit KeyPattern(std::string_view k = {}) : key(k) {
    if (k.size() + 3 > kMax) return;
    bytes[0] = '"';
    if (!k.empty()) std::memcpy(bytes + 1, k.data(), k.size());
    bytes[k.size() + 1] = '"';
    bytes[k.size() + 2] = ':';
    size = static_cast<uint32_t>(k.size() + 3);
    need = size == 32 ? UINT32_MAX : (uint32_t{1} << size) - 1;
  }
};

}  // namespace corvane::jsonclient::internal

#endif  // CORVANE_RPC_JSONCLIENT_KEY_PATTERN_H_
