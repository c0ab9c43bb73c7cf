/*
 * Recovers source details that a parsed document drops, by walking the document tree and the JSON
 * text in step, one token per tree node. A quick scan first decides whether the text can hold such
 * details at all, so most reads skip the walk. Strings are then found by the address of their
 * decoded text, integers by their tape index. The constructor publishes the object in a
 * thread-local pointer that the lookups read, and the destructor puts back the previous one, so
 * nested reads must end in reverse order.
 */
#include "corvane/types/jsonpb/internal/source_marks.h"

#include <cstring>
#include <type_traits>

#include "corvane/common/internal/simd_level.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace corvane::jsonpb::internal {
namespace {

using corvane::internal::ActiveSimdLevel;
using corvane::internal::SimdLevel;

using simdjson::dom::element;
using simdjson::dom::element_type;

// The marks of the read under way on this thread.
thread_local const SourceMarks* current = nullptr;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool InNumber(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Whether the backslash or minus sign at `i` may start an escape or an integer "-0".
bool MarkAt(std::string_view text, size_t i) {
  // A backslash in valid JSON stands only inside a string, so its neighbours need no check. A "-0"
  // inside a string can also pass the tests below; that costs a needless walk but no wrong mark.
  if (text[i] == '\\') return true;
  if (i + 1 >= text.size() || text[i + 1] != '0') return false;
  // In "[-0]" the bracket before and after makes this a hit; in "1e-0" the "e" before the sign
  // rules it out, and in "-0.5" the point after the zero does.
  const bool starts = i == 0 || IsSpace(text[i - 1]) || text[i - 1] == ',' || text[i - 1] == ':' ||
                      text[i - 1] == '[';
  const bool ends = i + 2 == text.size() || !InNumber(text[i + 2]);
  return starts && ends;
}

// Steps through the tokens of a valid JSON text in order.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : t_(text) {}

  // The text between the quotes of the next string.
  std::string_view String() {
    Skip();
    const size_t start = ++i_;
    while (t_[i_] != '"') i_ += t_[i_] == '\\' ? 2 : 1;
    return t_.substr(start, i_++ - start);
  }
  std::string_view Number() {
    Skip();
    const size_t start = i_;
    while (i_ < t_.size() && InNumber(t_[i_])) ++i_;
    return t_.substr(start, i_ - start);
  }
  // A bracket or a literal.
  void Other() {
    Skip();
    if (t_[i_] >= 'a' && t_[i_] <= 'z') {
      while (i_ < t_.size() && t_[i_] >= 'a' && t_[i_] <= 'z') ++i_;
    } else {
      ++i_;
    }
  }

 private:
  // Commas and colons count as space because the tree already gives the structure; only the tokens
  // have to line up.
  void Skip() {
    while (i_ < t_.size() && (IsSpace(t_[i_]) || t_[i_] == ',' || t_[i_] == ':')) ++i_;
  }
  std::string_view t_;
  size_t i_ = 0;
};

// One pass for both characters, sixteen bytes at a time, copying them to
// `out` when asked to.
template <bool kCopy>
bool Scan(std::string_view text, char* out) {
  const char* s = text.data();
  const size_t n = text.size();
  size_t i = 0;
  bool found = false;
#if defined(__SSE2__)
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i minus = _mm_set1_epi8('-');
  // Below the SSE2 level this is 0, so the vector loop does not run and the byte loop at the end
  // handles the whole text.
  const size_t vector_end = ActiveSimdLevel() >= SimdLevel::kSse2 ? n : 0;
  for (; i + 16 <= vector_end; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    if constexpr (kCopy) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    // Only the copying form gets here after a hit: the answer is known, but the rest of the text
    // must still be copied.
    if (found) continue;
    auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, minus))));
    // Each round clears the lowest set bit. MarkAt gets the whole text, not the block, so a minus
    // sign at offset 15 is still judged by the characters at 16 and 17.
    for (; hits != 0 && !found; hits &= hits - 1)
      found = MarkAt(text, i + static_cast<size_t>(__builtin_ctz(hits)));
    if (found && !kCopy) return true;
  }
#endif
  for (; i < n; ++i) {
    if constexpr (kCopy) out[i] = s[i];
    if (!found && (s[i] == '\\' || s[i] == '-')) found = MarkAt(text, i);
  }
  return found;
}

}  // namespace

// This guards the memcpy below, but a size check cannot tell the order of the two members.
static_assert(std::is_trivially_copyable_v<element> && sizeof(element) == sizeof(ElementPlace));

ElementPlace PlaceOf(element el) {
  ElementPlace p;
  std::memcpy(&p, &el, sizeof p);
  return p;
}

bool NeedsMarks(std::string_view text) { return Scan<false>(text, nullptr); }

bool CopyNeedingMarks(std::string_view text, char* out) { return Scan<true>(text, out); }

SourceMarks::SourceMarks(std::string_view text, element root)
    : SourceMarks(text, root, NeedsMarks(text)) {}

// The object becomes current even when no marks are needed. Its empty tables then hide those of an
// enclosing read, whose marks belong to another document.
SourceMarks::SourceMarks(std::string_view text, element root, bool needed) : outer_(current) {
  current = this;
  if (needed) {
    doc_ = PlaceOf(root).doc;
    Walk(text, root);
  }
}

SourceMarks::~SourceMarks() { current = outer_; }

void SourceMarks::Walk(std::string_view text, element root) {
  Tokens tokens(text);
  // The document in source order, beside the tokens of the text.
  struct Visitor {
    SourceMarks* marks;
    Tokens* tokens;
    void Visit(element el) {
      switch (el.type()) {
        case element_type::ARRAY:
          tokens->Other();
          for (element item : simdjson::dom::array(el)) Visit(item);
          tokens->Other();
          return;
        case element_type::OBJECT:
          tokens->Other();
          for (auto member : simdjson::dom::object(el)) {
            // A key gets no mark, but its token must be consumed or every later token would be
            // paired with the wrong element.
            tokens->String();
            Visit(member.value);
          }
          tokens->Other();
          return;
        case element_type::STRING: {
          const std::string_view raw = tokens->String();
          if (raw.find('\\') != std::string_view::npos)
            marks->raw_.emplace(std::string_view(el).data(), raw);
          return;
        }
        case element_type::INT64: {
          const std::string_view number = tokens->Number();
          // The parsed value of "-0" is plain 0, so only the token shows the sign. A "-0.0"
          // arrives as a double, which keeps its own sign.
          if (int64_t(el) == 0 && number.front() == '-')
            marks->negative_zero_.insert(PlaceOf(el).index);
          return;
        }
        case element_type::UINT64:
        case element_type::DOUBLE: tokens->Number(); return;
        case element_type::BOOL:
        case element_type::NULL_VALUE: tokens->Other(); return;
      }
    }
  } visitor{this, &tokens};
  visitor.Visit(root);
}

std::string_view RawString(element el) {
  const std::string_view decoded(el);
  const SourceMarks* m = current;
  if (m == nullptr || m->doc_ == nullptr || m->raw_.empty()) return decoded;
  auto it = m->raw_.find(decoded.data());
  return it == m->raw_.end() ? decoded : it->second;
}

bool NegativeZero(element el) {
  const SourceMarks* m = current;
  if (m == nullptr || m->negative_zero_.empty()) return false;
  const ElementPlace p = PlaceOf(el);
  // Tape indices repeat between documents, so the index counts only together with the document's
  // address.
  return p.doc == m->doc_ && m->negative_zero_.count(p.index) > 0;
}

}  // namespace corvane::jsonpb::internal
