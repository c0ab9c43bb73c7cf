#include "corvane/types/jsonpb/internal/source_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/common/internal/simd_level.h"

namespace corvane::jsonpb::internal {
namespace {

using corvane::internal::AvailableSimdLevels;
using corvane::internal::SetSimdLevelForTesting;
using corvane::internal::SimdLevel;
using corvane::internal::SimdLevelName;

// Restores the level the binary started with.
class SimdLevelScope {
 public:
  SimdLevelScope() : saved_(corvane::internal::ActiveSimdLevel()) {}
  ~SimdLevelScope() { SetSimdLevelForTesting(saved_); }

 private:
  SimdLevel saved_;
};

// The marks rest on the parser's element being its document's address and
// its index on the tape. A known document pins both: every element names
// the parser's document, and the indices are the tape places of that
// document (root word, "[", two words per number, one per string and
// bracket, ...). A parser that lays out its element otherwise fails here.
TEST(SourceMarks, ElementLayoutOfAKnownDocument) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  ASSERT_EQ(parser.parse(std::string_view(R"([7,"s",{"k":-0},true,-1.5])")).get(root),
            simdjson::SUCCESS);
  std::vector<simdjson::dom::element> order{root};
  for (simdjson::dom::element item : simdjson::dom::array(root)) {
    order.push_back(item);
    if (item.type() == simdjson::dom::element_type::OBJECT) {
      for (auto member : simdjson::dom::object(item)) order.push_back(member.value);
    }
  }
  const std::vector<size_t> want = {1, 2, 4, 5, 7, 10, 11};
  ASSERT_EQ(order.size(), want.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const ElementPlace p = PlaceOf(order[i]);
    EXPECT_EQ(p.doc, &parser.doc) << i;
    EXPECT_EQ(p.index, want[i]) << i;
  }
  // The negative zero is found by that place, and only in its document.
  SourceMarks marks(R"([7,"s",{"k":-0},true,-1.5])", root);
  EXPECT_TRUE(NegativeZero(order[4]));
  EXPECT_FALSE(NegativeZero(order[1]));
  simdjson::dom::parser other;
  simdjson::dom::element same_place;
  ASSERT_EQ(other.parse(std::string_view(R"([7,"s",{"k":0},true,-1.5])")).get(same_place),
            simdjson::SUCCESS);
  simdjson::dom::element zero = same_place.at_pointer("/2/k");
  ASSERT_EQ(PlaceOf(zero).index, want[4]);
  EXPECT_FALSE(NegativeZero(zero));
}

// A mark (a backslash, or an integer "-0" standing as a token) at every
// place of texts across the sixteen-byte steps, at every vector level the
// processor runs; the copy is the text either way.
TEST(SourceMarks, NeedsMarksAtEveryPlaceAndLevel) {
  struct Case {
    const char* token;
    bool needs;
  } cases[] = {
      {"\\", true},  {"-0", true},   {"-01", false}, {"-0.5", false},
      {"-1", false}, {"x-0", false}, {"-", false},
  };
  SimdLevelScope restore;
  for (SimdLevel level : AvailableSimdLevels()) {
    SetSimdLevelForTesting(level);
    for (const Case& c : cases) {
      for (size_t n = 0; n < 40; ++n) {
        for (size_t at = 0; at <= n; ++at) {
          std::string text(n, ' ');
          text.insert(at, c.token);
          SCOPED_TRACE(std::string(SimdLevelName(level)) + " \"" + text + "\"");
          EXPECT_EQ(NeedsMarks(text), c.needs);
          std::string copy(text.size(), '~');
          EXPECT_EQ(CopyNeedingMarks(text, copy.data()), c.needs);
          EXPECT_EQ(copy, text);
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvane::jsonpb::internal
