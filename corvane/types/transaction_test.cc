/*
 * Checks how transactions are hashed, signed, priced, expired, shown as JSON and viewed through
 * their executor types. Expected values come from copy-based reference encodings, a fixture file
 * and tables that sit on both sides of each limit. Two executor types are registered once before
 * the tests run, and the signing and view tests look them up by execer name. Helpers build a
 * transaction with its fields filled or with an exact encoded size. Chain-wide switches and forks
 * are set through objects scoped to a test or a single case, since the results depend on that
 * shared state.
 */
#include "corvane/types/transaction.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "corvane/common/address/address.h"
#include "corvane/common/digest.h"
#include "corvane/system/crypto/ed25519/ed25519.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"
#include "corvane/types/config.h"
#include "corvane/types/errors.h"
#include "corvane/types/executor.h"
#include "corvane/types/testing/chain_state.h"
#include "corvane/types/testing/signed_txs.h"
#include "corvane/types/testing/test_executor.h"

namespace types {
namespace {

using corvane::Bytes;
using testing::NewKey;
using testing::SignedTx;
using testing::TestExecutorType;

constexpr int32_t kSecp = corvane::secp256k1::kType;
constexpr int32_t kEd = corvane::ed25519::kType;
constexpr int32_t kSm2 = corvane::sm2::kType;
constexpr int32_t kSchemes[] = {kSecp, kEd, kSm2};

// "token": the views of a registered type; "signx": a type that reads
// signature type 1 as Ed25519.
class RegisterTypes : public ::testing::Environment {
 public:
  // Runs once, before the first test. The returned strings differ from what the tests put in the
  // transactions, so an answer shows whether it came from the type or from the transaction's own
  // fields. Each type is filled before std::move, which leaves the local pointer null.
  void SetUp() override {
    auto token = std::make_unique<TestExecutorType>("token");
    token->action = "withdraw";
    token->amount = 7;
    Asset a;
    a.set_exec("token");
    a.set_symbol("ZEL");
    a.set_amount(7);
    token->assets = {a};
    token->real_to = "real-to";
    token->view_from_to = {"view-from", "view-to"};
    RegisterExecutorType("token", std::move(token));
    auto signx = std::make_unique<TestExecutorType>("signx");
    // Maps type 1 alone. A number missing here falls back to the system's own schemes, as the
    // lookup of 3 under "signx" shows.
    signx->crypto_drivers = {{1, "ed25519"}};
    RegisterExecutorType("signx", std::move(signx));
  }
};
// The initializer runs before main starts the tests, which is when an environment has to be added.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] ::testing::Environment* const env =
    ::testing::AddGlobalTestEnvironment(new RegisterTypes);

// The expected hash, digested from a separately built copy of the hashed bytes, so it does not
// depend on how Hash walks the fields.
Bytes ReferenceHash(const Transaction& tx) {
  return corvane::crypto::Sha256(testing::HashedBytesByCopy(tx));
}
using testing::SignedBytesByCopy;

// Field 15 (unknown to the schema), a varint.
const std::string kUnknownField = "\x78\x05";

Transaction WithUnknownField(const Transaction& tx) {
  Transaction out;
  // Protobuf accepts a field appended to an encoded message, and the parser keeps one it does not
  // know. The tag 0x78 is 15 x 8 + 0: field 15, wire type varint.
  EXPECT_TRUE(out.ParseFromString(tx.SerializeAsString() + kUnknownField));
  return out;
}

// Gives the fields non-default values, so that changing or clearing one alters the encoding. The
// signature holds a type and a public key but no signature bytes.
Transaction Filled() {
  Transaction tx;
  tx.set_execer("coins");
  tx.set_payload("pay");
  tx.mutable_signature()->set_ty(1);
  tx.mutable_signature()->set_pubkey("pk");
  tx.set_fee(100);
  tx.set_expire(500);
  tx.set_nonce(9);
  tx.set_to("1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH");
  tx.set_groupcount(2);
  tx.set_header(std::string(32, 'h'));
  tx.set_next(std::string(32, 'n'));
  return tx;
}

TEST(TxHash, CoversEveryFieldButSignatureHeaderAndUnknownOnes) {
  const Transaction base = Filled();
  const Bytes h = Hash(base);
  ASSERT_EQ(h.size(), 32u);
  const struct {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers.
    void (*change)(Transaction*);
    bool same;
  } cases[] = {
      {"signature", [](Transaction* t) { t->mutable_signature()->set_signature("x"); }, true},
      {"no signature", [](Transaction* t) { t->clear_signature(); }, true},
      {"header", [](Transaction* t) { t->set_header("other"); }, true},
      {"execer", [](Transaction* t) { t->set_execer("token"); }, false},
      {"payload", [](Transaction* t) { t->set_payload("pay2"); }, false},
      {"fee", [](Transaction* t) { t->set_fee(101); }, false},
      {"expire", [](Transaction* t) { t->set_expire(501); }, false},
      {"nonce", [](Transaction* t) { t->set_nonce(10); }, false},
      {"to", [](Transaction* t) { t->set_to("x"); }, false},
      {"groupCount", [](Transaction* t) { t->set_groupcount(3); }, false},
      {"next", [](Transaction* t) { t->set_next("m"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps a change from carrying over into the next one.
    Transaction t = base;
    c.change(&t);
    // Comparing with `same` tests both directions: a covered field must change the hash, and an
    // excluded one must not.
    EXPECT_EQ(Hash(t) == h, c.same);
  }
  // An unknown field is left out of the hash but signed.
  const Transaction extra = WithUnknownField(base);
  EXPECT_EQ(Hash(extra), h);
  EXPECT_NE(SignedBytes(extra), SignedBytes(base));
  EXPECT_EQ(SignedBytes(extra), SignedBytesByCopy(extra));
}

TEST(TxHash, MatchesTheRuntimeEncoding) {
  // Values of every width, negative numbers as ten-byte varints, long
  // fields digested where they lie.
  std::vector<Transaction> txs(1);  // the empty transaction
  txs.push_back(Filled());
  Transaction t;
  t.set_execer(std::string(200, 'e'));
  // Lengths are varints of seven bits a byte: 100000 needs a three-byte prefix, the 200-byte
  // execer two, and the 65-byte recipient one.
  t.set_payload(std::string(100000, '\x9c'));
  t.set_fee(-1);
  t.set_expire(INT64_MIN);
  t.set_nonce(INT64_MAX);
  t.set_to(std::string(65, 't'));
  // A negative int32 is sign-extended to 64 bits before encoding, so it takes ten bytes, like a
  // negative int64.
  t.set_groupcount(-1);
  t.set_next(std::string(64, 'n'));
  txs.push_back(t);
  t.set_groupcount(INT32_MIN);
  // 127 is the longest length that still fits a one-byte prefix.
  t.set_payload(std::string(127, 'p'));
  txs.push_back(t);
  txs.push_back(WithUnknownField(Filled()));
  for (size_t i = 0; i < txs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Hash(txs[i]), ReferenceHash(txs[i]));
    EXPECT_EQ(SignedBytes(txs[i]), SignedBytesByCopy(txs[i]));
    // HashSign digests the signed bytes, so unlike Hash it takes in the header and unknown fields.
    EXPECT_EQ(HashSign(txs[i]), corvane::crypto::Sha256(SignedBytesByCopy(txs[i])));
  }
}

TEST(TxSign, EachSchemeSignsAndVerifies) {
  for (int32_t ty : kSchemes) {
    SCOPED_TRACE(ty);
    auto key = NewKey(ty);
    Transaction tx = Filled();
    // Filled() comes with a signature of type 1. Clearing it makes `before` the exact encoding
    // that the signed bytes must equal later.
    tx.clear_signature();
    const Transaction before = tx;
    Sign(&tx, ty, *key);
    ASSERT_TRUE(tx.has_signature());
    EXPECT_EQ(tx.signature().ty(), ty);
    EXPECT_EQ(tx.signature().pubkey(), key->PubKey()->Bytes());
    EXPECT_EQ(SignedBytesByCopy(tx), before.SerializeAsString());  // nothing else changed
    EXPECT_TRUE(CheckSign(tx));
    EXPECT_EQ(From(tx), corvane::address::PubKeyToAddr(key->PubKey()->Bytes()));

    // Signing again replaces the signature rather than signing it.
    Sign(&tx, ty, *key);
    EXPECT_TRUE(CheckSign(tx));

    const struct {
      const char* name;
      void (*tamper)(Transaction*);
    } tampered[] = {
        {"payload", [](Transaction* t) { t->set_payload("other"); }},
        {"header", [](Transaction* t) { t->set_header("other"); }},
        {"signature byte",
         [](Transaction* t) {
           // Flips one bit in the middle byte. The length stays the same, so the check has to fail
           // on the value and not on the size.
           std::string* s = t->mutable_signature()->mutable_signature();
           (*s)[s->size() / 2] ^= 1;
         }},
        // The first byte goes: an Ed25519 signature shorter than 64 bytes is
        // padded with zeros at its end, so cutting a last byte of 0x00 would
        // leave the same signature.
        {"signature cut",
         [](Transaction* t) { t->mutable_signature()->mutable_signature()->erase(0, 1); }},
        {"no signature", [](Transaction* t) { t->clear_signature(); }},
        {"empty signature", [](Transaction* t) { t->mutable_signature()->Clear(); }},
        {"unknown scheme", [](Transaction* t) { t->mutable_signature()->set_ty(99); }},
        {"pubkey", [](Transaction* t) { t->mutable_signature()->set_pubkey("short"); }},
        {"unknown field", [](Transaction* t) { *t = WithUnknownField(*t); }},
    };
    for (const auto& c : tampered) {
      SCOPED_TRACE(c.name);
      Transaction t = tx;
      c.tamper(&t);
      EXPECT_FALSE(CheckSign(t));
    }
    // Another scheme's number over the same bytes fails.
    Transaction other = tx;
    // Picks a registered scheme that is not the signing one: secp256k1 becomes sm2, and both
    // others become secp256k1.
    other.mutable_signature()->set_ty(ty == kSecp ? kSm2 : kSecp);
    EXPECT_FALSE(CheckSign(other));
  }
}

TEST(TxSign, ExecutorTypeChoosesTheScheme) {
  EXPECT_EQ(GetSignName("", 1), "secp256k1");
  EXPECT_EQ(GetSignName("coins", 1), "secp256k1");  // no type registered
  EXPECT_EQ(GetSignName("signx", 1), "ed25519");
  // A parallel-chain name resolves to the type registered under its last part, so the same mapping
  // of type 1 applies.
  EXPECT_EQ(GetSignName("user.p.alpha.signx", 1), "ed25519");
  EXPECT_EQ(GetSignName("signx", 3), "sm2");  // the type does not know 3
  EXPECT_EQ(GetSignName("coins", 42), "unknown");

  // An Ed25519 signature recorded as type 1 verifies under "signx" only.
  auto key = NewKey(kEd);
  Transaction tx = SignedTx(*key, 1, "signx", "pay");
  EXPECT_TRUE(CheckSign(tx));
  // The bytes and the signature are unchanged and still name "signx" inside. Only the execer
  // argument differs, so the failure comes from the scheme it selects.
  EXPECT_FALSE(CheckSign(SignedBytes(tx), "coins", tx.signature()));
  EXPECT_TRUE(CheckSign(SignedBytes(tx), "signx", tx.signature()));
  tx.set_execer("coins");
  // Changing the execer changes the signed bytes, so the transaction is signed again. Without this
  // the check would fail on stale bytes and say nothing about the scheme.
  Sign(&tx, 1, *key);
  EXPECT_FALSE(CheckSign(tx));
}

TEST(TxSign, FromWithoutSignatureIsTheEmptyKeysAddress) {
  Transaction tx;
  // Reading an unset signature gives protobuf's default instance, whose public key is empty, so
  // From needs no signature to be present.
  EXPECT_EQ(From(tx), corvane::address::PubKeyToAddr(""));
  // The address of the secp256k1 generator (private key 1).
  tx.mutable_signature()->set_pubkey(
      *corvane::FromHex("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"));
  EXPECT_EQ(From(tx), "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH");
}

// A transaction whose encoded size is exactly `size`, signed or not.
Transaction OfSize(int64_t size, bool signed_tx, int64_t fee = 0) {
  Transaction tx;
  tx.set_execer("coins");
  tx.set_fee(fee);
  if (signed_tx) {
    tx.mutable_signature()->set_ty(1);
    tx.mutable_signature()->set_pubkey(std::string(33, 'k'));
    tx.mutable_signature()->set_signature(std::string(71, 's'));
  }
  // The payload's length prefix grows with it: settle in a few steps.
  for (int i = 0; i < 4 && Size(tx) != size; ++i) {
    // The target payload length is the current one plus the missing bytes. The first pass
    // overshoots by the payload's tag and length prefix, which the unset field did not have. The
    // next pass takes that excess off again.
    const int64_t grow = size - Size(tx) + static_cast<int64_t>(tx.payload().size());
    // The floor of zero matters when the other fields already exceed `size`: a negative length
    // cast to size_t would become huge.
    tx.set_payload(std::string(static_cast<size_t>(std::max<int64_t>(grow, 0)), 'p'));
  }
  // Not every size can be reached: where the length prefix gains a byte, the total jumps by two.
  // Such a request is reported here and not passed on to the caller's case.
  EXPECT_EQ(Size(tx), size);
  return tx;
}

// The cases fit a fee of minfee x (size / 1000 + 1): 999 bytes are one unit, 1000 and 1999 two,
// 99999 a hundred. For two units, INT64_MAX / 2 doubles to INT64_MAX - 1 and fits, while one more
// doubles past 64 bits.
TEST(TxCheck, SizeAndFeeRule) {
  constexpr int64_t kMin = 100000;
  const struct {
    int64_t size;
    int64_t fee;
    int64_t minfee;
    const corvane::Error* want;  // null: passes
  } cases[] = {
      {999, kMin, kMin, nullptr},
      {999, kMin - 1, kMin, &ErrTxFeeTooLow()},
      {1000, kMin, kMin, &ErrTxFeeTooLow()},
      {1000, 2 * kMin, kMin, nullptr},
      {1999, 2 * kMin, kMin, nullptr},
      {999, 0, 0, nullptr},  // minfee 0: only the size limit
      {MaxTxSize, 0, 0, nullptr},
      {MaxTxSize, 101 * kMin, kMin, nullptr},
      {MaxTxSize + 1, 0, 0, &ErrTxMsgSizeTooBig()},
      {MaxTxSize + 1, INT64_MAX, kMin, &ErrTxMsgSizeTooBig()},
      {500, -1, 1, &ErrTxFeeTooLow()},
      // minfee x units beyond 64 bits: no fee is enough (it used to wrap).
      {1000, INT64_MAX, INT64_MAX / 2 + 1, &ErrTxFeeTooLow()},
      {1000, INT64_MAX, INT64_MAX / 2, nullptr},
      {99999, INT64_MAX, INT64_MAX / 100 + 1, &ErrTxFeeTooLow()},
      {999, INT64_MAX, INT64_MAX, nullptr},  // one unit: exactly payable
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.size << " bytes, fee " << c.fee << ", minfee " << c.minfee);
    // Built as signed, so the size given in the table is the size that is judged.
    const Transaction tx = OfSize(c.size, true, c.fee);
    // The last argument, a maximum fee of 0, switches the upper limit off, so the INT64_MAX fees
    // test only the lower one.
    auto st = Check(tx, 100, c.minfee, 0);
    if (c.want == nullptr) {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), *c.want) << st.error().message();
    }
  }
}

TEST(TxCheck, FeeTooHighOnlyOnceForkBlockCheckIsInForce) {
  // One unit at a minimum fee of 1 needs a fee of 1, so 50 clears the lower limit and only the
  // maximum can refuse it.
  const Transaction tx = OfSize(500, true, 50);
  // As the system starts, the fork is in force only at height -1.
  for (int64_t h : {int64_t{0}, int64_t{1560000}, MaxHeight - 1})
    EXPECT_TRUE(Check(tx, h, 1, 10)) << h;
  EXPECT_EQ(Check(tx, -1, 1, 10).error(), ErrTxFeeTooHigh());
  EXPECT_TRUE(Check(tx, -1, 1, 0));   // maxFee 0: no upper limit
  EXPECT_TRUE(Check(tx, -1, 1, 50));  // at the limit
  // Holds until the end of the test, so the checks below run with the forks in force at height 0.
  testing::AllForksFromZero forks;
  EXPECT_EQ(Check(tx, 0, 1, 10).error(), ErrTxFeeTooHigh());
  EXPECT_TRUE(Check(tx, 0, 0, 10));  // minfee 0 checks the size only
}

TEST(TxCheck, GroupCountAndLinksOfALoneTransaction) {
  // Small and well paid: one unit at minfee 1 against a fee of 1000. The refusals below therefore
  // come from the group fields, not from size or fee.
  Transaction tx = OfSize(300, true, 1000);
  tx.set_groupcount(1);
  EXPECT_EQ(Check(tx, 0, 1, 0).error(), ErrTxGroupCount());
  // Back to 0, so that the stray link is the only thing wrong with the transaction in the second
  // check.
  tx.set_groupcount(0);
  tx.set_next("n");
  EXPECT_EQ(Check(tx, 0, 1, 0).error(), ErrNomalTx());
}

// An unsigned transaction is priced as if 300 more bytes were present. 699 becomes 999, one unit;
// 700 becomes 1000, two. The signed one of 950 bytes stays at one unit, where the allowance would
// have made it two. The limit applies to the enlarged size as well.
TEST(TxFee, GetRealFeeAddsTheSignatureAllowanceWhenUnsigned) {
  constexpr int64_t kMin = 1000;
  const struct {
    int64_t size;
    bool signed_tx;
    int64_t want;  // -1: ErrTxMsgSizeTooBig
  } cases[] = {
      {800, false, 2 * kMin},  // 800 + 300 bytes
      {950, true, kMin},
      {699, false, kMin},
      {700, false, 2 * kMin},
      {MaxTxSize - SignatureSizeAllowance, false, 101 * kMin},
      {MaxTxSize - SignatureSizeAllowance + 1, false, -1},
      {MaxTxSize, true, 101 * kMin},
      {MaxTxSize + 1, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size << (c.signed_tx ? " signed" : " unsigned"));
    auto fee = GetRealFee(OfSize(c.size, c.signed_tx), kMin);
    if (c.want < 0) {
      ASSERT_FALSE(fee);
      EXPECT_EQ(fee.error(), ErrTxMsgSizeTooBig());
    } else {
      ASSERT_TRUE(fee);
      EXPECT_EQ(*fee, c.want);
    }
  }
  auto huge = GetRealFee(OfSize(500, true), INT64_MAX / 2 + 1);
  ASSERT_TRUE(huge);  // one unit still fits
  // Two units of 2^62 make 2^63, one more than INT64_MAX. The product is reported as an error and
  // not returned as a wrapped, negative fee.
  auto wrapped = GetRealFee(OfSize(1000, true), INT64_MAX / 2 + 1);
  ASSERT_FALSE(wrapped);
  EXPECT_EQ(wrapped.error(), ErrTxFeeTooLow());
}

TEST(TxFee, SetRealFeeFillsOnlyAZeroFee) {
  Transaction tx = OfSize(800, false);
  ASSERT_TRUE(SetRealFee(&tx, 1000));
  // 800 + 300 bytes are two units of 1000. The second call, at 5000, would give 10000 if it priced
  // the transaction again.
  EXPECT_EQ(tx.fee(), 2000);
  ASSERT_TRUE(SetRealFee(&tx, 5000));
  EXPECT_EQ(tx.fee(), 2000);  // already set
  // Exactly at the limit but unsigned, so the signature allowance pushes it over.
  Transaction big = OfSize(MaxTxSize, false);
  auto st = SetRealFee(&big, 1000);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), ErrTxMsgSizeTooBig());
  // On failure the fee is left as it was, so 0 still means that none has been set.
  EXPECT_EQ(big.fee(), 0);
  EXPECT_EQ(GetTxFee(tx), 2000);
}

// Reads the library's Now() and not the system clock directly, so that the bounds in the test
// below come from the library's own clock.
int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(Now().time_since_epoch()).count();
}

// Values up to ExpireBound, negative ones included, are stored as given. Larger ones are spans in
// nanoseconds, added to the current time in whole seconds with a minimum of 120: 30 s becomes 120,
// and 300.5 s becomes 300. A flagged height is stored unchanged only while the switch is on.
TEST(TxExpire, SetExpire) {
  constexpr int64_t kSecond = 1000000000;
  const struct {
    int64_t expire;
    bool tx_height;
    int64_t want;  // stored value; with span_seconds > 0, now + span
    int64_t span_seconds;
  } cases[] = {
      {0, false, 0, 0},
      {1000, false, 1000, 0},
      {ExpireBound, false, ExpireBound, 0},
      {ExpireBound + 1, false, 0, 120},  // a span of just over a second
      {30 * kSecond, false, 0, 120},
      {300 * kSecond, false, 0, 300},
      {300 * kSecond + kSecond / 2, false, 0, 300},  // truncated
      {TxHeightFlag + 1000, true, TxHeightFlag + 1000, 0},
      {TxHeightFlag, true, 0, TxHeightFlag / kSecond},  // not above the flag: a span
      {TxHeightFlag + 1000, false, 0, (TxHeightFlag + 1000) / kSecond},
      {-5, false, -5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.expire << (c.tx_height ? " TxHeight on" : ""));
    testing::TxHeightSwitch sw(c.tx_height);
    Transaction tx;
    // The clock may pass a second boundary during the call, so it is read on both sides and the
    // stored time has to lie between the two readings plus the span.
    const int64_t before = NowSeconds();
    SetExpire(&tx, c.expire);
    const int64_t after = NowSeconds();
    // A zero span marks a row whose value is stored directly. In the other rows `want` is not
    // read.
    if (c.span_seconds == 0) {
      EXPECT_EQ(tx.expire(), c.want);
    } else {
      EXPECT_GE(tx.expire(), before + c.span_seconds);
      EXPECT_LE(tx.expire(), after + c.span_seconds);
    }
  }
}

// Three readings of one number: up to ExpireBound a block height, above it a time in seconds, and
// above TxHeightFlag, with the switch on, a flagged height. Heights and times expire on equality:
// 500 is valid at height 499 and expired at 500. For the flagged height 1 the window ends at 1 +
// 90 = 91, so 92 is too late.
TEST(TxExpire, IsExpire) {
  const struct {
    int64_t expire;
    int64_t height;
    int64_t blocktime;
    bool tx_height;  // "TxHeight" on, every fork in force
    bool want;
  } cases[] = {
      {0, INT64_MAX, INT64_MAX, false, false},
      {500, 499, 0, false, false},
      {500, 500, 0, false, true},
      {ExpireBound, ExpireBound - 1, INT64_MAX, false, false},
      {ExpireBound, ExpireBound, 0, false, true},
      {ExpireBound + 1, 0, ExpireBound, false, false},
      {ExpireBound + 1, 0, ExpireBound + 1, false, true},
      {ExpireBound + 1, INT64_MAX, ExpireBound, false, false},  // whatever the height
      // A flagged height may be packed from 30 blocks before to 90 after.
      {TxHeightFlag + 1000, 969, 0, true, true},
      {TxHeightFlag + 1000, 970, 0, true, false},
      {TxHeightFlag + 1000, 1000, INT64_MAX, true, false},
      {TxHeightFlag + 1000, 1090, 0, true, false},
      {TxHeightFlag + 1000, 1091, 0, true, true},
      // With the switch off it is a time no block reaches.
      {TxHeightFlag + 1000, 969, 2000000000, false, false},
      {TxHeightFlag + 1000, 969, TxHeightFlag + 1000, false, true},
      {TxHeightFlag + 1, 0, 0, true, false},
      {TxHeightFlag + 1, 92, 0, true, true},
      {TxHeightFlag, 0, TxHeightFlag, true, true},  // not above the flag: a time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.expire << " at " << c.height << "/" << c.blocktime
                                      << (c.tx_height ? " TxHeight" : ""));
    Transaction tx;
    tx.set_expire(c.expire);
    // Optionals let one loop serve both kinds of row. Filled only for flagged cases, they are
    // destroyed at the end of the iteration, before the next row sets up its own state.
    std::optional<testing::TxHeightSwitch> sw;
    std::optional<testing::AllForksFromZero> forks;
    if (c.tx_height) {
      sw.emplace(true);
      forks.emplace();
    }
    EXPECT_EQ(IsExpire(tx, c.height, c.blocktime), c.want);
  }
}

TEST(TxExpire, GetTxHeight) {
  EXPECT_EQ(GetTxHeight(TxHeightFlag + 5, 10), -1);  // switch off
  // The switch is necessary but not sufficient: the fork must be in force at the given height too,
  // as the next two checks show.
  testing::TxHeightSwitch sw(true);
  // As the system starts, "ForkTxHeight" is in force only at height -1.
  EXPECT_EQ(GetTxHeight(TxHeightFlag + 5, 10), -1);
  EXPECT_EQ(GetTxHeight(TxHeightFlag + 5, -1), 5);
  testing::AllForksFromZero forks;
  EXPECT_EQ(GetTxHeight(TxHeightFlag + 5, 10), 5);
  // The value must lie strictly above the flag. The flag itself would mean height 0 and gives -1,
  // the answer for "not a flagged height".
  EXPECT_EQ(GetTxHeight(TxHeightFlag, 10), -1);
  EXPECT_EQ(GetTxHeight(INT64_MAX, 10), INT64_MAX - TxHeightFlag);
}

TEST(TxExpire, TxHeightThatIsNotABoolStopsTheProcess) {
  // The statement runs in a child process, so the bad setting does not reach the tests that
  // follow. The pattern is matched against what the child writes to stderr before it dies.
  EXPECT_DEATH(
      {
        S("TxHeight", "yes");
        (void)GetTxHeight(TxHeightFlag + 1, 0);
      },
      "TxHeight");
}

TEST(TxJSON, DisplayTextMatchesTheFixture) {
  Transaction tx;
  // The literal is split after \xff because a hex escape takes in every hex digit that follows,
  // and the c of "coins" is one. The payload below is split for the same reason.
  tx.set_execer(
      "user.p.<a&b>.\xff"
      "coins");
  // The explicit length of 6 counts the two leading bytes, "abc" and the 0xff.
  tx.set_payload(
      std::string("\x0a\x03"
                  "abc\xff",
                  6));
  tx.mutable_signature()->set_ty(1);
  // 33 bytes: the prefix 0x02 followed by the values 1 to 32.
  std::string pub = "\x02";
  for (int i = 1; i <= 32; ++i) pub.push_back(static_cast<char>(i));
  tx.mutable_signature()->set_pubkey(pub);
  tx.mutable_signature()->set_signature("\x30\x44\x02\x20\xab\xab\xab\xab");
  tx.set_fee(100000);
  tx.set_expire(-5);
  tx.set_nonce(1234567890123);
  tx.set_to("1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH");
  tx.set_groupcount(2);
  std::string header;
  // The first byte is zero, so the header is built byte by byte; a string made from a plain
  // literal would end there.
  for (int i = 0; i < 32; ++i) header.push_back(static_cast<char>(i));
  tx.set_header(header);
  tx.set_next("\xde\xad\xbe\xef");
  // The path is relative to the working directory. Binary mode turns off newline translation, as
  // the text is compared byte for byte.
  std::ifstream f("testdata/transaction_display.json", std::ios::binary);
  ASSERT_TRUE(f) << "fixture missing";
  std::stringstream want;
  want << f.rdbuf();
  EXPECT_EQ(JSON(tx), want.str());
}

TEST(TxJSON, EmptyValuesAreLeftOut) {
  Transaction tx;
  tx.set_execer("coins");
  // The first two characters of ToHex's result are dropped, because the JSON text shows the hash
  // without them. The value stays valid for the later checks, since the hash does not cover the
  // signature.
  const std::string hash = corvane::ToHex(Hash(tx)).substr(2);
  EXPECT_EQ(JSON(tx), "{\n\t\"hash\": \"" + hash + "\",\n\t\"execer\": \"coins\"\n}");
  // A signature is written whenever it is set, empty or not.
  tx.mutable_signature();
  EXPECT_EQ(JSON(tx),
            "{\n\t\"hash\": \"" + hash + "\",\n\t\"execer\": \"coins\",\n\t\"signature\": {}\n}");
  // These bytes tell the base64 alphabets apart: fb ff splits into 62, 63 and 60, written "+/8" in
  // the standard alphabet, where the URL form would begin with "-_".
  tx.mutable_signature()->set_pubkey("\xfb\xff");
  EXPECT_EQ(
      JSON(tx),
      "{\n\t\"hash\": \"" + hash +
          "\",\n\t\"execer\": \"coins\",\n\t\"signature\": {\n\t\t\"pubkey\": \"+/8=\"\n\t}\n}");
}

TEST(TxJSON, TextThatIsNotUtf8StillGivesJSON) {
  Transaction tx;
  // A lead byte that announces a two-byte sequence which never continues, so it is shown as the
  // replacement character U+FFFD.
  tx.set_execer("\xc3");
  // Mixes a quote, a backslash, a newline and a control byte with e2 80 a8. That last one is valid
  // UTF-8 for U+2028, and it is expected in escaped form all the same.
  tx.set_to("a\"\\\n\x01\xe2\x80\xa8");
  const std::string j = JSON(tx);
  EXPECT_NE(j.find("\"execer\": \"\\ufffd\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"to\": \"a\\\"\\\\\\n\\u0001\\u2028\""), std::string::npos) << j;
}

TEST(TxViews, RegisteredExecutorType) {
  auto key = NewKey(kSecp);
  Transaction tx = SignedTx(*key, kSecp, "token", "pay");
  // Set after signing, so the signature no longer matches. The views do not need it to, and
  // "plain-to" must not show up where the registered type supplies an address.
  tx.set_to("plain-to");
  ASSERT_TRUE(Amount(tx));
  EXPECT_EQ(*Amount(tx), 7);
  auto assets = Assets(tx);
  ASSERT_TRUE(assets);
  ASSERT_EQ(assets->size(), 1u);
  EXPECT_EQ((*assets)[0].symbol(), "ZEL");
  EXPECT_EQ(GetRealToAddr(tx), "real-to");
  EXPECT_EQ(GetViewFromToAddr(tx),
            std::make_pair(std::string("view-from"), std::string("view-to")));
  EXPECT_EQ(ActionName(tx), "withdraw");
  EXPECT_TRUE(IsWithdraw(tx));
  // The same type under a parallel-chain name: not a withdrawal by name.
  tx.set_execer("user.p.alpha.token");
  EXPECT_EQ(ActionName(tx), "withdraw");
  // The action name is found through the type, but IsWithdraw also depends on the execer as
  // written, so the prefixed name is refused although the action is still "withdraw".
  EXPECT_FALSE(IsWithdraw(tx));
}

TEST(TxViews, NoExecutorType) {
  auto key = NewKey(kSecp);
  Transaction tx = SignedTx(*key, kSecp, "coins", "pay");
  tx.set_to("plain-to");
  EXPECT_EQ(*Amount(tx), 0);
  EXPECT_TRUE(Assets(tx)->empty());
  EXPECT_EQ(GetRealToAddr(tx), "plain-to");
  // With no type to ask, the sender is the address of the signing key and the recipient is the
  // plain field.
  EXPECT_EQ(GetViewFromToAddr(tx), std::make_pair(From(tx), std::string("plain-to")));
  EXPECT_EQ(ActionName(tx), "unknown");
  EXPECT_FALSE(IsWithdraw(tx));
  // Found only by the second lookup, under the real name of the real name.
  tx.set_execer("user.p.alpha.user.p.beta.token");
  // Amount does not get as far as the "token" type, which would have answered 7. ActionName does,
  // after both parallel-chain prefixes have been removed.
  EXPECT_EQ(*Amount(tx), 0);
  EXPECT_EQ(ActionName(tx), "withdraw");
}

}  // namespace
}  // namespace types
