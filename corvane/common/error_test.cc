#include "corvane/common/error.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "corvane/common/hex.h"
#include "testing/header_example.h"

namespace corvane {
namespace {

TEST(Error, EqualityIsIdentityNotMessage) {
  Error a = Error::New("same");
  Error b = Error::New("same");
  Error a2 = a;
  EXPECT_EQ(a.message(), b.message());
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == a2);
}

Status FailsWith(const Error& e) { return Fail(e); }

Status Forwards(const Error& e) {
  CORVANE_RETURN_IF_ERROR(FailsWith(e));
  return {};
}

TEST(Error, ReturnIfErrorKeepsIdentity) {
  Error e = Error::New("x");
  Status s = Forwards(e);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error() == e);
}

// A result that counts how often it is made, so the tests see that each
// macro evaluates its expression once.
struct Source {
  int calls = 0;
  Result<std::unique_ptr<int>> Next(Result<int> r) {
    ++calls;
    if (!r) return Fail(r.error());
    return std::make_unique<int>(*r);
  }
};

// Declares its variable; the value is move-only.
Result<int> Doubled(Source* src, Result<int> in) {
  CORVANE_ASSIGN_OR_RETURN(std::unique_ptr<int> p, src->Next(std::move(in)));
  return *p * 2;
}

// Assigns to a variable declared before, twice in one function, from a
// function that returns Status.
Status Sum(Source* src, Result<int> a, Result<int> b, int* out) {
  std::unique_ptr<int> p;
  CORVANE_ASSIGN_OR_RETURN(p, src->Next(std::move(a)));
  *out = *p;
  CORVANE_ASSIGN_OR_RETURN(p, src->Next(std::move(b)));
  *out += *p;
  return {};
}

TEST(Error, AssignOrReturnMovesTheValueIn) {
  Source src;
  Result<int> r = Doubled(&src, 21);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 42);
  EXPECT_EQ(src.calls, 1);

  int sum = 0;
  ASSERT_TRUE(Sum(&src, 2, 3, &sum));
  EXPECT_EQ(sum, 5);
  EXPECT_EQ(src.calls, 3);
}

TEST(Error, AssignOrReturnPassesTheErrorUpAndStops) {
  Error e = Error::New("first");
  Source src;
  Result<int> r = Doubled(&src, Fail(e));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error() == e);
  EXPECT_EQ(src.calls, 1);

  int sum = -1;
  Status s = Sum(&src, 7, Fail(e), &sum);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error() == e);
  EXPECT_EQ(sum, 7);  // the first step ran, the rest did not
  EXPECT_EQ(src.calls, 3);
}

// error.h's example, verbatim; HeaderExampleCompilesAsWritten holds the two
// together.
// BEGIN example
Result<Bytes> ReadKey(std::string_view text) {
  CORVANE_ASSIGN_OR_RETURN(Bytes key, FromHex(text));
  if (key.size() != 32) return Fail("want 32 key bytes");
  return key;
}

Status CheckKey(std::string_view text) {
  CORVANE_RETURN_IF_ERROR(ReadKey(text));
  return {};
}
// END example

TEST(Error, HeaderExampleCompilesAsWritten) {
  const std::filesystem::path here(__FILE__);
  const std::string copy = testing::MarkedLines(here, "example");
  ASSERT_NE(copy, "") << "no example block in " << here;
  EXPECT_EQ(testing::HeaderExample(here.parent_path() / "error.h"), copy);

  const std::string key = "0x" + std::string(64, 'a');
  ASSERT_TRUE(ReadKey(key));
  EXPECT_EQ(*ReadKey(key), std::string(32, '\xaa'));
  EXPECT_TRUE(CheckKey(key));
  Status short_key = CheckKey("0xaa");
  ASSERT_FALSE(short_key);
  EXPECT_EQ(short_key.error().message(), "want 32 key bytes");
  Status bad_digit = CheckKey("0xzz");
  ASSERT_FALSE(bad_digit);
  EXPECT_EQ(bad_digit.error().message(), FromHex("0xzz").error().message());
}

}  // namespace
}  // namespace corvane
