#include "corvane/common/text/float_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane::text {
namespace {

TEST(FloatText, Doubles) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {100000, "100000"},
      {123.456, "123.456"},
      {1e-6, "0.000001"},
      {1.5e-6, "0.0000015"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1e-7"},
      {1e20, "100000000000000000000"},
      // The shortest digits padded with zeros, not the double's exact value
      // (123456789012345677824).
      {1.2345678901234568e20, "123456789012345680000"},
      {5.5358895116434438e19, "55358895116434440000"},
      {1e21, "1e+21"},
      {-1.5e300, "-1.5e+300"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = "x";
    AppendFloatText(c.v, FloatWidth::k64, &out);
    EXPECT_EQ(out, std::string("x") + c.text);
    EXPECT_EQ(FloatText(c.v), c.text);
  }
}

// A 32-bit width takes its own shortest digits and its own limits.
TEST(FloatText, Floats) {
  struct Case {
    float v;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},
      {-3.25f, "-3.25"},
      {16777216.0f, "16777216"},
      {1e20f, "100000000000000000000"},
      {1e21f, "1e+21"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string out;
    AppendFloatText(c.v, FloatWidth::k32, &out);
    EXPECT_EQ(out, c.text);
  }
  // The same value at 64 bits shows all the digits of the float.
  EXPECT_EQ(FloatText(0.1f), "0.10000000149011612");
}

}  // namespace
}  // namespace corvane::text
