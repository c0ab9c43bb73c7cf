#include "corvane/types/execname.h"

namespace types {
namespace {

// The bytes that GetParaExecName keeps, as a view into `execer`.
corvane::ByteView ParaExecName(corvane::ByteView execer) {
  if (!execer.starts_with(ParaKey)) return execer;
  // ParaKey holds two of the three full stops; the third ends the title.
  const size_t dot = execer.find('.', ParaKey.size());
  if (dot == corvane::ByteView::npos || dot + 1 == execer.size()) return execer;
  return execer.substr(dot + 1);
}

}  // namespace

corvane::Bytes GetParaExecName(corvane::ByteView execer) {
  return corvane::Bytes(ParaExecName(execer));
}

corvane::Bytes GetRealExecName(corvane::ByteView execer) {
  const corvane::ByteView e = ParaExecName(execer);
  if (e.starts_with(ParaKey)) return corvane::Bytes(e);
  if (e.starts_with(UserKey)) {
    const corvane::ByteView rest = e.substr(UserKey.size());
    const corvane::ByteView name = rest.substr(0, rest.find('.'));
    if (!name.empty()) return corvane::Bytes(name);
  }
  return corvane::Bytes(e);
}

}  // namespace types
