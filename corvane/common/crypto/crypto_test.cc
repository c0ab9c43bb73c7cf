/*
 * Exercises the registry, the two digest functions and the shared signature classes with minimal
 * types defined here. A registration made in a test body stays in the process-wide tables, and a
 * name given twice stops the process, so each test uses names of its own. The death tests register
 * inside the child process that EXPECT_EXIT runs, which leaves the tables of the test process as
 * they were.
 */
#include "corvane/common/crypto/crypto.h"

#include <gtest/gtest.h>

namespace corvane::crypto {
namespace {

// A driver that makes nothing: enough to exercise the registry.
class NullDriver final : public Crypto {
 public:
  [[nodiscard]] Result<PrivKeyPtr> GenKey() const override { return Fail("none"); }
  [[nodiscard]] Result<PrivKeyPtr> PrivKeyFromBytes(ByteView) const override {
    return Fail("none");
  }
  [[nodiscard]] Result<PubKeyPtr> PubKeyFromBytes(ByteView) const override { return Fail("none"); }
  [[nodiscard]] Result<SignaturePtr> SignatureFromBytes(ByteView) const override {
    return Fail("none");
  }
};

// SigA and SigB store bytes in the same way but are distinct types, so a test can tell the type
// check in Equals from the byte comparison.
class SigA final : public ByteSignature<SigA> {
  using ByteSignature::ByteSignature;
};
class SigB final : public ByteSignature<SigB> {
  using ByteSignature::ByteSignature;
};
class WrapA final : public SignatureWrapper {
  using SignatureWrapper::SignatureWrapper;
};

TEST(Registry, NewFindsExactNamesOnly) {
  const CryptoPtr d = std::make_shared<NullDriver>();
  Register("registry-test", d);
  auto found = New("registry-test");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->get(), d.get());

  // The name is quoted with escapes in the message: a quote, a backslash and control characters
  // are escaped, and 0xff, which is not valid UTF-8, appears as \xff. The printable two-byte
  // character c3 a9 passes through unchanged.
  struct Case {
    std::string name;
    std::string message;
  } cases[] = {
      {"", "unknown driver \"\""},
      {"REGISTRY-TEST", "unknown driver \"REGISTRY-TEST\""},
      {"a\"b\\c\n\t", "unknown driver \"a\\\"b\\\\c\\n\\t\""},
      {std::string("x\x01\xff", 3), "unknown driver \"x\\x01\\xff\""},
      {"\xc3\xa9t\xc3\xa9", "unknown driver \"\xc3\xa9t\xc3\xa9\""},
      {"\v\xc2\x85", "unknown driver \"\\v\\u0085\""},  // a control beyond ASCII
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = New(c.name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(Registry, TypeNumbersNeedNotBeFree) {
  RegisterType("registry-type-a", 4000);
  RegisterType("registry-type-b", 4000);  // accepted although taken
  const std::string name = GetName(4000);
  // Either name is accepted for the shared number, so callers must not rely on which one GetName
  // picks.
  EXPECT_TRUE(name == "registry-type-a" || name == "registry-type-b") << name;
  EXPECT_EQ(GetName(4001), "unknown");
}

TEST(RegistryDeathTest, ProgrammingFaultsStopTheProcess) {
  EXPECT_EXIT(Register("nil-driver", nullptr), ::testing::ExitedWithCode(2),
              "crypto: Register driver is nil");
  EXPECT_EXIT(
      {
        Register("twice", std::make_shared<NullDriver>());
        Register("twice", std::make_shared<NullDriver>());
      },
      ::testing::ExitedWithCode(2), "crypto: Register called twice for driver twice");
  // The two numbers differ (7, then 8), so the repeated name alone stops the process.
  EXPECT_EXIT(
      {
        RegisterType("twice-ty", 7);
        RegisterType("twice-ty", 8);
      },
      ::testing::ExitedWithCode(2), "crypto: Register\\(ty\\) called twice for driver twice-ty");
}

TEST(Hashes, KnownDigests) {
  EXPECT_EQ(ToHex(Sha256("")),
            "0xe3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(ToHex(Sha256("abc")),
            "0xba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(ToHex(Sm3Hash("abc")),
            "0x66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
}

TEST(Signatures, ByteSignatureAndWrapper) {
  const auto a = std::make_shared<SigA>(std::string("\x01\xab", 2));
  const SigA same(std::string("\x01\xab", 2));
  const SigB other_type(std::string("\x01\xab", 2));
  EXPECT_TRUE(a->Equals(same));
  EXPECT_FALSE(a->Equals(other_type));
  EXPECT_FALSE(a->Equals(SigA("")));
  EXPECT_EQ(a->String(), "/01AB.../");
  EXPECT_FALSE(a->IsZero());
  EXPECT_TRUE(SigA("").IsZero());
  EXPECT_EQ(SigA("").String(), "/.../");

  const WrapA w(a);
  EXPECT_EQ(w.Bytes(), a->Bytes());
  EXPECT_EQ(w.String(), "/01AB.../");
  // The wrapper passes the comparison to the SigA it holds. The reverse, a->Equals(w), would be
  // false, because a WrapA is not a SigA.
  EXPECT_TRUE(w.Equals(same));
  EXPECT_FALSE(w.IsZero());
  // One level only: a wrapper of a wrapper unwraps to the inner wrapper.
  EXPECT_EQ(&Unwrap<WrapA>(w), a.get());
  const WrapA ww(std::make_shared<WrapA>(a));
  EXPECT_NE(dynamic_cast<const WrapA*>(&Unwrap<WrapA>(ww)), nullptr);
  EXPECT_EQ(&Unwrap<WrapA>(*a), a.get());
  // The explicit length 3 is needed because the leading zero byte would otherwise end the string
  // at once.
  EXPECT_EQ(UpperHex(std::string("\x00\xff\x10", 3)), "00FF10");
}

}  // namespace
}  // namespace corvane::crypto
