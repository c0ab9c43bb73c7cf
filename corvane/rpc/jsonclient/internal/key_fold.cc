/*
 * Walks both strings in step, comparing one folded character at a time; the two indexes may
 * advance by different byte counts.
 */
#include "corvane/rpc/jsonclient/internal/key_fold.h"

#include <cstddef>

namespace corvane::jsonclient::internal {

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    auto fold = [](std::string_view s, size_t* k) -> int {
      const auto c = static_cast<unsigned char>(s[*k]);
      if (c < 0x80) {
        ++*k;
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
      }
      // Near the end substr returns fewer bytes, so a truncated sequence falls through to the
      // single-byte case.
      if (s.substr(*k, 2) == "\xC5\xBF") {
        *k += 2;
        return 's';
      }
      if (s.substr(*k, 3) == "\xE2\x84\xAA") {
        *k += 3;
        return 'k';
      }
      // Other bytes match only themselves: 0xC3 gives 0x1C3.
      ++*k;
      return 0x100 + c;
    };
    if (fold(a, &i) != fold(b, &j)) return false;
  }
  // A leftover tail means unequal: "id" against "ids" stops with j at 2 of 3.
  return i == a.size() && j == b.size();
}

}  // namespace corvane::jsonclient::internal
