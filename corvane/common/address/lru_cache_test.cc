/*
 * Exercises the string-keyed LruCache<int> by filling small caches and checking which key has gone
 * after one more Add. Recency is thus observed indirectly, with Contains as the probe because it
 * leaves the order alone, while Get changes it. The last test shares one larger cache among
 * threads.
 */
#include "corvane/common/address/lru_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvane::address {
namespace {

std::unique_ptr<LruCache<int>> Make(size_t size) {
  auto c = LruCache<int>::New(size);
  EXPECT_TRUE(c);
  return std::move(*c);
}

TEST(LruCache, ZeroSizeIsAnError) {
  auto c = LruCache<int>::New(0);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().message(), "must provide a positive size");
}

TEST(LruCache, FullCacheEvictsLeastRecentlyUsed) {
  auto c = Make(3);
  EXPECT_FALSE(c->Add("a", 1));
  EXPECT_FALSE(c->Add("b", 2));
  EXPECT_FALSE(c->Add("c", 3));
  EXPECT_TRUE(c->Add("d", 4));  // a was least recently used
  EXPECT_FALSE(c->Contains("a"));
  EXPECT_EQ(c->Len(), 3u);
  EXPECT_EQ(c->Get("b"), 2);
  EXPECT_EQ(c->Get("c"), 3);
  EXPECT_EQ(c->Get("d"), 4);
}

TEST(LruCache, LookupRefreshesButContainsDoesNot) {
  auto c = Make(2);
  c->Add("a", 1);
  c->Add("b", 2);
  EXPECT_EQ(c->Get("a"), 1);      // now b is the oldest
  EXPECT_TRUE(c->Contains("b"));  // and stays the oldest
  c->Add("c", 3);
  EXPECT_FALSE(c->Contains("b"));
  EXPECT_TRUE(c->Contains("a"));
  EXPECT_EQ(c->Get("b"), std::nullopt);  // a miss changes nothing
  // Although Contains("a") has just run, a is still older than c, so adding d drops a. Had that
  // probe refreshed a, c would have gone instead.
  c->Add("d", 4);
  EXPECT_FALSE(c->Contains("a"));
  EXPECT_TRUE(c->Contains("c"));
}

TEST(LruCache, AddingAHeldKeyReplacesAndRefreshes) {
  auto c = Make(2);
  c->Add("a", 1);
  c->Add("b", 2);
  EXPECT_FALSE(c->Add("a", 10));
  EXPECT_EQ(c->Len(), 2u);
  c->Add("c", 3);  // evicts b, not the re-added a
  EXPECT_EQ(c->Get("a"), 10);
  EXPECT_FALSE(c->Contains("b"));
}

TEST(LruCache, KeysAreBytes) {
  auto c = Make(4);
  // The explicit length 2 keeps the leading zero byte. Built from the bare literal, the key would
  // stop at that byte and collide with the empty key added next.
  c->Add(std::string("\0a", 2), 1);
  c->Add("", 2);
  EXPECT_EQ(c->Get(std::string("\0a", 2)), 1);
  EXPECT_EQ(c->Get("a"), std::nullopt);
  EXPECT_EQ(c->Get(""), 2);
}

TEST(LruCache, ConcurrentUseKeepsTheBound) {
  auto c = Make(64);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&c, t] {
      for (int i = 0; i < 2000; ++i) {
        // Since 7 and 200 share no factor, 200 steps take a thread through all 200 keys, far more
        // than the 64 places.
        const std::string key = std::to_string((i * 7 + t) % 200);
        if (auto v = c->Get(key)) {
          EXPECT_EQ(*v, std::stoi(key));
        } else {
          c->Add(key, std::stoi(key));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(c->Len(), 64u);
}

}  // namespace
}  // namespace corvane::address
