/*
 * Exercises the chain through its public methods: repeatable generation, range errors, a sent
 * transaction's way from pool to block, refusals, and senders racing the block maker. Each test
 * builds its own Chain, so no blocks or pool are shared between tests. Transfer makes the sent
 * transactions; calling it again with equal arguments must give the same hash, since the last test
 * looks up its threads' transactions that way.
 */
#include "tools/chain-node/chain.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/types/block.h"
#include "corvane/types/errors.h"
#include "corvane/types/transaction.h"

namespace corvane::chainnode {
namespace {

types::Transaction Transfer(int64_t nonce, int key = 0) {
  types::Transaction tx;
  tx.set_execer("coins");
  tx.set_payload("sent");
  tx.set_nonce(nonce);
  tx.set_fee(1'000'000);
  types::Sign(&tx, secp256k1::kType, *GeneratorKey(key));
  return tx;
}

TEST(Chain, GeneratesTheSameSignedLinkedBlocksEachTime) {
  // The braces fill ChainOptions: 3 generated blocks of 4 transactions, so with height 0 there are
  // 4 items.
  Chain a({3, 4});
  Chain b({3, 4});
  auto blocks = a.Blocks(0, 3);
  ASSERT_TRUE(blocks) << blocks.error().message();
  ASSERT_EQ(blocks->items_size(), 4);
  // Comparing the encodings covers the signatures too, so signing has to be deterministic as well
  // as the keys and times.
  EXPECT_EQ(blocks->SerializeAsString(), b.Blocks(0, 3)->SerializeAsString());
  for (int h = 1; h <= 3; ++h) {
    const types::BlockDetail& d = blocks->items(h);
    EXPECT_EQ(d.block().height(), h);
    EXPECT_EQ(d.block().parenthash(), types::Hash(blocks->items(h - 1).block()));
    EXPECT_EQ(d.block().txs_size(), 4);
    EXPECT_EQ(d.receipts_size(), 4);
    EXPECT_TRUE(types::CheckSign(d.block()));
  }
  EXPECT_EQ(a.LastHeader().hash(), types::Hash(blocks->items(3).block()));
}

TEST(Chain, BlocksAnswersTheCatalogueErrors) {
  Chain chain({2, 1});
  struct Case {
    int64_t start, end;
    const Error& want;
  };
  // The chain has heights 0..2: end 3 is the first beyond it, while {2, 1} is within it and fails
  // for its order alone.
  const Case cases[] = {
      {2, 1, types::ErrStartBigThanEnd()},
      {0, 3, types::ErrHeightNotExist()},
      {-1, 1, types::ErrInvalidParam()},
  };
  for (const Case& c : cases) {
    auto got = chain.Blocks(c.start, c.end);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.want) << got.error().message();
  }
}

TEST(Chain, SentTransactionsWaitInThePoolForTheNextBlock) {
  Chain chain({1, 1});
  const types::Transaction tx = Transfer(7);
  auto hash = chain.Add(tx);
  ASSERT_TRUE(hash) << hash.error().message();
  EXPECT_EQ(*hash, types::Hash(tx));
  // Query looks in blocks only, so a pooled transaction is not found yet.
  EXPECT_EQ(chain.Query(*hash).error(), types::ErrTxNotExist());
  EXPECT_EQ(chain.Add(tx).error(), types::ErrTxExist());

  ASSERT_TRUE(chain.MakeBlock());
  EXPECT_FALSE(chain.MakeBlock()) << "an empty pool makes no block";
  EXPECT_EQ(chain.Height(), 2);
  auto detail = chain.Query(*hash);
  ASSERT_TRUE(detail) << detail.error().message();
  EXPECT_EQ(detail->height(), 2);
  EXPECT_EQ(detail->index(), 0);
  EXPECT_EQ(detail->tx().SerializeAsString(), tx.SerializeAsString());
  EXPECT_EQ(detail->receipt().ty(), 2);
  // MakeBlock has emptied the pool, so this refusal comes from the block index.
  EXPECT_EQ(chain.Add(tx).error(), types::ErrTxExist()) << "a packed transaction is no new one";
}

TEST(Chain, RefusesWhatTheNextBlockCouldNotTake) {
  Chain chain({3, 0});
  types::Transaction unsigned_tx = Transfer(1);
  unsigned_tx.clear_signature();
  types::Transaction cheap = Transfer(2);
  cheap.set_fee(1);
  // Signed again after the fee change, so that Add gets past the signature check and reaches the
  // fee check.
  types::Sign(&cheap, secp256k1::kType, *GeneratorKey(1));
  types::Transaction tampered = Transfer(3);
  tampered.set_nonce(4);
  types::Transaction expired = Transfer(5);
  // The next block is height 4, so an expiry at height 1 has passed.
  expired.set_expire(1);
  types::Sign(&expired, secp256k1::kType, *GeneratorKey(0));
  EXPECT_EQ(chain.Add(unsigned_tx).error(), types::ErrSign());
  EXPECT_EQ(chain.Add(cheap).error(), types::ErrTxFeeTooLow());
  EXPECT_EQ(chain.Add(tampered).error(), types::ErrSign());
  EXPECT_EQ(chain.Add(expired).error(), types::ErrTxExpire());
  EXPECT_EQ(chain.PoolSize(), 0u);
}

TEST(Chain, SendersAndTheBlockMakerRunAtOnce) {
  Chain chain({0, 0});
  constexpr int kSenders = 4;
  constexpr int kEach = 25;
  std::atomic<bool> done{false};
  std::thread maker([&] {
    while (!done.load()) chain.MakeBlock();
  });
  std::vector<std::thread> senders;
  // Sender s signs with key s and uses nonces s * 1000 to s * 1000 + 24, so the 100 transactions
  // are distinct and none is refused as a duplicate.
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(chain.Add(Transfer(s * 1000 + i, s)));
    });
  }
  for (auto& t : senders) t.join();
  // The maker may stop with transactions still pooled; the MakeBlock after its join packs them.
  done = true;
  maker.join();
  chain.MakeBlock();
  int64_t packed = 0;
  // A block is made only from a non-empty pool, so there are at most 101 blocks and one call can
  // fetch them.
  auto all = chain.Blocks(0, chain.Height());
  ASSERT_TRUE(all);
  for (const auto& d : all->items()) packed += d.block().txs_size();
  EXPECT_EQ(packed, kSenders * kEach);
  for (int s = 0; s < kSenders; ++s) {
    EXPECT_TRUE(chain.Query(types::Hash(Transfer(s * 1000 + kEach - 1, s))));
  }
}

}  // namespace
}  // namespace corvane::chainnode
