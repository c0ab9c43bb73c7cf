/*
 * Builds the text from the inside out. Each open container is a level on a stack, and End turns
 * the innermost one into a string that it hands to Value, which adds it to the parent or, with no
 * level left, keeps it as the result. Key and End need an open level.
 */
#include "corvane/rpc/jsonclient/internal/any_value_formatter.h"

#include <algorithm>

namespace corvane::jsonclient::internal {

void AnyValueFormatter::Start(bool object) {
  levels_.push_back({object, object ? "" : "[", {}, {}, 0});
}

void AnyValueFormatter::Key(std::string_view k) { levels_.back().key.assign(k); }

bool AnyValueFormatter::End() {
  Level lv = std::move(levels_.back());
  levels_.pop_back();
  std::string text;
  if (lv.object) {
    // Stable, so equal keys stay in arrival order and the loop below can keep the last: b:1, a:x,
    // a:y gives map[a:y b:1].
    std::stable_sort(lv.members.begin(), lv.members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    text = "map[";
    bool first = true;
    for (size_t i = 0; i < lv.members.size(); ++i) {
      // A repeated key keeps its last value.
      if (i + 1 < lv.members.size() && lv.members[i + 1].first == lv.members[i].first) continue;
      if (!first) text.push_back(' ');
      first = false;
      text += lv.members[i].first;
      text.push_back(':');
      text += lv.members[i].second;
    }
    text.push_back(']');
  } else {
    text = std::move(lv.text);
    text.push_back(']');
  }
  return Value(std::move(text));
}

bool AnyValueFormatter::Value(std::string text) {
  if (levels_.empty()) {
    result_ = std::move(text);
    return true;
  }
  Level& lv = levels_.back();
  if (lv.object) {
    lv.members.emplace_back(std::move(lv.key), std::move(text));
  } else {
    if (lv.count++ > 0) lv.text.push_back(' ');
    lv.text += text;
  }
  return false;
}

}  // namespace corvane::jsonclient::internal
