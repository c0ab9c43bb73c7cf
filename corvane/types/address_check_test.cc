#include "corvane/types/address_check.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <string>

#include "corvane/common/address/address.h"
#include "corvane/types/errors.h"

namespace corvane::address {
namespace {

// Public Base58Check vectors (testdata/vectors/base58.json): version 0 with
// a 20-byte payload is an address of this chain; other versions are refused
// for their version, and payloads of other lengths (private keys) for their
// length.
TEST(CheckAddress, Base58CheckVectors) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc = parser.load(CORVANE_VECTORS_DIR "/base58.json");
  int valid = 0;
  for (auto v : doc["base58check"]["vectors"].get_array()) {
    const std::string_view text = v["base58check"].get_string();
    const std::string_view version = v["version"].get_string();
    const std::string_view payload = v["payload"].get_string();
    SCOPED_TRACE(std::string(text));
    Status st = CheckAddress(text);
    if (payload.size() != 40) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), types::ErrInvalidAddress());
    } else if (version != "00") {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), ErrCheckVersion());
    } else {
      EXPECT_TRUE(st);
      ++valid;
    }
  }
  EXPECT_GT(valid, 0);
}

TEST(CheckAddress, AddressesFromKeysPass) {
  for (const char* key : {"", "abc", "\x02\x79\xbe"}) {
    const std::string addr = PubKeyToAddr(key);
    EXPECT_TRUE(CheckAddress(addr)) << addr;
  }
}

TEST(CheckAddress, MalformedTextsAreRefused) {
  const std::string good = PubKeyToAddr("abc");  // 1J4LoFeFctabK8tMJcPiAjg8sEbvEKfcpE
  std::string last_changed = good;
  last_changed.back() = last_changed.back() == 'F' ? 'G' : 'F';
  struct Case {
    std::string text;
    Error want;
  } cases[] = {
      {"", types::ErrInvalidAddress()},
      {good.substr(0, 20), types::ErrInvalidAddress()},                          // too short
      {good + "1", types::ErrInvalidAddress()},                                  // 26 bytes
      {" " + good, types::ErrInvalidAddress()},                                  // a space
      {good.substr(0, 10) + "0" + good.substr(11), types::ErrInvalidAddress()},  // not Base58
      {std::string(200, 'z'), types::ErrInvalidAddress()},
      {last_changed, ErrCheckChecksum()},
      // Version 5 over the same 20 bytes and a matching checksum.
      {"3CMNFxN1oHBc4R1EpboAL5yzHGgE611Xou", ErrCheckVersion()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Status st = CheckAddress(c.text);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), c.want) << st.error().message();
  }
}

}  // namespace
}  // namespace corvane::address
