/*
 * Checks address derivation against fixed texts and the digests beneath it, then the fields an
 * Address keeps and the public-key cache. No test here calls Init, so start-up must have run
 * before the first of them. The cache is shared by the whole process and keeps its entries between
 * tests, so the cache and thread tests use key names of their own.
 */
#include "corvane/common/address/address.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "corvane/common/address/base58.h"
#include "corvane/common/address/internal/caches.h"
#include "corvane/common/digest.h"

namespace corvane::address {
namespace {

std::string HexOf(const std::array<uint8_t, 20>& h) {
  return ToHex(ByteView(reinterpret_cast<const char*>(h.data()), h.size()));
}

TEST(Address, PubKeyToAddrKnownTexts) {
  EXPECT_EQ(PubKeyToAddr(""), "1HT7xU2Ngenf7D4yocz2SAcnNLW7rK8d4E");
  EXPECT_EQ(PubKeyToAddr("abc"), "1J4LoFeFctabK8tMJcPiAjg8sEbvEKfcpE");
  EXPECT_EQ(PubKeyToAddr("abc"), "1J4LoFeFctabK8tMJcPiAjg8sEbvEKfcpE");  // from the cache
}

TEST(Address, HashToAddressHashesItsInput) {
  // The escape \x03 ends at the k, which is no hex digit, so the key has five bytes.
  const Bytes key = "\x02\x03key";
  Address a = HashToAddress(7, key);
  EXPECT_EQ(a.Version, 7);
  EXPECT_EQ(a.Pubkey, key);
  std::array<uint8_t, 20> want;
  rimpHash(key, want);
  EXPECT_EQ(a.Hash160, want);
  EXPECT_FALSE(a.Checksum.has_value());
  EXPECT_TRUE(a.Enc58str.empty());
  EXPECT_EQ(HexOf(HashToAddress(0, "").Hash160), "0xb472a266d0bd89c13706a4132ccfb16f7c3b9fcb");
}

TEST(Address, StringComputesOnceAndKeeps) {
  Address a = HashToAddress(0, "");
  // A copy on purpose: String returns a reference to Enc58str, and through a reference the last
  // check would compare the field with itself.
  const std::string text = a.String();
  EXPECT_EQ(text, "1HT7xU2Ngenf7D4yocz2SAcnNLW7rK8d4E");
  EXPECT_EQ(a.Enc58str, text);
  ASSERT_TRUE(a.Checksum.has_value());
  const Bytes payload =
      std::string(1, '\0') + std::string(reinterpret_cast<const char*>(a.Hash160.data()), 20);
  EXPECT_EQ(*a.Checksum, Sha2Sum(payload).substr(0, 4));
  // Replaces the hash but leaves Enc58str alone, so a recomputed text would differ.
  a.SetBytes(std::string(20, 'x'));
  EXPECT_EQ(a.String(), text);  // kept, not recomputed
}

TEST(Address, StringUsesAChecksumSetBeforehand) {
  // The cases are an exact checksum, one cut from six bytes to four, one filled up with zeros, and
  // an empty one. The empty one still counts as set, so String writes four zero bytes instead of
  // computing a sum.
  struct Case {
    Bytes checksum;
    Bytes tail;  // the 4 bytes written after Hash160
  } cases[] = {
      {"\x01\x02\x03\x04", "\x01\x02\x03\x04"},
      {"\x01\x02\x03\x04\x05\x06", "\x01\x02\x03\x04"},
      {"\xaa", std::string("\xaa\0\0\0", 4)},
      {"", std::string(4, '\0')},
  };
  for (const auto& c : cases) {
    Address a = HashToAddress(0, "abc");
    a.Checksum = c.checksum;
    const Bytes raw = std::string(1, '\0') +
                      std::string(reinterpret_cast<const char*>(a.Hash160.data()), 20) + c.tail;
    EXPECT_EQ(a.String(), Base58Encode(raw)) << ToHex(c.checksum);
    // The preset value itself stays as it was: six bytes remain six, though only four were
    // encoded.
    EXPECT_EQ(a.Checksum, c.checksum);
  }
}

TEST(Address, SetBytesCopiesAtMostTwenty) {
  Address a = HashToAddress(3, "k");
  const auto before = a.Hash160;
  a.SetBytes("\x11\x22");
  EXPECT_EQ(a.Hash160[0], 0x11);
  EXPECT_EQ(a.Hash160[1], 0x22);
  EXPECT_TRUE(std::equal(before.begin() + 2, before.end(), a.Hash160.begin() + 2));
  // Five bytes more than Hash160 holds; the fields checked below must not be touched by the
  // excess.
  a.SetBytes(std::string(25, '\x7f'));
  EXPECT_EQ(a.Hash160,
            (std::array<uint8_t, 20>{0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f,
                                     0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f, 0x7f}));
  EXPECT_EQ(a.Version, 3);
  EXPECT_EQ(a.Pubkey, "k");
  EXPECT_FALSE(a.Checksum.has_value());
}

TEST(Address, StartUpMadeTheCachesAndErrors) {
  const internal::Caches& c = internal::GetCaches();
  for (const auto* cache : {c.multisignCache.get(), c.pubkeyCache.get(), c.addressCache.get(),
                            c.checkAddressCache.get(), c.multiCheckAddressCache.get()}) {
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->Capacity(), 10240u);
  }
  EXPECT_EQ(ErrCheckVersion().message(), "check version error");
  EXPECT_EQ(ErrCheckChecksum().message(), "Address Checksum error");
  EXPECT_EQ(ErrAddressChecksum().message(), "address checksum error");
  EXPECT_EQ(ErrCheckVersion(), ErrCheckVersion());
  // These two texts differ only in letter case, and the errors must still compare unequal.
  EXPECT_FALSE(ErrCheckChecksum() == ErrAddressChecksum());
}

TEST(Address, PubKeyToAddrServesAndRefillsTheCache) {
  internal::TextCache& cache = *internal::GetCaches().pubkeyCache;
  const Bytes key = "pubkey-cache-test";
  const std::string text = PubKeyToAddr(key);
  EXPECT_EQ(text, HashToAddress(0, key).String());
  EXPECT_TRUE(cache.Contains(key));

  // The text comes from the cache when it holds the key.
  const Bytes planted = "planted-key";
  // Hashing could not produce this text, so getting it back proves that the cache was read.
  cache.Add(planted, "planted-text");
  EXPECT_EQ(PubKeyToAddr(planted), "planted-text");

  // 10240 other keys push the untouched key out; it is then computed afresh.
  PubKeyToAddr(key);  // most recently used again
  // With the key itself these make 10240 entries, exactly the capacity, so nothing has pushed the
  // key out yet, but it is now the oldest.
  for (int i = 0; i < 10239; ++i) PubKeyToAddr("other-" + std::to_string(i));
  // Contains does not refresh the entry. A Get here would make the key the newest, and the next
  // insertion would evict another one.
  EXPECT_TRUE(cache.Contains(key));
  PubKeyToAddr("other-last");
  EXPECT_FALSE(cache.Contains(key));
  EXPECT_EQ(PubKeyToAddr(key), text);
  EXPECT_TRUE(cache.Contains(key));
}

TEST(Address, PubKeyToAddrFromManyThreads) {
  std::vector<std::string> want;
  // Computed without the cache, so the threads' results are compared with independent values.
  for (int i = 0; i < 64; ++i) want.push_back(HashToAddress(0, "mt-" + std::to_string(i)).String());
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&want, t] {
      for (int n = 0; n < 500; ++n) {
        // 5 and 64 share no factor, so 64 steps visit all 64 keys; thread 0 goes 0, 5, 10 and
        // thread 1 goes 1, 6, 11. In 500 steps each thread passes over the set more than seven
        // times, mixing misses with hits.
        const int i = (n * 5 + t) % 64;
        EXPECT_EQ(PubKeyToAddr("mt-" + std::to_string(i)), want[i]);
      }
    });
  }
  // The threads hold a reference to want, so they must end before it goes out of scope.
  for (auto& th : threads) th.join();
}

}  // namespace
}  // namespace corvane::address
