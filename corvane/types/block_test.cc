#include "corvane/types/block.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <new>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corvane/common/log/internal/capture.h"
#include "corvane/system/crypto/ed25519/ed25519.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"
#include "corvane/types/errors.h"
#include "corvane/types/executor.h"
#include "corvane/types/fork.h"
#include "corvane/types/internal/sign_check.h"
#include "corvane/types/testing/chain_state.h"
#include "corvane/types/testing/signed_txs.h"
#include "corvane/types/testing/test_executor.h"
#include "corvane/types/transaction.h"
#include "testing/no_new_threads.h"

namespace types {
namespace {

using corvane::Bytes;
using corvane::log::internal::CaptureRoot;
using testing::LinkedGroup;
using testing::NewKey;
using testing::SignedTx;

constexpr int32_t kSchemes[] = {corvane::secp256k1::kType, corvane::ed25519::kType,
                                corvane::sm2::kType};

// "counted": an executor type that counts the signature checks of its
// transactions (each asks it for the scheme name, and is told to use the
// registry's).
class CountingType : public testing::TestExecutorType {
 public:
  CountingType() : TestExecutorType("counted") {}
  [[nodiscard]] corvane::Result<std::string> GetCryptoDriver(int32_t ty) const override {
    checks.fetch_add(1, std::memory_order_relaxed);
    return TestExecutorType::GetCryptoDriver(ty);
  }
  mutable std::atomic<int> checks{0};
};
CountingType* counting = nullptr;

// "throws": an executor type whose own code throws when asked for the
// scheme of a signature: by signature type, an allocation failure, an
// exception of its own, or a value that is no exception class at all.
class ThrowingType : public testing::TestExecutorType {
 public:
  ThrowingType() : TestExecutorType("throws") {}
  [[nodiscard]] corvane::Result<std::string> GetCryptoDriver(int32_t ty) const override {
    if (ty == corvane::secp256k1::kType) throw std::bad_alloc();
    if (ty == corvane::ed25519::kType) throw std::runtime_error("executor type failed");
    throw ty;
  }
};

class RegisterTypes : public ::testing::Environment {
 public:
  void SetUp() override {
    auto t = std::make_unique<CountingType>();
    counting = t.get();
    RegisterExecutorType("counted", std::move(t));
    RegisterExecutorType("throws", std::make_unique<ThrowingType>());
  }
};
[[maybe_unused]] ::testing::Environment* const env =
    ::testing::AddGlobalTestEnvironment(new RegisterTypes);

const corvane::crypto::PrivKey& Key(int scheme) {
  static const auto* keys = new std::vector<corvane::crypto::PrivKeyPtr>{
      NewKey(kSchemes[0]), NewKey(kSchemes[1]), NewKey(kSchemes[2])};
  return *(*keys)[static_cast<size_t>(scheme)];
}

// A block of `n` signed transactions of executor `execer`, schemes in turn.
Block SignedBlock(int n, const std::string& execer = "counted") {
  Block b;
  b.set_height(10);
  for (int i = 0; i < n; ++i) {
    *b.add_txs() = SignedTx(Key(i % 3), kSchemes[i % 3], execer, "payload " + std::to_string(i));
  }
  return b;
}

void Spoil(Transaction* tx) {
  std::string* s = tx->mutable_signature()->mutable_signature();
  (*s)[s->size() / 2] ^= 0x20;
}

void SignBlock(Block* b, int scheme) {
  b->clear_signature();
  auto sig = Key(scheme).Sign(Hash(*b));
  b->mutable_signature()->set_ty(kSchemes[scheme]);
  b->mutable_signature()->set_pubkey(Key(scheme).PubKey()->Bytes());
  b->mutable_signature()->set_signature(sig->Bytes());
}

Block HeaderFields() {
  Block b;
  b.set_version(2);
  b.set_parenthash("p");
  b.set_txhash("t");
  b.set_statehash("s");
  b.set_height(7);
  b.set_blocktime(1700000000);
  b.set_difficulty(5);
  b.add_txs()->set_execer("coins");
  return b;
}

TEST(BlockHash, KnownAnswers) {
  Block b;
  b.set_height(1);
  // Header{height: 1} encodes as 28 01.
  EXPECT_EQ(corvane::ToHex(HashOld(b)),
            "0xffdbea2a5a9959ea5f9809139a0178c725fa9474a88f1cfe10f702bdb35c3cc0");
  b.set_version(2);
  b.set_statehash("s");
  b.set_difficulty(5);
  for (int i = 0; i < 3; ++i) b.add_txs();
  EXPECT_EQ(corvane::ToHex(HashOld(b)),
            "0xb34be991c70328a340ce0f5cdfd766a977333321c770d36e8024cecfaf97571e");
  EXPECT_EQ(corvane::ToHex(HashNew(b)),
            "0xe80a5793cff4516c66eeb1aa5b79010e03c6f7c151dad6fb3b5388a1cd19a472");
}

TEST(BlockHash, FieldsOfEachVersion) {
  const Block base = HeaderFields();
  const struct {
    const char* name;
    void (*change)(Block*);
    bool old_same;
    bool new_same;
  } cases[] = {
      {"stateHash", [](Block* b) { b->set_statehash("s2"); }, true, false},
      {"difficulty", [](Block* b) { b->set_difficulty(6); }, true, false},
      {"one more transaction", [](Block* b) { b->add_txs(); }, true, false},
      {"a transaction changed", [](Block* b) { b->mutable_txs(0)->set_fee(1); }, true, true},
      {"signature", [](Block* b) { b->mutable_signature()->set_ty(1); }, true, true},
      {"mainHash", [](Block* b) { b->set_mainhash("m"); }, true, true},
      {"mainHeight", [](Block* b) { b->set_mainheight(99); }, true, true},
      {"version", [](Block* b) { b->set_version(3); }, false, false},
      {"parentHash", [](Block* b) { b->set_parenthash("q"); }, false, false},
      {"txHash", [](Block* b) { b->set_txhash("u"); }, false, false},
      {"blockTime", [](Block* b) { b->set_blocktime(1); }, false, false},
      {"height", [](Block* b) { b->set_height(8); }, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Block b = base;
    c.change(&b);
    EXPECT_EQ(HashOld(b) == HashOld(base), c.old_same);
    EXPECT_EQ(HashNew(b) == HashNew(base), c.new_same);
  }
  EXPECT_NE(HashOld(base), HashNew(base));
}

TEST(BlockHash, ForkChoosesTheVersion) {
  Block b = HeaderFields();
  for (int64_t h : {int64_t{0}, int64_t{209186}, MaxHeight - 1}) {
    b.set_height(h);
    CaptureRoot quiet;  // a missing title is logged
    EXPECT_EQ(Hash(b), HashOld(b)) << h;
  }
  b.set_height(-1);
  EXPECT_EQ(Hash(b), HashNew(b));
  b.set_height(100);
  EXPECT_EQ(HashByForkHeight(b, 101), HashOld(b));
  EXPECT_EQ(HashByForkHeight(b, 100), HashNew(b));
  testing::AllForksFromZero forks;
  EXPECT_EQ(Hash(b), HashNew(b));
}

TEST(BlockHeader, DerivedFromTheBlock) {
  Block b = HeaderFields();
  b.set_mainhash("m");
  SignBlock(&b, 0);
  CaptureRoot quiet;
  const Header h = GetHeader(b);
  EXPECT_FALSE(h.has_signature());
  EXPECT_EQ(h.hash(), Hash(b));
  EXPECT_EQ(h.version(), 2);
  EXPECT_EQ(h.parenthash(), "p");
  EXPECT_EQ(h.txhash(), "t");
  EXPECT_EQ(h.statehash(), "s");
  EXPECT_EQ(h.height(), 7);
  EXPECT_EQ(h.blocktime(), 1700000000);
  EXPECT_EQ(h.difficulty(), 5u);
  EXPECT_EQ(h.txcount(), 1);
  EXPECT_EQ(Size(b), static_cast<int64_t>(b.SerializeAsString().size()));
  BlockDetail d;
  *d.mutable_block() = b;
  d.add_receipts()->set_ty(2);
  EXPECT_EQ(Size(d), static_cast<int64_t>(d.SerializeAsString().size()));
}

TEST(BlockCheckSign, ProducerSignatureThenEveryTransaction) {
  CaptureRoot quiet;
  EXPECT_TRUE(CheckSign(Block()));
  Block b = SignedBlock(6);
  counting->checks = 0;
  EXPECT_TRUE(CheckSign(b));
  EXPECT_EQ(counting->checks, 6);  // each transaction once
  for (int scheme = 0; scheme < 3; ++scheme) {
    SCOPED_TRACE(scheme);
    SignBlock(&b, scheme);
    EXPECT_TRUE(CheckSign(b));
    // A bad producer signature: false, and no transaction is verified.
    Block bad = b;
    (*bad.mutable_signature()->mutable_signature())[3] ^= 1;
    counting->checks = 0;
    EXPECT_FALSE(CheckSign(bad));
    EXPECT_EQ(counting->checks, 0);
    // The producer's signature is checked over the block hash, which a
    // changed transaction does not touch, so the transaction check finds it.
    bad = b;
    bad.mutable_txs(4)->set_payload("changed");
    EXPECT_FALSE(CheckSign(bad));
  }
  // A block's scheme comes from the registry only: the executor name of the
  // block's signature check is empty.
  b.mutable_signature()->set_ty(42);
  EXPECT_FALSE(CheckSign(b));
}

TEST(BlockCheckSign, ABadTransactionAnywhere) {
  const Block good = SignedBlock(7);
  for (int workers : {0, 1, 2, 3, 7, 64}) {
    SCOPED_TRACE(workers);
    EXPECT_TRUE(internal::CheckTxsSign(good.txs(), workers));
    for (int bad = 0; bad < good.txs_size(); ++bad) {
      Block b = good;
      Spoil(b.mutable_txs(bad));
      EXPECT_FALSE(internal::CheckTxsSign(b.txs(), workers)) << "bad at " << bad;
    }
  }
  EXPECT_GE(internal::LogicalProcessors(), 1);
}

// A transaction check that throws, on a worker or on the calling thread, is
// a transaction that does not verify: the call answers false and every
// thread it started has ended.
TEST(BlockCheckSign, ACheckThatThrowsIsAFailure) {
  const Block good = SignedBlock(9);
  for (int scheme = 0; scheme < 3; ++scheme) {
    for (int at : {0, 4, 8}) {
      for (int workers : {1, 4}) {
        SCOPED_TRACE(::testing::Message()
                     << "scheme " << scheme << " at " << at << " workers " << workers);
        Block b = good;
        *b.mutable_txs(at) = SignedTx(Key(scheme), kSchemes[scheme], "throws", "payload");
        EXPECT_FALSE(internal::CheckTxsSign(b.txs(), workers));
      }
    }
  }
  Block b = good;
  *b.mutable_txs(5) = SignedTx(Key(1), kSchemes[1], "throws", "payload");
  EXPECT_FALSE(CheckSign(b));
  EXPECT_TRUE(CheckSign(good));
}

// Without new threads the calling thread checks the whole block itself.
TEST(BlockCheckSign, ThreadsThatCannotStartLeaveTheWorkToTheCaller) {
  Block bad = SignedBlock(12);
  Spoil(bad.mutable_txs(11));
  corvane::testing::NoNewThreads no_threads;
  counting->checks = 0;
  EXPECT_TRUE(internal::CheckTxsSign(SignedBlock(12).txs(), 4));
  EXPECT_EQ(counting->checks, 12);
  EXPECT_FALSE(internal::CheckTxsSign(bad.txs(), 4));
}

// A carrier whose header holds more members than its groupCount (or fewer)
// is refused before its members are verified: only its own signature is
// checked, and that one covers the first member's header, not this one.
TEST(BlockCheckSign, ACarriedGroupOfTheWrongSizeIsRefusedUnverified) {
  for (int members : {3, 30}) {
    SCOPED_TRACE(members);
    Transactions g;
    for (int i = 0; i < members; ++i) {
      Transaction* m = g.add_txs();
      m->set_execer("counted");
      m->set_payload("member " + std::to_string(i));
      m->set_groupcount(2);
    }
    RebuiltGroup(&g);
    for (int i = 0; i < members; ++i) ASSERT_TRUE(SignN(&g, i, kSchemes[0], Key(0)));
    EXPECT_TRUE(CheckSign(g));  // every member's signature is good
    const Transaction carrier = *Tx(g);
    Block b;
    *b.add_txs() = carrier;
    counting->checks = 0;
    EXPECT_FALSE(CheckSign(b));
    EXPECT_LE(counting->checks, 1);
    const corvane::Status st = Check(carrier, 0, 0, 0);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), ErrTxGroupCount());
  }
}

TEST(BlockCheckSign, TheFirstFailureEndsTheCheck) {
  Block b = SignedBlock(400);
  Spoil(b.mutable_txs(0));
  counting->checks = 0;
  EXPECT_FALSE(internal::CheckTxsSign(b.txs(), 2));
  EXPECT_LT(counting->checks, 100);
}

int ThreadsOfTheProcess() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line)) {
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  }
  return -1;
}

// The thread count once it has settled back to `want`, or what it still is
// after two seconds. A joined thread has finished its work, but the kernel
// may count it for a moment longer, until its exit is complete.
int ThreadsSettledTo(int want) {
  int now = ThreadsOfTheProcess();
  for (int i = 0; i < 200 && now != want; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    now = ThreadsOfTheProcess();
  }
  return now;
}

TEST(BlockCheckSign, NoThreadOutlivesTheCheck) {
  Block b = SignedBlock(300);
  const int before = ThreadsOfTheProcess();
  ASSERT_GT(before, 0);
  Spoil(b.mutable_txs(1));
  EXPECT_FALSE(internal::CheckTxsSign(b.txs(), 16));
  EXPECT_EQ(ThreadsSettledTo(before), before);
  Spoil(b.mutable_txs(1));  // good again
  EXPECT_TRUE(internal::CheckTxsSign(b.txs(), 16));
  EXPECT_EQ(ThreadsSettledTo(before), before);
}

// Many blocks of mixed schemes, some with a producer signature, each with
// one bad transaction at a random place or none, checked over and over by
// many threads at once.
TEST(BlockCheckSign, StressManyBlocksInParallel) {
  constexpr int kBlocks = 12;
  constexpr int kTxs = 60;
  constexpr int kThreads = 6;
  constexpr int kRounds = 3;
  std::mt19937 rng(20261220);
  std::vector<Block> blocks;
  std::vector<bool> want;
  const Block base = SignedBlock(kTxs, "coins");
  for (int i = 0; i < kBlocks; ++i) {
    Block b = base;
    b.set_height(i);
    if (i % 3 == 0) SignBlock(&b, i % 2);
    const bool bad = i % 4 != 1;
    if (bad) Spoil(b.mutable_txs(static_cast<int>(rng() % kTxs)));
    blocks.push_back(std::move(b));
    want.push_back(!bad);
  }
  CaptureRoot quiet;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kBlocks; ++i) {
          const int k = (i + t * 5) % kBlocks;
          if (CheckSign(blocks[static_cast<size_t>(k)]) != want[static_cast<size_t>(k)]) ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

// ---- FilterParaTxsByTitle ------------------------------------------------

Transaction Named(const std::string& execer, int nonce = 0) {
  Transaction tx;
  tx.set_execer(execer);
  tx.set_nonce(nonce);
  return tx;
}

BlockDetail Detail(const std::vector<Transaction>& txs, int receipts = -1) {
  BlockDetail d;
  d.mutable_block()->set_height(3);
  for (const auto& tx : txs) *d.mutable_block()->add_txs() = tx;
  if (receipts < 0) receipts = static_cast<int>(txs.size());
  for (int i = 0; i < receipts; ++i) d.add_receipts()->set_ty(100 + i);
  return d;
}

std::vector<uint32_t> Indexes(const ParaTxDetail& p) {
  std::vector<uint32_t> out;
  for (const auto& d : p.txdetails()) out.push_back(d.index());
  return out;
}

using Indices = std::vector<uint32_t>;

TEST(FilterParaTxs, SelectsTheTitlesTransactions) {
  CaptureRoot quiet;
  const BlockDetail d =
      Detail({Named("coins"), Named("user.p.alpha.token"), Named("user.p.beta.token")});
  const ParaTxDetail p = FilterParaTxsByTitle(d, "user.p.alpha.");
  ASSERT_EQ(Indexes(p), Indices{1});
  const TxDetail& t = p.txdetails(0);
  EXPECT_EQ(t.tx().execer(), "user.p.alpha.token");
  EXPECT_EQ(t.receipt().ty(), 101);
  EXPECT_EQ(t.proofs_size(), 0);
  EXPECT_EQ(p.type(), 0);
  EXPECT_EQ(p.header().SerializeAsString(), GetHeader(d.block()).SerializeAsString());
  // The title is a prefix: "user.p.al" takes alpha's too; the empty one every
  // parallel-chain transaction.
  EXPECT_EQ(Indexes(FilterParaTxsByTitle(d, "user.p.al")), Indices{1});
  EXPECT_EQ(Indexes(FilterParaTxsByTitle(d, "")), (Indices{1, 2}));
  EXPECT_EQ(FilterParaTxsByTitle(BlockDetail(), "user.p.alpha.").txdetails_size(), 0);
}

TEST(FilterParaTxs, BringsInTheWholeGroupOnce) {
  CaptureRoot quiet;
  // A group at 4..6 whose third member alone is alpha's.
  Transactions g =
      LinkedGroup({Named("coins", 1), Named("user.p.beta.x"), Named("user.p.alpha.x")});
  std::vector<Transaction> txs = {Named("coins"), Named("user.p.alpha.a"), Named("coins"),
                                  Named("coins", 2)};
  for (const auto& tx : g.txs()) txs.push_back(tx);
  txs.push_back(Named("user.p.alpha.b"));
  EXPECT_EQ(Indexes(FilterParaTxsByTitle(Detail(txs), "user.p.alpha.")), (Indices{1, 4, 5, 6, 7}));
  // Every member alpha's: the first one brings in the rest.
  Transactions all =
      LinkedGroup({Named("user.p.alpha.x", 1), Named("user.p.alpha.y"), Named("user.p.alpha.z")});
  txs = {Named("coins")};
  for (const auto& tx : all.txs()) txs.push_back(tx);
  const ParaTxDetail p = FilterParaTxsByTitle(Detail(txs), "user.p.alpha.");
  EXPECT_EQ(Indexes(p), (Indices{1, 2, 3}));
  EXPECT_EQ(p.txdetails(2).receipt().ty(), 103);
}

// Groups whose links lead nowhere, backwards or past the end: the walk
// always moves on, each position is taken once, and the selected member is
// always among them.
TEST(FilterParaTxs, MalformedGroupsEnd) {
  CaptureRoot quiet;
  auto member = [](int32_t count, const std::string& header, int nonce = 0) {
    Transaction tx = Named("user.p.alpha.m", nonce);
    tx.set_groupcount(count);
    tx.set_header(header);
    return tx;
  };
  std::vector<Transaction> txs;
  for (int i = 0; i < 6; ++i) txs.push_back(Named("coins", i));
  // No header matches: the group starts at 0.
  txs.push_back(member(2, "nothing"));
  EXPECT_EQ(Indexes(FilterParaTxsByTitle(Detail(txs), "user.p.alpha.")), (Indices{0, 1, 6}));
  // A header far back with a small count.
  txs.back() = member(2, Hash(txs[2]));
  EXPECT_EQ(Indexes(FilterParaTxsByTitle(Detail(txs), "user.p.alpha.")), (Indices{2, 3, 6}));
  // Two members pointing at the same start, the second already covered.
  txs.back() = member(3, Hash(txs[4]), 1);
  txs.push_back(member(3, Hash(txs[4]), 2));
  EXPECT_EQ(Indexes(FilterParaTxsByTitle(Detail(txs), "user.p.alpha.")), (Indices{4, 5, 6, 7}));
  // A count past the end, and fewer receipts than transactions.
  txs.push_back(member(INT32_MAX, Hash(txs[7])));
  const ParaTxDetail p = FilterParaTxsByTitle(Detail(txs, 7), "user.p.alpha.");
  EXPECT_EQ(Indexes(p), (Indices{4, 5, 6, 7, 8}));
  EXPECT_TRUE(p.txdetails(2).has_receipt());
  EXPECT_FALSE(p.txdetails(3).has_receipt());
  EXPECT_FALSE(p.txdetails(4).has_receipt());
  // A negative count reads as a lone transaction.
  txs = {member(-5, "x")};
  EXPECT_EQ(Indexes(FilterParaTxsByTitle(Detail(txs, 0), "user.p.alpha.")), Indices{0});
}

TEST(FilterParaTxs, ManyMembersWithoutAStartStayLinear) {
  CaptureRoot quiet;
  constexpr int kTxs = 20000;
  BlockDetail d;
  for (int i = 0; i < kTxs; ++i) {
    Transaction* tx = d.mutable_block()->add_txs();
    tx->set_execer("user.p.alpha.m");
    tx->set_nonce(i);
    tx->set_groupcount(2);
    tx->set_header(i % 2 == 0 ? "nowhere" : Hash(d.block().txs(0)));
  }
  const ParaTxDetail p = FilterParaTxsByTitle(d, "user.p.alpha.");
  ASSERT_EQ(p.txdetails_size(), kTxs);
  for (int i = 0; i < kTxs; ++i) ASSERT_EQ(p.txdetails(i).index(), static_cast<uint32_t>(i));
}

}  // namespace
}  // namespace types
