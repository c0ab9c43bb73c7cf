// Signing with a checked result: the type taken from the key, refused
// type/key pairs, and a driver that gives no signature.
#include <gtest/gtest.h>

#include "corvane/system/crypto/ed25519/ed25519.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"
#include "corvane/types/errors.h"
#include "corvane/types/testing/signed_txs.h"
#include "corvane/types/transaction.h"

namespace types {
namespace {

using corvane::crypto::PrivKey;
using testing::NewKey;

// SignNChecked's test indexes this array by member position, so its order decides which scheme
// signs which member of the group.
constexpr int32_t kSchemes[] = {corvane::secp256k1::kType, corvane::ed25519::kType,
                                corvane::sm2::kType};

// Carries no signature field, so has_signature() starts false and a later true can come only from
// a signing call. The recipient stays unset.
Transaction Unsigned() {
  Transaction tx;
  tx.set_execer("coins");
  tx.set_payload("pay");
  tx.set_fee(100000);
  return tx;
}

TEST(SignChecked, TakesTheTypeFromTheKey) {
  for (int32_t scheme : kSchemes) {
    SCOPED_TRACE(scheme);
    auto key = NewKey(scheme);
    Transaction tx = Unsigned();
    ASSERT_TRUE(SignChecked(&tx, *key));
    EXPECT_EQ(tx.signature().ty(), scheme);
    EXPECT_EQ(tx.signature().pubkey(), key->PubKey()->Bytes());
    EXPECT_TRUE(CheckSign(tx));
  }
}

TEST(SignChecked, RefusesATypeOfAnotherScheme) {
  for (int32_t key_scheme : kSchemes) {
    auto key = NewKey(key_scheme);
    // The key's own number is the one type accepted. For the others GetSignName("coins", ty)
    // yields a name other than the key's driver name, whether ty belongs to another scheme or to
    // none.
    for (int32_t ty : {0, 1, 2, 3, 4, -1}) {
      SCOPED_TRACE(std::to_string(key_scheme) + " key, type " + std::to_string(ty));
      // A transaction already signed keeps its signature when refused.
      Transaction tx = Unsigned();
      // Signing first gives the refused call something to destroy: had SignWithType cleared the
      // signature before comparing names, the comparison with the saved copy would fail.
      Sign(&tx, key_scheme, *key);
      const Transaction before = tx;
      auto st = SignChecked(&tx, ty, *key);
      if (ty == key_scheme) {
        ASSERT_TRUE(st);
        EXPECT_TRUE(CheckSign(tx));
      } else {
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error(), ErrSign());
        EXPECT_EQ(tx.SerializeAsString(), before.SerializeAsString());
      }
    }
  }
}

// A key of no registered driver, and one whose driver gives no signature.
class ForeignKey final : public PrivKey {
 public:
  // driver_ is a view, so the text passed in must outlive the key. The names given below are
  // constants that last for the whole run.
  ForeignKey(corvane::crypto::PrivKeyPtr real, std::string_view driver)
      : real_(std::move(real)), driver_(driver) {}
  std::string Bytes() const override { return real_->Bytes(); }
  bool Equals(const PrivKey& other) const override { return real_->Equals(other); }
  corvane::crypto::PubKeyPtr PubKey() const override { return real_->PubKey(); }
  // Stands for a driver that fails. The public key still comes from the real key, so plain Sign
  // has one to record.
  corvane::crypto::SignaturePtr Sign(corvane::ByteView) const override { return nullptr; }
  std::string_view DriverName() const override { return driver_; }

 private:
  corvane::crypto::PrivKeyPtr real_;
  std::string_view driver_;
};

TEST(SignChecked, ReportsWhatItCannotSign) {
  // Each key stops at a different step: "" at the empty-name test, "rsa" where GetType finds no
  // number, and the sm2 name passes both but meets the null signature.
  const ForeignKey unregistered(NewKey(corvane::sm2::kType), "");
  const ForeignKey other_name(NewKey(corvane::sm2::kType), "rsa");
  const ForeignKey no_signature(NewKey(corvane::sm2::kType), corvane::sm2::kName);
  const struct {
    const char* name;
    const PrivKey& key;
    const corvane::Error& want;
  } cases[] = {
      {"no driver", unregistered, ErrUnknowDriver()},
      {"unregistered driver", other_name, ErrUnknowDriver()},
      {"no signature", no_signature, ErrSign()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Transaction tx = Unsigned();
    auto st = SignChecked(&tx, c.key);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), c.want);
    // mutable_signature() alone would make this true, so it also shows that no empty signature was
    // left behind.
    EXPECT_FALSE(tx.has_signature());
    // The type matches the sm2 name, so the third key still fails at the null signature. The first
    // two fail on the driver before the type is compared, which is why the expected errors stay
    // the same.
    auto typed = SignChecked(&tx, corvane::sm2::kType, c.key);
    ASSERT_FALSE(typed);
    EXPECT_EQ(typed.error(), c.want);
    EXPECT_FALSE(tx.has_signature());
  }
  // Plain Sign leaves an empty signature that never verifies.
  Transaction tx = Unsigned();
  Sign(&tx, corvane::sm2::kType, no_signature);
  EXPECT_TRUE(tx.signature().signature().empty());
  EXPECT_FALSE(CheckSign(tx));
}

TEST(SignNChecked, SignsOneMemberByItsKeysType) {
  Transactions g = testing::LinkedGroup({Unsigned(), Unsigned(), Unsigned()});
  // Order matters here: the fee is part of a transaction's hash, so the group is rebuilt after the
  // change, and signatures cover header and next, so signing comes last.
  for (int i = 1; i < 3; ++i) g.mutable_txs(i)->set_fee(0);
  RebuiltGroup(&g);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(SignNChecked(&g, i, *NewKey(kSchemes[i])));
  EXPECT_TRUE(CheckSign(g));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g.txs(i).signature().ty(), kSchemes[i]);
  auto key = NewKey(corvane::ed25519::kType);
  // The two nearest indexes outside the group of three: -1 fails n < 0, and 3 equals txs_size().
  for (int n : {-1, 3}) {
    auto st = SignNChecked(&g, n, *key);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), ErrIndex());
  }
}

}  // namespace
}  // namespace types
