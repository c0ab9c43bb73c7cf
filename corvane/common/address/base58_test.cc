/*
 * Checks the Base58 conversions against public vectors, against each other and against a slower
 * conversion written separately below. The Base58Check and Hash160 tests carry on through Sha2Sum
 * and Address, so they also cover how an address is put together. The vector tests share one JSON
 * document, loaded on first use.
 */
#include "corvane/common/address/base58.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>

#include "corvane/common/address/address.h"
#include "corvane/common/digest.h"

namespace corvane::address {
namespace {

// Public Base58 and Base58Check vectors (testdata/vectors/base58.json).
simdjson::dom::element Vectors() {
  // Elements point into memory that the parser owns, so the parser must live as long as they do
  // and must not load a second document.
  static simdjson::dom::parser parser;
  static simdjson::dom::element doc = parser.load(CORVANE_VECTORS_DIR "/base58.json");
  return doc;
}

Bytes Hex(std::string_view digits) {
  auto b = FromHex(digits);
  // Bad digits fail the test but do not end it; the caller goes on with empty bytes.
  EXPECT_TRUE(b) << digits;
  return b ? *b : Bytes();
}

TEST(Base58, EncodeVectors) {
  int n = 0;
  for (auto v : Vectors()["base58_encode_decode"]["vectors"].get_array()) {
    const std::string_view hex = v.at(0).get_string();
    const std::string_view text = v.at(1).get_string();
    EXPECT_EQ(Base58Encode(Hex(hex)), text) << hex;
    ++n;
  }
  // Keeps a shortened or empty list from passing unnoticed.
  EXPECT_EQ(n, 12);
}

TEST(Base58, DecodeVectors) {
  for (auto v : Vectors()["base58_encode_decode"]["vectors"].get_array()) {
    const std::string_view hex = v.at(0).get_string();
    const std::string_view text = v.at(1).get_string();
    EXPECT_EQ(Base58Decode(text), Hex(hex)) << text;
  }
}

TEST(Base58, DecodeRefusesCharactersOutsideTheAlphabet) {
  // The first four look like other characters and are not in the alphabet. Blanks are not trimmed,
  // and the last case has bytes above 0x7f.
  for (const char* text : {"0", "O", "I", "l", "2g ", " 2g", "2g\n", "+", "\xc3\xa9"}) {
    EXPECT_EQ(Base58Decode(text), std::nullopt) << text;
  }
  // The explicit length keeps the zero byte; as a C string this would end after "2", which
  // decodes.
  EXPECT_EQ(Base58Decode(std::string("2\0g", 3)), std::nullopt);
}

TEST(Base58, DecodeUndoesEncode) {
  for (size_t len = 0; len < 40; ++len) {
    Bytes b(len, '\0');
    // Lengths 1 and 2 are all zero bytes; longer inputs start with the byte len, as in 3, 40, 77
    // for length 3.
    for (size_t i = 0; i < len; ++i) b[i] = static_cast<char>(len < 3 ? 0 : i * 37 + len);
    EXPECT_EQ(Base58Decode(Base58Encode(b)), b) << len;
  }
}

TEST(Base58, LeadingZeroBytesBecomeOnes) {
  EXPECT_EQ(Base58Encode(""), "");
  EXPECT_EQ(Base58Encode(std::string(1, '\0')), "1");
  // 0x39 is 57, the highest digit, "z". In the next case 0x3a is 58, written "21", behind the "1"
  // of its zero byte.
  EXPECT_EQ(Base58Encode(std::string("\0\0\x39", 3)), "11z");
  EXPECT_EQ(Base58Encode(std::string("\0\x3a", 2)), "121");
}

// The plain digit-at-a-time conversion, to check the limb arithmetic
// against across lengths and limb boundaries.
std::string SlowBase58(ByteView bytes) {
  static const char* kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
  std::string digits;  // least significant first, values 0..57
  size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == '\0') ++zeros;
  for (size_t i = zeros; i < bytes.size(); ++i) {
    // Each input byte multiplies the number by 256 and adds itself. The carry never exceeds 57 *
    // 256 + 255 = 14847, so an int is ample.
    int carry = static_cast<uint8_t>(bytes[i]);
    for (auto& d : digits) {
      carry += d * 256;
      d = static_cast<char>(carry % 58);
      carry /= 58;
    }
    for (; carry != 0; carry /= 58) digits.push_back(static_cast<char>(carry % 58));
  }
  std::string out(zeros, '1');
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) out.push_back(kAlphabet[int(*it)]);
  return out;
}

TEST(Base58, AgreesWithDigitAtATimeConversion) {
  for (size_t n = 0; n <= 70; ++n) {
    // 0x39 and 0x3a lie on either side of the step from one digit to two.
    for (int fill : {0x00, 0x01, 0x39, 0x3a, 0x80, 0xff}) {
      std::string in(n, static_cast<char>(fill));
      if (n > 2) in[1] = '\x00';  // a zero byte inside the number
      EXPECT_EQ(Base58Encode(in), SlowBase58(in)) << n << " " << fill;
      // Up to two zero bytes in front, and a final 0x01 that keeps the number above zero even when
      // the fill is 0x00.
      std::string lead = std::string(n % 3, '\0') + in + "\x01";
      EXPECT_EQ(Base58Encode(lead), SlowBase58(lead)) << n << " " << fill;
    }
  }
}

// version || payload || first 4 bytes of Sha2Sum(version || payload).
TEST(Base58, CheckVectors) {
  int n = 0, addresses = 0;
  for (auto v : Vectors()["base58check"]["vectors"].get_array()) {
    const std::string_view want = v["base58check"].get_string();
    SCOPED_TRACE(want);
    const Bytes version = Hex(v["version"].get_string());
    const Bytes payload = Hex(v["payload"].get_string());
    // Stops the test here, because version[0] is read below.
    ASSERT_EQ(version.size(), 1u);
    const Bytes body = version + payload;
    EXPECT_EQ(Base58Encode(body + Sha2Sum(body).substr(0, 4)), want);
    ++n;
    if (payload.size() == 20) {  // an address: the same through Address
      Address a;
      a.Version = static_cast<uint8_t>(version[0]);
      // Checksum stays unset, so String has to compute the same four bytes that were appended by
      // hand above.
      a.SetBytes(payload);
      EXPECT_EQ(a.String(), want);
      ++addresses;
    }
  }
  EXPECT_EQ(n, 50);
  EXPECT_GT(addresses, 0);
}

TEST(Base58, Hash160Vector) {
  for (auto v : Vectors()["hash160"]["vectors"].get_array()) {
    Address a = HashToAddress(0, Hex(v["public_key"].get_string()));
    // ToHex writes a "0x" prefix that the vector's digits lack.
    EXPECT_EQ(ToHex(ByteView(reinterpret_cast<const char*>(a.Hash160.data()), 20)),
              "0x" + std::string(std::string_view(v["hash160"].get_string())));
    EXPECT_EQ(a.String(), std::string_view(v["p2pkh_address_derived"].get_string()));
  }
}

}  // namespace
}  // namespace corvane::address
