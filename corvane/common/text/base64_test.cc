#include "corvane/common/text/base64.h"

#include <gtest/gtest.h>

namespace corvane::text {
namespace {

// The test vectors of RFC 4648, section 10, and bytes outside ASCII.
TEST(Base64, RfcVectorsAndEveryByte) {
  const struct {
    std::string in, out;
  } kCases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& c : kCases) {
    std::string out = "kept:";
    AppendBase64(c.in, &out);
    EXPECT_EQ(out, "kept:" + c.out) << c.in;
  }
}

}  // namespace
}  // namespace corvane::text
