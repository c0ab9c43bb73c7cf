#include "corvane/common/error.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvane
