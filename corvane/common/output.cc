/*
 * Delivers the library's own text to one process-wide sink. Output() picks that sink by reading an
 * atomic pointer which internal::SetOutput stores, and the caller then writes through the virtual
 * Write. The three built-in sinks keep no data of their own, so concurrent writes meet only in
 * stdio's stream locks.
 */
#include "corvane/common/output.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "corvane/common/internal/output.h"

namespace corvane {
namespace {

// One write and one flush through stdio, so the text lands after whatever
// the program wrote to the same stream through stdio before it.
void WriteFile(std::FILE* f, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), f);
  std::fflush(f);
}

class StandardSink final : public OutputSink {
 public:
  void Write(OutputStream stream, std::string_view text) override {
    WriteFile(stream == OutputStream::kStdout ? stdout : stderr, text);
  }
  bool IsTerminal(OutputStream stream) const override {
    // isatty gives 0 on failure too, so a closed descriptor counts as no terminal.
    return ::isatty(stream == OutputStream::kStdout ? STDOUT_FILENO : STDERR_FILENO) == 1;
  }
};

class StderrSink final : public OutputSink {
 public:
  void Write(OutputStream, std::string_view text) override { WriteFile(stderr, text); }
  bool IsTerminal(OutputStream) const override { return ::isatty(STDERR_FILENO) == 1; }
};

class DiscardSink final : public OutputSink {
 public:
  void Write(OutputStream, std::string_view) override {}
};

std::atomic<OutputSink*>& Current() {
  static std::atomic<OutputSink*> current{nullptr};  // trivially destructible
  return current;
}

}  // namespace

OutputSink::~OutputSink() = default;

bool OutputSink::IsTerminal(OutputStream) const { return false; }

OutputSink& StandardOutputSink() {
  static StandardSink* sink = new StandardSink();  // lives until exit
  return *sink;
}

OutputSink& StderrOutputSink() {
  static StderrSink* sink = new StderrSink();
  return *sink;
}

OutputSink& DiscardOutputSink() {
  static DiscardSink* sink = new DiscardSink();
  return *sink;
}

OutputSink& Output() {
  // Pairs with the release store in SetOutput: a thread that sees the new pointer also sees the
  // sink's construction that preceded the store.
  OutputSink* s = Current().load(std::memory_order_acquire);
  return s != nullptr ? *s : StandardOutputSink();
}

namespace internal {

// A null sink brings back the standard one, through the fallback in Output().
void SetOutput(OutputSink* sink) { Current().store(sink, std::memory_order_release); }

}  // namespace internal
}  // namespace corvane
