#include "corvane/rpc/jsonclient/internal/plain_number.h"

#include "corvane/common/text/internal/float_layout.h"

namespace corvane::jsonclient::internal {

void FormatPlainNumber(double v, std::string* out) {
  // printf's %g with the shortest digits: %e below 1e-4 and from 1e6 on.
  const text::internal::ShortestDigits d = text::internal::ShortestDigitsOf(v);
  out->clear();
  text::internal::AppendFloatLayout(d, d.exp < -4 || d.exp >= 6, 2, out);
}

}  // namespace corvane::jsonclient::internal
