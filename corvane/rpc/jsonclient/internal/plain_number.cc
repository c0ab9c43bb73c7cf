#include "corvane/rpc/jsonclient/internal/plain_number.h"

#include <charconv>
#include <string_view>

namespace corvane::jsonclient::internal {

void FormatPlainNumber(double v, std::string* out) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = s.find('e');
  int exp = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
  if (exp < -4 || exp >= 6) {
    out->assign(s);  // d.ddde+XX, as printf's %e with the shortest digits
    return;
  }
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  out->assign(buf, r.ptr);
}

}  // namespace corvane::jsonclient::internal
