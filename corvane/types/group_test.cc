// Transaction groups: linking, signing member by member, the carrier, and
// the group checks in their order.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/common/digest.h"
#include "corvane/common/log/internal/capture.h"
#include "corvane/system/crypto/ed25519/ed25519.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"
#include "corvane/types/errors.h"
#include "corvane/types/testing/signed_txs.h"
#include "corvane/types/transaction.h"

namespace types {
namespace {

using corvane::Bytes;
using testing::LinkedGroup;
using testing::NewKey;

constexpr int32_t kSchemes[] = {corvane::secp256k1::kType, corvane::ed25519::kType,
                                corvane::sm2::kType};

Transaction Member(std::string execer, int64_t fee = 0) {
  Transaction tx;
  tx.set_execer(std::move(execer));
  tx.set_payload("pay");
  tx.set_fee(fee);
  return tx;
}

// A linked group of three members, first fee `fee`, each signed by a
// scheme of its own.
struct SignedGroup {
  Transactions group;
  std::vector<corvane::crypto::PrivKeyPtr> keys;
};

SignedGroup ThreeSchemes(int64_t fee = 1000000) {
  SignedGroup g;
  g.group = LinkedGroup({Member("coins", fee), Member("token"), Member("coins")});
  for (int i = 0; i < 3; ++i) {
    g.keys.push_back(NewKey(kSchemes[i]));
    EXPECT_TRUE(SignN(&g.group, i, kSchemes[i], *g.keys[i]));
  }
  return g;
}

TEST(Group, LinksFormAChainToTheFirstMember) {
  Transactions g = LinkedGroup({Member("a"), Member("b"), Member("c")});
  const Bytes first = Hash(g.txs(0));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(g.txs(i).groupcount(), 3);
    EXPECT_EQ(g.txs(i).header(), first);
    EXPECT_EQ(g.txs(i).next(), i < 2 ? Hash(g.txs(i + 1)) : "");
  }
  // Signing does not break the links: no hash covers a signature.
  auto key = NewKey(kSchemes[0]);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SignN(&g, i, kSchemes[0], *key));
  EXPECT_TRUE(CheckWithFork(g, false, false, 0, 0, 0));
  EXPECT_EQ(SignN(&g, 3, kSchemes[0], *key).error(), ErrIndex());
  EXPECT_EQ(SignN(&g, -1, kSchemes[0], *key).error(), ErrIndex());
  // Empty groups and out-of-range expiries are left alone.
  Transactions empty;
  RebuiltGroup(&empty);
  EXPECT_EQ(empty.txs_size(), 0);
  const Transactions before = g;
  SetExpire(&g, 3, 500);
  SetExpire(&g, -1, 500);
  EXPECT_EQ(g.SerializeAsString(), before.SerializeAsString());
}

TEST(Group, SetExpireChangesTheMemberAndRebuildingRelinks) {
  Transactions g = LinkedGroup({Member("a"), Member("b")});
  SetExpire(&g, 1, 700);
  EXPECT_EQ(g.txs(1).expire(), 700);
  EXPECT_EQ(CheckWithFork(g, false, false, 0, 0, 0).error(), ErrTxGroupNext());
  RebuiltGroup(&g);
  EXPECT_TRUE(CheckWithFork(g, false, false, 0, 0, 0));
  EXPECT_FALSE(IsExpire(g, 699, 0));
  EXPECT_TRUE(IsExpire(g, 700, 0));  // any member expired
}

TEST(Group, SignedMemberByMemberThenCheckedAndTampered) {
  SignedGroup s = ThreeSchemes();
  ASSERT_TRUE(CheckSign(s.group));
  ASSERT_TRUE(Check(s.group, 0, 1000, 0));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    Transactions t = s.group;
    (*t.mutable_txs(i)->mutable_signature()->mutable_signature())[5] ^= 0x10;
    EXPECT_FALSE(CheckSign(t));
    // A signed field changed, links rebuilt: the signature no longer covers it.
    t = s.group;
    t.mutable_txs(i)->set_nonce(77);
    RebuiltGroup(&t);
    EXPECT_FALSE(CheckSign(t));
    EXPECT_TRUE(Check(t, 0, 1000, 0));  // the links hold again
  }
  Transactions empty;
  EXPECT_TRUE(CheckSign(empty));
}

TEST(Group, MembersSignedBeforeLinkingNeedSigningAgain) {
  // Linking sets header and next, which the signatures cover.
  Transactions g;
  std::vector<corvane::crypto::PrivKeyPtr> keys;
  for (int i = 0; i < 3; ++i) {
    keys.push_back(NewKey(kSchemes[i]));
    Transaction* tx = g.add_txs();
    *tx = Member("coins", i == 0 ? 1000000 : 0);
    tx->set_groupcount(3);
    Sign(tx, kSchemes[i], *keys[i]);
  }
  ASSERT_TRUE(CheckSign(g));
  RebuiltGroup(&g);
  EXPECT_FALSE(CheckSign(g));
  EXPECT_TRUE(Check(g, 0, 1000, 0));  // the links are right
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SignN(&g, i, kSchemes[i], *keys[i]));
  EXPECT_TRUE(CheckSign(g));
  EXPECT_TRUE(CheckSign(*Tx(g)));
}

TEST(Carrier, TravelsAsTheFirstMember) {
  SignedGroup s = ThreeSchemes();
  auto carrier = Tx(s.group);
  ASSERT_TRUE(carrier);
  EXPECT_EQ(Hash(*carrier), Hash(s.group.txs(0)));
  EXPECT_EQ(carrier->signature().SerializeAsString(),
            s.group.txs(0).signature().SerializeAsString());
  auto group = GetTxGroup(*carrier);
  ASSERT_TRUE(group);
  ASSERT_TRUE(*group);
  EXPECT_EQ((*group)->SerializeAsString(), s.group.SerializeAsString());
  EXPECT_EQ(GetTxFee(*carrier), 1000000);
  EXPECT_TRUE(Check(*carrier, 0, 1000, 0));
  EXPECT_EQ(&GetTxGroup(s.group), &s.group);
  EXPECT_EQ(&Tx(*carrier), &*carrier);
  Transactions one;
  *one.add_txs() = s.group.txs(0);
  EXPECT_FALSE(Tx(one));
}

TEST(Carrier, CheckSignChecksTheCarriedGroup) {
  SignedGroup s = ThreeSchemes();
  const Transaction carrier = *Tx(s.group);
  // The carrier's own signature covers a header the first member never
  // signed: on its own it would never verify.
  EXPECT_FALSE(CheckSign(SignedBytes(carrier), carrier.execer(), carrier.signature()));
  EXPECT_TRUE(CheckSign(carrier));

  // A bad signature of a later member fails the carrier.
  Transactions bad = s.group;
  (*bad.mutable_txs(2)->mutable_signature()->mutable_signature())[4] ^= 1;
  EXPECT_FALSE(CheckSign(*Tx(bad)));

  // A carrier that is not its group's first member is checked by its own
  // signature: a changed field, or a signature of its own over its bytes.
  Transaction changed = carrier;
  changed.set_fee(1);
  EXPECT_FALSE(CheckSign(changed));
  Transaction own = carrier;
  Sign(&own, kSchemes[0], *s.keys[0]);
  EXPECT_TRUE(CheckSign(own));  // signed as it stands, header included
}

// Someone else's signed group of two in the header of a lone transaction:
// the transaction is not that group's carrier, so its own size, fee, expiry
// and signature count, not the group's.
TEST(Carrier, AForeignGroupInTheHeaderLeavesTheTransactionAlone) {
  Transactions foreign = LinkedGroup({Member("coins", 1000000), Member("token")});
  std::vector<corvane::crypto::PrivKeyPtr> keys;
  for (int i = 0; i < 2; ++i) {
    keys.push_back(NewKey(kSchemes[i]));
    ASSERT_TRUE(SignN(&foreign, i, kSchemes[i], *keys[i]));
  }
  const Transaction carrier = *Tx(foreign);
  auto own_key = NewKey(kSchemes[2]);
  Transaction tx;
  tx.set_execer("coins");
  tx.set_payload(std::string(50000, 'p'));
  tx.set_expire(10);
  tx.set_groupcount(2);
  tx.set_header(foreign.SerializeAsString());
  Sign(&tx, kSchemes[2], *own_key);
  ASSERT_TRUE(GetTxGroup(tx));  // the header does hold a group

  EXPECT_TRUE(Check(carrier, 0, 1000, 0));
  const corvane::Status lone = Check(tx, 0, 1000, 0);
  ASSERT_FALSE(lone);
  EXPECT_EQ(lone.error(), ErrTxFeeTooLow());
  EXPECT_TRUE(Check(tx, 0, 0, 0));  // the size limit alone
  EXPECT_EQ(GetTxFee(carrier), 1000000);
  EXPECT_EQ(GetTxFee(tx), 0);
  EXPECT_FALSE(IsExpire(carrier, 10, 0));
  EXPECT_TRUE(IsExpire(tx, 10, 0));
  EXPECT_FALSE(IsExpire(tx, 9, 0));
  EXPECT_TRUE(CheckSign(tx));  // its own signature
  Transaction spoiled = tx;
  (*spoiled.mutable_signature()->mutable_signature())[4] ^= 1;
  EXPECT_FALSE(CheckSign(spoiled));  // whatever the group's signatures say
}

// A 32-byte hash that decodes as a group without members, like about one in
// 450 of a group member's headers.
Bytes HashThatDecodesAsEmptyGroup() {
  for (uint32_t i = 0;; ++i) {
    Bytes h = corvane::crypto::Sha256(std::to_string(i));
    Transactions g;
    if (g.ParseFromString(h) && g.txs_size() == 0) return h;
  }
}

TEST(Carrier, AHeaderOfFewerThanTwoMembersCarriesNoGroup) {
  auto key = NewKey(kSchemes[0]);
  Transaction member = Member("coins", 5);
  member.set_groupcount(2);
  member.set_header(HashThatDecodesAsEmptyGroup());
  member.set_expire(500);
  Sign(&member, kSchemes[0], *key);
  auto group = GetTxGroup(member);
  ASSERT_FALSE(group);
  EXPECT_EQ(group.error(), ErrTxGroupCountLessThanTwo());
  // Its own expiry, fee and signature count, not an empty group's.
  EXPECT_TRUE(IsExpire(member, 600, 0));
  EXPECT_FALSE(IsExpire(member, 400, 0));
  EXPECT_EQ(GetTxFee(member), 5);
  EXPECT_TRUE(CheckSign(member));
  EXPECT_EQ(Check(member, 0, 0, 0).error(), ErrTxGroupCountLessThanTwo());
  // A one-member group in the header is no group either.
  Transactions one;
  *one.add_txs() = member;
  member.set_header(one.SerializeAsString());
  EXPECT_EQ(GetTxGroup(member).error(), ErrTxGroupCountLessThanTwo());
}

TEST(Carrier, GetTxGroup) {
  const struct {
    int32_t count;
    const char* header;
    const char* next;
    const corvane::Error* want;  // null: no error
  } cases[] = {
      {-1, "", "", &ErrTxGroupCount()},
      {1, "", "", &ErrTxGroupCount()},
      {21, "", "", &ErrTxGroupCount()},
      {INT32_MAX, "", "", &ErrTxGroupCount()},
      {INT32_MIN, "", "", &ErrTxGroupCount()},
      {0, "", "", nullptr},
      {0, "", "n", &ErrNomalTx()},
      {0, "h", "", &ErrNomalTx()},
      {2, "", "", &ErrTxGroupCountLessThanTwo()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Transaction tx;
    tx.set_groupcount(c.count);
    tx.set_header(c.header);
    tx.set_next(c.next);
    auto g = GetTxGroup(tx);
    if (c.want == nullptr) {
      ASSERT_TRUE(g);
      EXPECT_FALSE(*g);
    } else {
      ASSERT_FALSE(g);
      EXPECT_EQ(g.error(), *c.want);
    }
  }
  // A header that does not decode: the decoding error, which IsExpire and
  // GetTxFee ignore.
  Transaction tx;
  tx.set_groupcount(2);
  tx.set_header("\x0a\xff");
  tx.set_fee(3);
  tx.set_expire(10);
  auto g = GetTxGroup(tx);
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error().message(),
            "proto: cannot parse invalid wire-format data for types.Transactions");
  EXPECT_EQ(Check(tx, 0, 0, 0).error().message(), g.error().message());
  EXPECT_EQ(GetTxFee(tx), 3);
  EXPECT_TRUE(IsExpire(tx, 10, 0));

  // A header of more or fewer members than groupCount says (up to far more
  // than a group may have) is refused before anything else.
  for (auto [count, members] : {std::pair{2, 3}, {3, 2}, {20, 21}, {2, 500}}) {
    SCOPED_TRACE(members);
    Transactions g;
    for (int i = 0; i < members; ++i) *g.add_txs() = Member("coins", i == 0 ? 9 : 0);
    tx.set_groupcount(count);
    tx.set_header(g.SerializeAsString());
    auto got = GetTxGroup(tx);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), ErrTxGroupCount());
  }
}

// The group steps in their order: each case breaks one or more steps and
// expects the first one's error.
TEST(GroupCheck, StepsRunInOrder) {
  using Mutate = std::function<void(Transactions*)>;
  auto links = [](Transactions* g) { RebuiltGroup(g); };
  const struct {
    const char* name;
    std::vector<const char*> execers;
    Mutate mutate;
    bool para_fork;
    const corvane::Error* want;
    int member;  // the member the failing step judged; -1 for the group
  } cases[] = {
      {"fine", {"coins", "token", "coins"}, nullptr, true, nullptr, -1},
      {"one member", {"coins"}, nullptr, true, &ErrTxGroupCountLessThanTwo(), -1},
      {"oversized member, links broken too",
       {"coins", "coins"},
       [](Transactions* g) { g->mutable_txs(1)->set_payload(std::string(MaxTxSize, 'x')); },
       true,
       &ErrTxMsgSizeTooBig(),
       1},
      {"two titles",
       {"user.p.alpha.coins", "user.p.beta.coins"},
       nullptr,
       true,
       &ErrTxGroupParaCount(),
       -1},
      {"two titles before the fork",
       {"user.p.alpha.coins", "user.p.beta.coins"},
       nullptr,
       false,
       nullptr,
       -1},
      {"main chain member in a para group",
       {"user.p.alpha.token", "user.p.alpha.coins", "coins"},
       nullptr,
       true,
       &ErrTxGroupParaMainMixed(),
       2},
      {"the same before the fork",
       {"user.p.alpha.token", "user.p.alpha.coins", "coins"},
       nullptr,
       false,
       nullptr,
       -1},
      {"second fee, every link wrong too",
       {"coins", "coins", "coins"},
       [](Transactions* g) {
         g->mutable_txs(1)->set_fee(1);
         for (auto& tx : *g->mutable_txs()) {
           tx.set_header("bad");
           tx.set_next("bad");
           tx.set_groupcount(9);
         }
       },
       true,
       &ErrTxGroupFeeNotZero(),
       1},
      {"first fee too low",
       {"coins", "coins"},
       [&](Transactions* g) {
         g->mutable_txs(0)->set_fee(1);
         links(g);
       },
       true,
       &ErrTxFeeTooLow(),
       0},
      {"first header",
       {"coins", "coins"},
       [](Transactions* g) { g->mutable_txs(0)->set_header(std::string(32, 'x')); },
       true,
       &ErrTxGroupHeader(),
       0},
      {"later header",
       {"coins", "coins", "coins"},
       [](Transactions* g) { g->mutable_txs(2)->set_header(std::string(32, 'x')); },
       true,
       &ErrTxGroupHeader(),
       2},
      {"groupCount unlike the count",
       {"coins", "coins", "coins"},
       [&](Transactions* g) {
         g->mutable_txs(2)->set_groupcount(2);
         links(g);
       },
       true,
       &ErrTxGroupCount(),
       2},
      {"next",
       {"coins", "coins", "coins"},
       [](Transactions* g) { g->mutable_txs(1)->set_next(std::string(32, 'x')); },
       true,
       &ErrTxGroupNext(),
       0},
      {"last next",
       {"coins", "coins"},
       [&](Transactions* g) {
         g->mutable_txs(1)->set_next("x");
         links(g);
       },
       true,
       &ErrTxGroupNext(),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Transaction> members;
    for (const char* e : c.execers) members.push_back(Member(e, members.empty() ? 1000000 : 0));
    Transactions g = LinkedGroup(std::move(members));
    if (c.mutate) c.mutate(&g);
    corvane::log::internal::CaptureRoot capture;
    auto st = CheckWithFork(g, true, c.para_fork, 0, 1000, 0);
    if (c.want == nullptr) {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error(), *c.want) << st.error().message();
    }
    // The form that names the member gives the same answer.
    int member = 99;
    auto named = CheckWithFork(g, true, c.para_fork, 0, 1000, 0, &member);
    EXPECT_EQ(named.has_value(), st.has_value());
    if (!st && !named) {
      EXPECT_EQ(named.error(), st.error());
    }
    EXPECT_EQ(member, c.member);
  }
}

TEST(GroupCheck, ParaLogLines) {
  const struct {
    std::vector<const char*> execers;
    const char* line;
  } cases[] = {
      {{"user.p.alpha.coins", "user.p.beta.coins"},
       "lvl=info msg=\"txgroup has multi para transaction\" module=types"},
      {{"user.p.alpha.coins", "coins"},
       "lvl=eror msg=\"para txgroup has main chain transaction\" module=types"},
  };
  for (const auto& c : cases) {
    std::vector<Transaction> members;
    for (const char* e : c.execers) members.push_back(Member(e));
    const Transactions g = LinkedGroup(std::move(members));
    corvane::log::internal::CaptureRoot capture;
    EXPECT_FALSE(CheckWithFork(g, false, true, 0, 0, 0));
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_EQ(capture.Lines()[0], std::string(c.line) + "\n");
  }
}

TEST(GroupCheck, Fees) {
  // Three members of under 700 bytes: with the allowance for unsigned
  // members, one unit of minfee each.
  Transactions g = LinkedGroup({Member("coins", 3000), Member("coins"), Member("coins")});
  EXPECT_TRUE(CheckWithFork(g, true, false, 0, 1000, 0));
  EXPECT_EQ(CheckWithFork(g, true, false, 0, 1001, 0).error(), ErrTxFeeTooLow());
  EXPECT_EQ(CheckWithFork(g, true, false, 0, 1000, 2999).error(), ErrTxFeeTooHigh());
  EXPECT_TRUE(CheckWithFork(g, false, false, 0, 1000, 2999));  // checkFork off
  EXPECT_TRUE(CheckWithFork(g, true, false, 0, 1000, 3000));
  // The sum of the real fees beyond 64 bits: no first fee pays it.
  g.mutable_txs(0)->set_fee(INT64_MAX);
  RebuiltGroup(&g);
  EXPECT_TRUE(CheckWithFork(g, true, false, 0, INT64_MAX / 3, 0));
  EXPECT_EQ(CheckWithFork(g, true, false, 0, INT64_MAX / 2, 0).error(), ErrTxFeeTooLow());
  // Check: both forks are off at every height as the system starts.
  EXPECT_TRUE(Check(g, 0, 1000, 5));
}

TEST(GroupCheck, TwentyOneMembers) {
  std::vector<Transaction> members;
  for (int i = 0; i < 21; ++i) members.push_back(Member("coins", i == 0 ? 1 : 0));
  const Transactions g = LinkedGroup(std::move(members));
  EXPECT_EQ(CheckWithFork(g, false, false, 0, 0, 0).error(), ErrTxGroupCountBigThanMaxSize());
  // The carrier is refused earlier: GetTxGroup takes no groupCount above 20.
  EXPECT_EQ(Check(*Tx(g), 0, 0, 0).error(), ErrTxGroupCount());
  Transactions twenty = g;
  twenty.mutable_txs()->RemoveLast();
  for (auto& tx : *twenty.mutable_txs()) tx.set_groupcount(20);
  twenty.mutable_txs(19)->clear_next();
  RebuiltGroup(&twenty);
  EXPECT_TRUE(Check(*Tx(twenty), 0, 0, 0));
}

}  // namespace
}  // namespace types
