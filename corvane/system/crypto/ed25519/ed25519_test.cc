// The driver through the interfaces callers use: public test vectors (RFC
// 8032, Wycheproof), interoperation with the openssl command-line tool, and
// the byte-form rules of keys and signatures.
#include "corvane/system/crypto/ed25519/ed25519.h"

#include <gtest/gtest.h>
#include <simdjson.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "corvane/common/hex.h"
#include "corvane/system/crypto/ed25519/internal/keys.h"

namespace corvane::ed25519 {
namespace {

namespace fs = std::filesystem;
using internal::SignatureS;

// One driver serves all tests, made on the first call. It can be shared by them because it holds
// no state.
const Driver& D() {
  static const Driver driver;
  return driver;
}

Bytes Hex(std::string_view h) { return FromHex(h).value(); }

Bytes ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Verification the way a checker of a signed record runs it.
bool CheckSigned(ByteView pub, ByteView msg, ByteView sig) {
  // Only a public key of the wrong length ends the check here. SignatureFromBytes pads or cuts
  // instead of refusing, so a signature of odd length still reaches VerifyBytes, which decides.
  auto key = D().PubKeyFromBytes(pub);
  auto s = D().SignatureFromBytes(sig);
  return key && s && (*key)->VerifyBytes(msg, **s);
}

// Each vector goes through both ways of making a key, from secret plus public key and from the
// secret alone, and both must give the same bytes and the same signature. Signatures can be
// compared byte for byte because Ed25519 signing uses no randomness.
TEST(Ed25519DriverTest, Rfc8032Vectors) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  ASSERT_EQ(parser.load(CORVANE_VECTORS_DIR "/rfc8032_ed25519.json").get(doc), simdjson::SUCCESS);
  int n = 0;
  for (simdjson::dom::element v : doc.get_array()) {
    const std::string name(v["name"].get_string().value());
    SCOPED_TRACE(name);
    const Bytes secret = Hex(v["secret_key"].get_string().value());
    const Bytes pub = Hex(v["public_key"].get_string().value());
    const Bytes msg = Hex(v["message"].get_string().value());
    const Bytes sig = Hex(v["signature"].get_string().value());
    // The private key is the secret followed by the public key.
    auto priv = D().PrivKeyFromBytes(secret + pub);
    ASSERT_TRUE(priv);
    EXPECT_EQ((*priv)->Bytes(), secret + pub);
    EXPECT_EQ((*priv)->PubKey()->Bytes(), pub);
    EXPECT_EQ((*priv)->Sign(msg)->Bytes(), sig);
    EXPECT_TRUE(CheckSigned(pub, msg, sig));
    // The 32-byte secret alone makes the same key.
    auto from_seed = PrivKeyFromSeed(secret);
    ASSERT_TRUE(from_seed);
    EXPECT_EQ((*from_seed)->Bytes(), secret + pub);
    EXPECT_TRUE((*from_seed)->Equals(**priv));
    EXPECT_EQ((*from_seed)->Sign(msg)->Bytes(), sig);
    ++n;
  }
  // Without the count, a file with an empty array would pass with nothing checked.
  EXPECT_EQ(n, 5);
}

TEST(Ed25519DriverTest, PrivKeyFromSeedTakesExactly32Bytes) {
  // 64 is in the list because that is the length PrivKeyFromBytes wants; the full private key must
  // not be taken for a seed.
  for (size_t len : {0, 31, 33, 64}) {
    SCOPED_TRACE(len);
    auto priv = PrivKeyFromSeed(Bytes(len, '\x01'));
    ASSERT_FALSE(priv);
    EXPECT_EQ(priv.error().message(), "invalid seed byte");
  }
}

// The Wycheproof verdicts that this system turns, and why. Everything else
// must agree with the file. No key in the file has a non-canonical encoding
// (y >= p, or x = 0 with the sign bit set), so that acceptance is tested
// beside the scheme (corvane/common/ed25519/ed25519_test.cc).
struct Turned {
  // tc_id matches the file's tcId, and verdict is the answer expected from this system, which must
  // be the opposite of the file's. The text in why is shown when a check on the entry fails.
  int tc_id;
  bool verdict;
  const char* why;
};
constexpr Turned kTurned[] = {
    {33, true, "66 bytes: a valid signature and 2 more; only the first 64 bytes are read"},
    {34, true, "96 bytes: a valid signature and the public key; only the first 64 are read"},
    {37, true, "65 bytes: a valid signature and a 0x00 byte; only the first 64 are read"},
    {38, true,
     "63 bytes: a valid signature whose last byte, 0x00, was removed; short input is "
     "padded with 0x00"},
    {63, true, "S + L: L <= S < 2^253 passes the only range test on S, and S = S mod L"},
    {85, true, "S just above L (and below 2^253): S - L is the valid scalar"},
};

// Runs each case of the file through CheckSigned. A case not listed in kTurned must agree with the
// file; a listed one must give the verdict of its entry. Adding or dropping a turned case
// therefore means editing the table, not the loop.
TEST(Ed25519DriverTest, WycheproofVerdicts) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc;
  ASSERT_EQ(parser.load(CORVANE_VECTORS_DIR "/wycheproof/ed25519_test.json").get(doc),
            simdjson::SUCCESS);
  // The map points into kTurned, which has static storage, so the pointers stay good for the whole
  // test.
  std::map<int, const Turned*> turned;
  for (const Turned& t : kTurned) turned[t.tc_id] = &t;
  std::set<int> seen_turned;
  int cases = 0;
  for (simdjson::dom::element group : doc["testGroups"].get_array()) {
    // The public key belongs to the group and is used for all of its tests.
    const Bytes pub = Hex(group["publicKey"]["pk"].get_string().value());
    for (simdjson::dom::element t : group["tests"].get_array()) {
      const int id = static_cast<int>(t["tcId"].get_int64().value());
      const Bytes msg = Hex(t["msg"].get_string().value());
      const Bytes sig = Hex(t["sig"].get_string().value());
      const bool valid = t["result"].get_string().value() == "valid";
      const bool got = CheckSigned(pub, msg, sig);
      auto it = turned.find(id);
      SCOPED_TRACE("tcId " + std::to_string(id) + " " +
                   std::string(t["comment"].get_string().value()));
      if (it == turned.end()) {
        EXPECT_EQ(got, valid);
      } else {
        seen_turned.insert(id);
        // Fails when the file itself already gives the entry's verdict, so an entry that no longer
        // turns anything cannot linger in the table unnoticed.
        EXPECT_NE(valid, it->second->verdict) << "not a turn: " << it->second->why;
        EXPECT_EQ(got, it->second->verdict) << it->second->why;
      }
      ++cases;
    }
  }
  EXPECT_EQ(cases, 151);
  // Each id in the table must have been met in the file; a mistyped tc_id would otherwise never be
  // looked at.
  EXPECT_EQ(seen_turned.size(), std::size(kTurned));
}

// Runs a shell command; true on exit status 0.
bool Shell(const std::string& cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

// Gives each test a fresh directory under /tmp for the files passed to and from the openssl
// command. The directory is made before the tool is looked for, and GoogleTest calls TearDown
// after a skip in SetUp too, so it is removed either way.
class OpensslCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ed25519_cli_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    if (!Shell("openssl version >/dev/null")) GTEST_SKIP() << "no openssl command";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string P(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

// Keys and signatures made by the openssl tool verify here, our signatures
// are byte-identical to its own and verify there.
TEST_F(OpensslCliTest, SignaturesInteroperate) {
  // The third message starts with a zero byte, so its length is given explicitly; built from the
  // literal alone it would be empty.
  const Bytes messages[] = {"a", "hello, chain", Bytes("\x00\x01\x02\xff", 4)};
  for (int k = 0; k < 2; ++k) {
    ASSERT_TRUE(Shell("openssl genpkey -algorithm ed25519 -out " + P("key.pem")));
    ASSERT_TRUE(Shell("openssl pkey -in " + P("key.pem") + " -outform DER -out " + P("key.der")));
    ASSERT_TRUE(Shell("openssl pkey -in " + P("key.pem") + " -pubout -out " + P("pub.pem")));
    ASSERT_TRUE(
        Shell("openssl pkey -in " + P("key.pem") + " -pubout -outform DER -out " + P("pub.der")));
    // PKCS#8 and SubjectPublicKeyInfo end with the raw 32-byte seed and key.
    const Bytes key_der = ReadFile(P("key.der")), pub_der = ReadFile(P("pub.der"));
    ASSERT_GE(key_der.size(), 32u);
    ASSERT_GE(pub_der.size(), 32u);
    const Bytes seed = key_der.substr(key_der.size() - 32),
                pub = pub_der.substr(pub_der.size() - 32);
    // The second half is zeros, so the public key compared below can only have been computed from
    // the seed.
    auto priv = D().PrivKeyFromBytes(seed + Bytes(32, '\0'));
    ASSERT_TRUE(priv);
    EXPECT_EQ((*priv)->PubKey()->Bytes(), pub);

    for (const Bytes& msg : messages) {
      // The stream is a temporary that closes at the end of this statement, so the file is
      // completely written before the next command reads it. A named stream would still be open
      // then. The same holds for oursig below.
      std::ofstream(P("msg"), std::ios::binary) << msg;
      ASSERT_TRUE(Shell("openssl pkeyutl -sign -rawin -inkey " + P("key.pem") + " -in " + P("msg") +
                        " -out " + P("sig")));
      const Bytes sig = ReadFile(P("sig"));
      EXPECT_TRUE(CheckSigned(pub, msg, sig));
      EXPECT_FALSE(CheckSigned(pub, msg + "!", sig));
      EXPECT_EQ((*priv)->Sign(msg)->Bytes(), sig);

      std::ofstream(P("oursig"), std::ios::binary) << (*priv)->Sign(msg)->Bytes();
      EXPECT_TRUE(Shell("openssl pkeyutl -verify -rawin -pubin -inkey " + P("pub.pem") + " -in " +
                        P("msg") + " -sigfile " + P("oursig") + " >/dev/null"));
    }
  }
}

TEST(Ed25519DriverTest, KeyAndSignatureLengths) {
  const Bytes seed = Hex("0x9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const Bytes pub = Hex("0xd75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");

  // The second half is always recomputed.
  for (const Bytes& second : {Bytes(32, '\0'), Bytes(32, '\x55'), pub}) {
    auto priv = D().PrivKeyFromBytes(seed + second);
    ASSERT_TRUE(priv);
    EXPECT_EQ((*priv)->Bytes(), seed + pub);
  }
  // 32 is refused here although it is the length of a seed; a bare seed has to go through
  // PrivKeyFromSeed.
  for (size_t n : {0, 32, 63, 65, 96}) {
    auto priv = D().PrivKeyFromBytes(Bytes(n, '\x01'));
    ASSERT_FALSE(priv) << n;
    EXPECT_EQ(priv.error().message(), "invalid priv key byte");
  }
  for (size_t n : {0, 31, 33, 64}) {
    auto key = D().PubKeyFromBytes(Bytes(n, '\x01'));
    ASSERT_FALSE(key) << n;
    EXPECT_EQ(key.error().message(), "invalid pub key byte");
  }
  // Any 32 bytes make a key, point or not; it then verifies nothing.
  auto junk = D().PubKeyFromBytes(Bytes(32, '\x02'));
  ASSERT_TRUE(junk);
  EXPECT_FALSE((*junk)->VerifyBytes("m", **D().SignatureFromBytes(Bytes(64, '\0'))));
  // KeyString gives two hex digits per byte with no prefix, so 32 bytes of 0x02 read as "02"
  // repeated 32 times, 64 characters in all.
  std::string digits;
  for (int i = 0; i < 32; ++i) digits += "02";
  EXPECT_EQ((*junk)->KeyString(), digits);

  // Signatures: padded or cut to 64 bytes, never zero.
  const Bytes ten = Hex("0x0102030405060708090a");
  const Bytes hundred(100, '\x07');
  struct Case {
    Bytes in;
    Bytes want;
  } cases[] = {
      {Bytes(), Bytes(64, '\0')},
      {ten, ten + Bytes(54, '\0')},
      {hundred, hundred.substr(0, 64)},
  };
  for (const Case& c : cases) {
    auto sig = D().SignatureFromBytes(c.in);
    ASSERT_TRUE(sig);
    EXPECT_EQ((*sig)->Bytes(), c.want);
    // Holds for the empty input as well, whose signature is 64 zero bytes: IsZero does not mean
    // that the bytes are zero.
    EXPECT_FALSE((*sig)->IsZero());
    // Despite the dots nothing is left out: the text carries all 64 bytes as 128 upper-case digits
    // between "/" and ".../".
    EXPECT_EQ((*sig)->String(), "/" + crypto::UpperHex(c.want) + ".../");
  }
}

// Foreign values: a signature or key of another driver type never matches.
class OtherSignature final : public crypto::Signature {
 public:
  explicit OtherSignature(std::string b) : b_(std::move(b)) {}
  // Inside this class Bytes names the method, so the return type is spelled std::string.
  std::string Bytes() const override { return b_; }
  // Answers false to everything, so a comparison says something only when asked of the driver's
  // own signature, as in sig->Equals(foreign).
  bool Equals(const crypto::Signature&) const override { return false; }
  bool IsZero() const override { return b_.empty(); }
  std::string String() const override { return b_; }

 private:
  std::string b_;
};

TEST(Ed25519DriverTest, TypesAndWrapping) {
  auto priv = D().GenKey();
  ASSERT_TRUE(priv);
  const Bytes kb = (*priv)->Bytes();
  // The substr(32) calls below take the public key from the second half, so the length has to be
  // settled first.
  ASSERT_EQ(kb.size(), 64u);
  auto again = D().PrivKeyFromBytes(kb);
  ASSERT_TRUE(again);
  EXPECT_TRUE((*priv)->Equals(**again));
  auto other = D().GenKey();
  EXPECT_FALSE((*priv)->Equals(**other));

  crypto::PubKeyPtr pub = (*priv)->PubKey();
  EXPECT_EQ(pub->Bytes(), kb.substr(32));
  EXPECT_EQ(pub->KeyString(), crypto::UpperHex(kb.substr(32)));
  EXPECT_TRUE(pub->Equals(*(*D().PubKeyFromBytes(kb.substr(32)))));
  EXPECT_FALSE(pub->Equals(*(*other)->PubKey()));

  crypto::SignaturePtr sig = (*priv)->Sign("payload");
  EXPECT_TRUE(pub->VerifyBytes("payload", *sig));
  EXPECT_FALSE(pub->VerifyBytes("payload!", *sig));

  // One level of SignatureS is unwrapped; two are not.
  auto wrapped = std::make_shared<const SignatureS>(sig);
  EXPECT_TRUE(pub->VerifyBytes("payload", *wrapped));
  EXPECT_EQ(wrapped->Bytes(), sig->Bytes());
  EXPECT_EQ(wrapped->String(), sig->String());
  EXPECT_FALSE(wrapped->IsZero());
  EXPECT_TRUE(wrapped->Equals(*sig));
  // Taking off the outer wrapper leaves another SignatureS rather than an Ed25519 signature, so
  // verification answers false although the innermost signature is valid.
  SignatureS twice(wrapped);
  EXPECT_FALSE(pub->VerifyBytes("payload", twice));

  // The same bytes in another driver's signature type: false, never a crash.
  OtherSignature foreign(sig->Bytes());
  // The bytes are those of a signature that has just verified, so the refusal can come only from
  // the type of the object.
  EXPECT_FALSE(pub->VerifyBytes("payload", foreign));
  EXPECT_FALSE(sig->Equals(foreign));
  // Here the foreign signature sits inside a wrapper, so the type has to be checked again after
  // unwrapping.
  EXPECT_FALSE(pub->VerifyBytes("payload", SignatureS(std::make_shared<OtherSignature>(""))));

  // The other registered drivers' real signatures and keys.
  for (const char* name : {"secp256k1", "sm2"}) {
    SCOPED_TRACE(name);
    // The lookup goes by name, so both drivers must be registered before this test runs; a name
    // that is not found stops the test here.
    auto driver = crypto::New(name);
    ASSERT_TRUE(driver);
    auto key = (*driver)->GenKey();
    ASSERT_TRUE(key);
    crypto::SignaturePtr theirs = (*key)->Sign("payload");
    ASSERT_NE(theirs, nullptr);
    EXPECT_FALSE(pub->VerifyBytes("payload", *theirs));
    EXPECT_FALSE(sig->Equals(*theirs));
    EXPECT_FALSE(pub->Equals(*(*key)->PubKey()));
    EXPECT_FALSE((*priv)->Equals(**key));
  }
}

// Keys and signatures are shared between threads; each signs and checks.
TEST(Ed25519DriverTest, ConcurrentUse) {
  auto priv = D().GenKey();
  ASSERT_TRUE(priv);
  const crypto::PubKeyPtr pub = (*priv)->PubKey();
  // The threads only add to this counter, and the one check on it comes after the join.
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // The thread and round numbers make each message different, from "0:0" to "3:24", so a
        // result mixed up between threads would not verify.
        const std::string msg = std::to_string(t) + ":" + std::to_string(i);
        crypto::SignaturePtr sig = (*priv)->Sign(msg);
        // Adds 1 only when the signature fits its own message and fails for the same message with
        // a dot added; 4 threads of 25 rounds must reach 100.
        good += pub->VerifyBytes(msg, *sig) && !pub->VerifyBytes(msg + ".", *sig);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 100);
}

// Arbitrary bytes as key and signature only ever answer false.
TEST(Ed25519DriverTest, GarbageNeverVerifies) {
  // A fixed seed makes rand() repeat its sequence, so with the same C library a failing round can
  // be run again.
  std::srand(99);
  for (int i = 0; i < 200; ++i) {
    // Signature lengths run from 0 to 129, which covers padded, exact and cut input. The key stays
    // at 32 bytes, since any other length would be refused before verification.
    Bytes pub(32, '\0'), sig(static_cast<size_t>(std::rand() % 130), '\0');
    for (char& c : pub) c = static_cast<char>(std::rand());
    for (char& c : sig) c = static_cast<char>(std::rand());
    EXPECT_FALSE(CheckSigned(pub, "msg", sig));
  }
}

}  // namespace
}  // namespace corvane::ed25519
