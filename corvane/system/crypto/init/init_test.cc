/*
 * Exercises the signature drivers through the registry: GetName turns a type number into a name,
 * New turns the name into a driver, and the driver makes keys and signatures or reads them back
 * from bytes. The tests rely on start-up having registered the three drivers beforehand, and they
 * share that one registry. Second registrations therefore run in death tests, whose child process
 * stops without changing the parent's registry. The functions at the top repeat the usage examples
 * of the headers, so that a change which breaks an example also breaks a test.
 */
#include "corvane/system/crypto/init/init.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "corvane/common/crypto/crypto.h"
#include "corvane/init/startup.h"
#include "corvane/system/crypto/ed25519/ed25519.h"
#include "corvane/system/crypto/ed25519/internal/keys.h"
#include "corvane/system/crypto/secp256k1/internal/keys.h"
#include "corvane/system/crypto/secp256k1/secp256k1.h"
#include "corvane/system/crypto/sm2/sm2.h"

// The examples of the headers, as written there.
namespace corvane::examples {
namespace {

// crypto.h
bool CheckSigned(int32_t ty, ByteView pub_bytes, ByteView sig_bytes, ByteView data) {
  // An unregistered number needs no check of its own: GetName(9) gives "unknown", New finds no
  // driver of that name, and the answer is false.
  Result<crypto::CryptoPtr> d = crypto::New(crypto::GetName(ty));
  if (!d) return false;
  auto pub = (*d)->PubKeyFromBytes(pub_bytes);
  auto sig = (*d)->SignatureFromBytes(sig_bytes);
  // Both results are tested before they are dereferenced; bytes that the driver refuses, such as a
  // key of the wrong length, end here as false.
  return pub && sig && (*pub)->VerifyBytes(data, **sig);
}

// secp256k1.h
bool SignAndVerifySecp256k1(ByteView msg) {
  auto d = crypto::New(secp256k1::kName);
  auto priv = (*d)->GenKey();
  crypto::SignaturePtr sig = (*priv)->Sign(msg);  // deterministic
  bool ok = (*priv)->PubKey()->VerifyBytes(msg, *sig);
  return ok;
}

// ed25519.h
bool SignAndVerifyEd25519(ByteView msg) {
  auto d = crypto::New(ed25519::kName);
  auto priv = (*d)->GenKey();
  crypto::SignaturePtr sig = (*priv)->Sign(msg);
  bool ok = (*priv)->PubKey()->VerifyBytes(msg, *sig);
  return ok;
}

// sm2.h
bool SignAndVerifySm2(ByteView msg) {
  auto d = crypto::New(sm2::kName);
  auto priv = (*d)->GenKey();
  crypto::SignaturePtr sig = (*priv)->Sign(msg);  // null if signing fails
  // The null test must come before *sig, because SM2 signing can fail where the other two examples
  // dereference at once.
  bool ok = sig && (*priv)->PubKey()->VerifyBytes(msg, *sig);
  return ok;
}

TEST(HeaderExamples, CompileAndAnswer) {
  EXPECT_TRUE(SignAndVerifySecp256k1("m"));
  EXPECT_TRUE(SignAndVerifyEd25519("m"));
  EXPECT_TRUE(SignAndVerifySm2("m"));

  auto key = crypto::New("secp256k1").value()->GenKey().value();
  const std::string pub = key->PubKey()->Bytes();
  const std::string sig = key->Sign("data")->Bytes();
  EXPECT_TRUE(CheckSigned(secp256k1::kType, pub, sig, "data"));
  EXPECT_FALSE(CheckSigned(secp256k1::kType, pub, sig, "other data"));
  EXPECT_FALSE(CheckSigned(ed25519::kType, pub, sig, "data"));  // a 33-byte key
  EXPECT_FALSE(CheckSigned(9, pub, sig, "data"));               // no such driver
}

}  // namespace
}  // namespace corvane::examples

namespace corvane::crypto {
namespace {

TEST(Drivers, NamesAndNumbersOfTheDrivers) {
  struct Case {
    const char* name;
    int32_t ty;
  } cases[] = {{ed25519::kName, ed25519::kType},
               {secp256k1::kName, secp256k1::kType},
               {sm2::kName, sm2::kType}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetName(c.ty), c.name);
    EXPECT_TRUE(New(c.name));
  }
}

TEST(Drivers, RegisteredAtStartUp) {
  struct Case {
    int32_t ty;
    const char* name;
  } cases[] = {{1, "secp256k1"}, {2, "ed25519"}, {3, "sm2"},
               {0, "unknown"},   {4, "unknown"}, {-1, "unknown"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ty);
    EXPECT_EQ(GetName(c.ty), c.name);
  }
  auto e = New("ed25519");
  ASSERT_TRUE(e);
  // The name alone could be bound to the wrong driver, so the concrete type behind the interface
  // is checked too.
  EXPECT_NE(dynamic_cast<const ed25519::Driver*>(e->get()), nullptr);
  // Names are matched with their case, so the upper-case form finds nothing.
  EXPECT_FALSE(New("ED25519"));
  auto s = New("secp256k1");
  ASSERT_TRUE(s);
  EXPECT_NE(dynamic_cast<const secp256k1::Driver*>(s->get()), nullptr);
  auto m = New("sm2");
  ASSERT_TRUE(m);
  EXPECT_NE(dynamic_cast<const sm2::Driver*>(m->get()), nullptr);
  EXPECT_FALSE(New("SM2"));
  // The message quotes the name that New received, which is the "unknown" from GetName and not the
  // number 9.
  auto unknown = New(GetName(9));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown driver \"unknown\"");
}

// The registry, then the entropy source, then the drivers, so that a
// failing system source stops the process before any driver registers.
TEST(Drivers, StartUpOrder) {
  std::vector<std::string> seen;
  for (const auto& e : StartupDetail()) {
    // rfind with position 0 matches only at the start of the name, so this is a prefix test. Other
    // start-up steps are left out, and only the relative order of these three is fixed.
    if (e.name.rfind("crypto.", 0) == 0 || e.name == "drivers") seen.push_back(e.name);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"crypto.registry", "crypto.entropy", "drivers"}));
}

TEST(DriversDeathTest, SecondRegistrationStops) {
  // The driver is already registered when the child process starts, so this single call is the
  // second one.
  EXPECT_EXIT(sm2::RegisterDriver(), ::testing::ExitedWithCode(2),
              "crypto: Register called twice for driver sm2");
  // The pattern is a regular expression, hence the escaped parentheses. Repeating the same name
  // and number is refused as well, not just a conflicting pair.
  EXPECT_EXIT(RegisterType("secp256k1", 1), ::testing::ExitedWithCode(2),
              "crypto: Register\\(ty\\) called twice for driver secp256k1");
}

// The way a signed record is checked: number, name, driver, key, signature.
TEST(Drivers, SignedRecordRoundTrip) {
  for (int32_t ty : {1, 2, 3}) {
    SCOPED_TRACE(ty);
    auto d = New(GetName(ty));
    ASSERT_TRUE(d);
    auto priv = (*d)->GenKey();
    ASSERT_TRUE(priv);
    const std::string pub = (*priv)->PubKey()->Bytes();
    const std::string sig = (*priv)->Sign("record")->Bytes();
    // Key and signature are rebuilt from their bytes, so the check uses nothing of the signing
    // objects, as when a record is read from storage.
    auto pk = (*d)->PubKeyFromBytes(pub);
    auto sg = (*d)->SignatureFromBytes(sig);
    ASSERT_TRUE(pk && sg);
    EXPECT_TRUE((*pk)->VerifyBytes("record", **sg));
    // The changed message has the same length and differs in its last letter only.
    EXPECT_FALSE((*pk)->VerifyBytes("recore", **sg));
  }
}

// Drivers, keys and signatures hold no shared mutable state: many threads
// generate, sign and verify at once, and every answer is right.
TEST(Drivers, ManyThreadsAtOnce) {
  // The workers only count failures here; the one assertion runs on the main thread after they
  // have ended.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop goes on changing it. wrong is captured by reference
    // and outlives the threads, since they are joined below.
    threads.emplace_back([&wrong, t] {
      for (int i = 0; i < 10; ++i) {
        for (int32_t ty : {1, 2, 3}) {
          auto key = New(GetName(ty)).value()->GenKey().value();
          const std::string msg = "thread " + std::to_string(t) + " message " + std::to_string(i);
          auto sig = key->Sign(msg);
          // The null test comes first and guards both dereferences. A round is also wrong if the
          // signature verifies for a message with "!" added.
          if (sig == nullptr || !key->PubKey()->VerifyBytes(msg, *sig) ||
              key->PubKey()->VerifyBytes(msg + "!", *sig)) {
            ++wrong;
          }
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

// No driver accepts another driver's signature, bare or wrapped.
TEST(Drivers, ForeignSignaturesNeverVerify) {
  std::vector<std::pair<PubKeyPtr, SignaturePtr>> made;
  for (int32_t ty : {1, 2, 3}) {
    auto key = New(GetName(ty)).value()->GenKey().value();
    made.emplace_back(key->PubKey(), key->Sign("m"));
  }
  ::testing::internal::CaptureStdout();  // SM2 reports "convert failed"
  // The indexes follow the type numbers less one: 0 is secp256k1, 1 is ed25519 and 2 is sm2. Of
  // the nine pairs, only the three with i == j may verify.
  for (size_t i = 0; i < made.size(); ++i) {
    for (size_t j = 0; j < made.size(); ++j) {
      SCOPED_TRACE(std::to_string(i) + " " + std::to_string(j));
      EXPECT_EQ(made[i].first->VerifyBytes("m", *made[j].second), i == j);
      // The i != j term exempts the diagonal, where a signature is compared with itself.
      EXPECT_FALSE(made[i].second->Equals(*made[j].second) && i != j);
    }
  }
  ::testing::internal::GetCapturedStdout();
  // The secp256k1 key unwraps only its own SignatureS type. Ed25519's wrapper stays in place, so
  // the cast to a secp256k1 signature fails although a good one lies inside.
  EXPECT_FALSE(made[0].first->VerifyBytes("m", ed25519::internal::SignatureS(made[0].second)))
      << "another driver's wrapper is not unwrapped";
  EXPECT_TRUE(made[0].first->VerifyBytes("m", secp256k1::internal::SignatureS(made[0].second)));
}

}  // namespace
}  // namespace corvane::crypto
