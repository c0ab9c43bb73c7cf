// What the parsed document no longer shows of its source text, and the
// reader's rules need: the text between the quotes of a string as written
// (enum names, numbers given as strings and the non-finite texts are taken
// raw, without unescaping), and which integers were written "-0" (a float
// field reads them as negative zero). Built only for texts that have a
// backslash or a "-0" at all, which is rare.
//
// Thread contract: marks belong to the read that made them, on its thread;
// the lookups below see only the marks of the read under way on the
// calling thread.
#ifndef CORVANE_TYPES_JSONPB_INTERNAL_SOURCE_MARKS_H_
#define CORVANE_TYPES_JSONPB_INTERNAL_SOURCE_MARKS_H_

#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <simdjson.h>

namespace corvane::jsonpb::internal {

// An element is its document and its place on the document's tape; the
// parser offers no public name for either, and integers have no other
// identity. PlaceOf reads them from the element's bytes, which hold exactly
// these two in this order (source_marks_test.cc checks it on a known
// document, so a parser that changes the layout fails the build's tests).
struct ElementPlace {
  const void* doc;
  size_t index;
};
ElementPlace PlaceOf(simdjson::dom::element el);

class SourceMarks {
 public:
  // Marks the strings and numbers of `root`, parsed from `text` (which
  // must outlive the marks), when the text needs it.
  SourceMarks(std::string_view text, simdjson::dom::element root);
  // The same when whether the text needs them is known: `needed` is
  // NeedsMarks(text).
  SourceMarks(std::string_view text, simdjson::dom::element root, bool needed);
  ~SourceMarks();
  SourceMarks(const SourceMarks&) = delete;
  SourceMarks& operator=(const SourceMarks&) = delete;

 private:
  friend std::string_view RawString(simdjson::dom::element el);
  friend bool NegativeZero(simdjson::dom::element el);

  void Walk(std::string_view text, simdjson::dom::element root);

  const void* doc_ = nullptr;
  std::unordered_map<const char*, std::string_view>
      raw_;                                   // decoded text -> its source, when they differ
  std::unordered_set<size_t> negative_zero_;  // integers written "-0"
  const SourceMarks* outer_;                  // the marks of an enclosing read
};

// Whether `text` may hold a string with an escape or an integer "-0".
bool NeedsMarks(std::string_view text);
// The same while copying `text` to `out` (room for its size), in one pass.
bool CopyNeedingMarks(std::string_view text, char* out);

// The text between the quotes of string `el` as its source has it.
std::string_view RawString(simdjson::dom::element el);

// Whether `el` is an integer zero written with a minus sign.
bool NegativeZero(simdjson::dom::element el);

}  // namespace corvane::jsonpb::internal

#endif  // CORVANE_TYPES_JSONPB_INTERNAL_SOURCE_MARKS_H_
