// Call stacks for lazy log values.
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corvane/common/log/value.h"

namespace corvane::log {
namespace {

// A deeper stack loses its outermost callers.
constexpr int kMaxFrames = 128;

// The view points into path's own storage. Null gives an empty view.
std::string_view BaseName(const char* path) {
  std::string_view p = path != nullptr ? path : "";
  size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// A frame of the C library, the C++ library, the unwinder or the loader.
bool InRuntime(const void* pc) {
  Dl_info info;
  // An address in no loaded object counts as the program's own, so TrimRuntime stops at it.
  if (dladdr(pc, &info) == 0) return false;
  std::string_view name = BaseName(info.dli_fname);
  // These are prefixes, so that a versioned name such as libc.so.6 matches.
  for (std::string_view lib :
       {"libc.so", "libstdc++.so", "libgcc_s.so", "ld-linux", "libpthread.so"})
    if (name.starts_with(lib)) return true;
  return false;
}

std::string Hex(uintptr_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%" PRIxPTR, v);
  return buf;
}

// Falls back in steps: symbol plus offset, then object file plus offset from its load base, then
// the bare address.
std::string FrameText(const void* pc) {
  Dl_info info;
  if (dladdr(pc, &info) == 0) return Hex(reinterpret_cast<uintptr_t>(pc));
  auto addr = reinterpret_cast<uintptr_t>(pc);
  if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
    int status = 0;
    // Demangling fails for plain C names such as main, and the raw name is kept. The buffer comes
    // from malloc, hence the free below.
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : info.dli_sname;
    std::free(demangled);
    return name + "+" + Hex(addr - reinterpret_cast<uintptr_t>(info.dli_saddr));
  }
  return std::string(BaseName(info.dli_fname)) + "+" +
         Hex(addr - reinterpret_cast<uintptr_t>(info.dli_fbase));
}

}  // namespace

CallStack CallStack::Capture() {
  void* frames[kMaxFrames];
  int n = backtrace(frames, kMaxFrames);
  std::vector<const void*> pcs;
  for (int i = 1; i < n; ++i) pcs.push_back(frames[i]);  // without Capture itself
  return CallStack(std::move(pcs));
}

// Keeps the frames from the first match of pc outward, or the whole stack when pc is not in it.
CallStack CallStack::TrimBelow(const void* pc) const {
  for (size_t i = 0; i < pcs_.size(); ++i)
    if (pcs_[i] == pc) return CallStack(std::vector<const void*>(pcs_.begin() + i, pcs_.end()));
  return *this;
}

CallStack CallStack::TrimRuntime() const {
  // Frames run from innermost to outermost, so the start-up frames are cut from the end. With f,
  // main, __libc_start_main, _start, the first test drops _start, the loop drops the libc frame,
  // and f and main remain.
  size_t n = pcs_.size();
  // The entry point lies in the program itself, just outside the C library.
  if (n >= 2 && !InRuntime(pcs_[n - 1]) && InRuntime(pcs_[n - 2])) --n;
  while (n > 0 && InRuntime(pcs_[n - 1])) --n;
  return CallStack(std::vector<const void*>(pcs_.begin(), pcs_.begin() + n));
}

std::string CallStack::String() const {
  std::string out = "[";
  for (size_t i = 0; i < pcs_.size(); ++i) {
    if (i != 0) out += ' ';
    out += FrameText(pcs_[i]);
  }
  out += ']';
  return out;
}

}  // namespace corvane::log
