#include "corvane/common/hex.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "corvane/common/internal/hex_digit.h"
#include "corvane/common/internal/simd_level.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CORVANE_HEX_AVX2 1
#endif

namespace corvane {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

using internal::kHexDigitValue;

Error InvalidChar(char c, size_t pos) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f) {
    return Error::New(fmt::format("invalid hex character '{}' at position {}", c, pos));
  }
  return Error::New(fmt::format("invalid hex byte 0x{:02x} at position {}", u, pos));
}

#if defined(__SSE2__)
// 16 bytes to their 32 lower-case digits.
inline void Encode16(const unsigned char* in, char* out) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
  const __m128i mask = _mm_set1_epi8(0x0f);
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), mask);
  const __m128i lo = _mm_and_si128(x, mask);
  auto ascii = [](__m128i n) {
    const __m128i letter = _mm_cmpgt_epi8(n, _mm_set1_epi8(9));
    return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')),
                        _mm_and_si128(letter, _mm_set1_epi8('a' - '0' - 10)));
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), ascii(_mm_unpacklo_epi8(hi, lo)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), ascii(_mm_unpackhi_epi8(hi, lo)));
}

// 32 digits of either case to 16 bytes; false (nothing written) when one of
// them is not a digit.
inline bool Decode32(const char* in, char* out) {
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  __m128i bad = _mm_setzero_si128();
  auto nibbles = [&](__m128i c) {
    const __m128i d = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i l = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    // Unsigned "below" through the signed compare of flipped values.
    const __m128i is_d =
        _mm_cmplt_epi8(_mm_xor_si128(d, flip), _mm_set1_epi8(static_cast<char>(10 ^ 0x80)));
    const __m128i is_l =
        _mm_cmplt_epi8(_mm_xor_si128(l, flip), _mm_set1_epi8(static_cast<char>(6 ^ 0x80)));
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(is_d, is_l), _mm_set1_epi8(-1)));
    return _mm_or_si128(_mm_and_si128(is_d, d),
                        _mm_and_si128(is_l, _mm_add_epi8(l, _mm_set1_epi8(10))));
  };
  const __m128i a = nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
  const __m128i b = nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)));
  if (_mm_movemask_epi8(bad) != 0) return false;
  // Each 16-bit lane holds a pair: first digit in the low byte.
  auto pairs = [](__m128i v) {
    return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x00ff)), 4),
                        _mm_srli_epi16(v, 8));
  };
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(pairs(a), pairs(b)));
  return true;
}
#endif

#if defined(CORVANE_HEX_AVX2)
#define CORVANE_AVX2 __attribute__((target("avx2")))

// The digit values of 32 characters; `*good` keeps, byte by byte, whether
// all characters so far were digits.
CORVANE_AVX2 inline __m256i Nibbles256(__m256i c, __m256i* good) {
  const __m256i d = _mm256_sub_epi8(c, _mm256_set1_epi8('0'));
  const __m256i l =
      _mm256_sub_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('a'));
  // Unsigned "below k" as "the minimum with k - 1 is itself".
  const __m256i is_d = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d);
  const __m256i is_l = _mm256_cmpeq_epi8(_mm256_min_epu8(l, _mm256_set1_epi8(5)), l);
  *good = _mm256_and_si256(*good, _mm256_or_si256(is_d, is_l));
  return _mm256_blendv_epi8(_mm256_add_epi8(l, _mm256_set1_epi8(10)), d, is_d);
}

// 64 digits of either case to 32 bytes; false (nothing written) when one of
// them is not a digit.
CORVANE_AVX2 inline bool Decode64(const char* in, char* out) {
  __m256i good = _mm256_set1_epi8(-1);
  const __m256i a = Nibbles256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)), &good);
  const __m256i b =
      Nibbles256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32)), &good);
  if (_mm256_movemask_epi8(good) != -1) return false;
  // Each pair as first * 16 + second in a 16-bit lane, then packed; the
  // pack works within 128-bit lanes, so its quarters come as a0 b0 a1 b1.
  const __m256i weights = _mm256_set1_epi16(0x0110);
  const __m256i packed =
      _mm256_packus_epi16(_mm256_maddubs_epi16(a, weights), _mm256_maddubs_epi16(b, weights));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute4x64_epi64(packed, 0xd8));
  return true;
}

// An even count of 64 digits or more, all of them, in 64-digit blocks and
// a last block over the tail; false (`out` partly written) at a non-digit.
CORVANE_AVX2 bool DecodeAll64(std::string_view text, char* out) {
  const char* in = text.data();
  const size_t n = text.size();
  size_t at = 0;
  for (; at + 64 <= n; at += 64, out += 32) {
    if (!Decode64(in + at, out)) return false;
  }
  if (at == n) return true;
  const size_t back = 64 - (n - at);
  return Decode64(in + at - back, out - back / 2);
}

#endif

}  // namespace

void AppendHexDigits(ByteView bytes, std::string* out) {
  // Both digits of each byte value, looked up at once.
  static constexpr auto kPairs = [] {
    std::array<char, 512> t{};
    for (int b = 0; b < 256; ++b) {
      t[2 * b] = kDigits[b >> 4];
      t[2 * b + 1] = kDigits[b & 15];
    }
    return t;
  }();
  size_t at = out->size();
  out->resize(at + 2 * bytes.size());
  char* p = out->data() + at;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t i = 0;
#if defined(__SSE2__)
  if (internal::ActiveSimdLevel() >= internal::SimdLevel::kSse2) {
    for (; i + 16 <= bytes.size(); i += 16, p += 32) Encode16(in + i, p);
  }
#endif
  for (; i < bytes.size(); ++i, p += 2) std::memcpy(p, &kPairs[2 * in[i]], 2);
}

std::string ToHex(ByteView bytes) {
  std::string s;
  if (bytes.empty()) return s;
  s.reserve(2 + 2 * bytes.size());
  s = "0x";
  AppendHexDigits(bytes, &s);
  return s;
}

namespace {

// Decodes the digits of `text` (after any "0x", which `base` counts) into
// `p`, which has room for all of them; `*end` is where the decoded bytes
// end, on a failure after the bytes before the bad pair. All pairs go in
// one step; only a text with a bad character is gone through pair by pair,
// to find it.
Status DecodeDigits(std::string_view text, size_t base, char* p, char** end) {
  auto value = [](char c) { return kHexDigitValue[static_cast<unsigned char>(c)]; };
  *end = p;
  size_t i = 0;
  if (text.size() % 2 == 1) {
    // An odd count reads as if a "0" stood in front.
    const int lo = value(text[0]);
    if (lo < 0) return Fail(InvalidChar(text[0], base));
    *p++ = static_cast<char>(lo);
    i = 1;
  }
  if (DecodeHexDigits(text.substr(i), p)) {
    *end = p + (text.size() - i) / 2;
    return {};
  }
  for (; i < text.size(); i += 2) {
    const int hi = value(text[i]);
    const int lo = value(text[i + 1]);
    if ((hi | lo) < 0) {
      *end = p;
      return Fail(InvalidChar(text[hi < 0 ? i : i + 1], base + (hi < 0 ? i : i + 1)));
    }
    *p++ = static_cast<char>(hi << 4 | lo);
  }
  *end = p;
  return {};
}

// `text` without its "0x"/"0X", and how much of it that was.
std::string_view Digits(std::string_view text, size_t* base) {
  *base = 0;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    *base = 2;
  }
  return text;
}

}  // namespace

Status AppendFromHex(std::string_view text, Bytes* out) {
  const size_t at = out->size();
  if (text.size() <= 1) return {};
  size_t base = 0;
  text = Digits(text, &base);
  // The bytes are written in place and the size cut back to what was
  // decoded.
  out->resize(at + (text.size() + 1) / 2);
  char* end = nullptr;
  Status s = DecodeDigits(text, base, out->data() + at, &end);
  out->resize(static_cast<size_t>(end - out->data()));
  return s;
}

Result<size_t> FromHexInto(std::string_view text, char* out) {
  if (text.size() <= 1) return size_t{0};
  size_t base = 0;
  text = Digits(text, &base);
  char* end = nullptr;
  CORVANE_RETURN_IF_ERROR(DecodeDigits(text, base, out, &end));
  return static_cast<size_t>(end - out);
}

bool DecodeHexDigits(std::string_view digits, char* out) {
  const size_t n = digits.size();
  if (n % 2 != 0) return false;
  [[maybe_unused]] const internal::SimdLevel level = internal::ActiveSimdLevel();
#if defined(CORVANE_HEX_AVX2)
  if (n >= 64 && level >= internal::SimdLevel::kAvx2) return DecodeAll64(digits, out);
#endif
  const char* in = digits.data();
  size_t i = 0;
#if defined(__SSE2__)
  if (n >= 32 && level >= internal::SimdLevel::kSse2) {
    for (; i + 32 <= n; i += 32) {
      if (!Decode32(in + i, out + i / 2)) return false;
    }
    // The last 32 digits over the tail.
    return i == n || Decode32(in + n - 32, out + (n - 32) / 2);
  }
#endif
  int bad = 0;
  for (; i < n; i += 2) {
    const int hi = kHexDigitValue[static_cast<unsigned char>(in[i])];
    const int lo = kHexDigitValue[static_cast<unsigned char>(in[i + 1])];
    bad |= hi | lo;
    out[i / 2] = static_cast<char>(hi << 4 | lo);
  }
  return bad >= 0;
}

Status FromHex(std::string_view text, Bytes* out) {
  out->clear();
  return AppendFromHex(text, out);
}

Result<Bytes> FromHex(std::string_view text) {
  Bytes out;
  CORVANE_RETURN_IF_ERROR(FromHex(text, &out));
  return out;
}

}  // namespace corvane
