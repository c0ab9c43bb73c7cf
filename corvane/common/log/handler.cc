// Handlers: plain, synchronised, lazy-evaluating, stream and the standard ones.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "corvane/common/fault.h"
#include "corvane/common/log/log.h"
#include "corvane/common/thread_annotations.h"

namespace corvane::log {
namespace {

constexpr std::string_view kErrorKey = "LOG_ERROR";

class FdWriterImpl final : public Writer {
 public:
  // The descriptor is borrowed: nothing here closes it, so it must stay open while the writer is
  // in use.
  explicit FdWriterImpl(int fd) : fd_(fd) {}
  [[nodiscard]] corvane::Status Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // write may take fewer bytes than offered, so the loop goes on with the rest, and an
      // interrupted call is repeated. On any other error the bytes already written stay written.
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return corvane::Fail(std::string("write: ") + std::strerror(errno));
      }
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
  }

 private:
  int fd_;
};

class SinkWriterImpl final : public Writer {
 public:
  SinkWriterImpl(corvane::OutputSink& sink, corvane::OutputStream stream)
      : sink_(sink), stream_(stream) {}
  [[nodiscard]] corvane::Status Write(std::string_view bytes) override {
    sink_.Write(stream_, bytes);
    return {};
  }

 private:
  // Held by reference, so the sink must outlive this writer and every handler built on it.
  corvane::OutputSink& sink_;
  corvane::OutputStream stream_;
};

// Log does not compare the record's level with max_level_; the level is only stored and reported,
// and filtering is left to the caller.
class FuncHandlerImpl final : public Handler {
 public:
  FuncHandlerImpl(std::function<corvane::Status(Record&)> fn, Lvl lvl)
      : fn_(std::move(fn)), max_level_(lvl) {}
  [[nodiscard]] corvane::Status Log(Record& r) override { return fn_(r); }
  Lvl MaxLevel() const override { return max_level_.load(std::memory_order_relaxed); }
  void SetMaxLevel(Lvl lvl) override { max_level_.store(lvl, std::memory_order_relaxed); }

 private:
  std::function<corvane::Status(Record&)> fn_;
  std::atomic<Lvl> max_level_;
};

// A handler that wraps another and keeps a level of its own, taken from the
// wrapped handler when it is made.
class WrapperHandler : public Handler {
 public:
  // Reads the level through h_, because h has been moved from by then. This needs h_ to be
  // declared before max_level_, and a non-null handler. Later level changes on either side do not
  // reach the other.
  explicit WrapperHandler(HandlerPtr h) : h_(std::move(h)), max_level_(h_->MaxLevel()) {}
  Lvl MaxLevel() const override { return max_level_.load(std::memory_order_relaxed); }
  void SetMaxLevel(Lvl lvl) override { max_level_.store(lvl, std::memory_order_relaxed); }

 protected:
  HandlerPtr h_;

 private:
  std::atomic<Lvl> max_level_;
};

class SyncHandlerImpl final : public WrapperHandler {
 public:
  using WrapperHandler::WrapperHandler;
  [[nodiscard]] corvane::Status Log(Record& r) override {
    // Held through the whole wrapped call, so for a stream handler it covers both formatting and
    // writing.
    MutexLock lock(&mu_);
    return h_->Log(r);
  }

 private:
  Mutex mu_;  // one record at a time through h_
};

// The error that stands in for a lazy value that cannot be evaluated.
corvane::Error BadLazy(const LazyBox& box) {
  switch (box.kind) {
    case LazyKind::kNotFunc: return corvane::Error::New("INVALID_LAZY, not func: " + box.text);
    case LazyKind::kTakesArgs:
      return corvane::Error::New("INVALID_LAZY, func takes args: " + box.text);
    // Covers a function without a result; kFunc does not get here, because LazyHandlerImpl
    // evaluates it instead.
    default: return corvane::Error::New("INVALID_LAZY, no func return val: " + box.text);
  }
}

class LazyHandlerImpl final : public WrapperHandler {
 public:
  using WrapperHandler::WrapperHandler;
  [[nodiscard]] corvane::Status Log(Record& r) override {
    bool had_error = false;
    // Only values, at the odd indexes, are evaluated; a box used as a key is left alone.
    for (size_t i = 1; i < r.ctx.size(); i += 2) {
      const LazyBox* box = r.ctx[i].lazy();
      if (box == nullptr) continue;
      if (box->kind == LazyKind::kFunc) {
        // The result is built before the slot is overwritten, since the box may live only as long
        // as that slot.
        Value v = box->eval();
        // A captured stack begins inside the logging code, so it is cut to start at the record's
        // call site, and then loses its runtime frames at the outer end.
        if (auto* stack = std::get_if<CallStack>(&v.variant()))
          v = Value(stack->TrimBelow(r.call.pc).TrimRuntime());
        r.ctx[i] = std::move(v);
      } else {
        had_error = true;
        r.ctx[i] = Value(BadLazy(*box));
      }
    }
    // One marker pair is added however many values failed.
    if (had_error) {
      r.ctx.emplace_back(kErrorKey);
      r.ctx.emplace_back("bad lazy");
    }
    return h_->Log(r);
  }
};

// The slot is never deleted, so code that logs during static destruction still finds its handler.
HandlerPtr& StdoutSlot() {
  static HandlerPtr* slot = new HandlerPtr();
  return *slot;
}
HandlerPtr& StderrSlot() {
  static HandlerPtr* slot = new HandlerPtr();
  return *slot;
}

}  // namespace

WriterPtr FdWriter(int fd) { return std::make_shared<FdWriterImpl>(fd); }

WriterPtr SinkWriter(corvane::OutputSink& sink, corvane::OutputStream stream) {
  return std::make_shared<SinkWriterImpl>(sink, stream);
}

HandlerPtr FuncHandler(std::function<corvane::Status(Record&)> fn, Lvl max_level) {
  return std::make_shared<FuncHandlerImpl>(std::move(fn), max_level);
}

HandlerPtr SyncHandler(HandlerPtr h) { return std::make_shared<SyncHandlerImpl>(std::move(h)); }

HandlerPtr LazyHandler(HandlerPtr h) { return std::make_shared<LazyHandlerImpl>(std::move(h)); }

HandlerPtr StreamHandler(WriterPtr w, Format format) {
  HandlerPtr plain = FuncHandler(
      [w = std::move(w), format = std::move(format)](Record& r) { return w->Write(format(r)); },
      LvlDebug);
  // The order matters: lazy values are evaluated before the mutex is taken, so a slow one does not
  // block other threads, while formatting and writing stay serial. Each wrapper copies the level
  // below it, so all start at LvlDebug.
  return LazyHandler(SyncHandler(std::move(plain)));
}

HandlerPtr StdoutHandler() {
  // InitStdHandlers must have run first; until then the slot is null.
  if (StdoutSlot() == nullptr) corvane::Fault("logger used before start-up");
  return StdoutSlot();
}

HandlerPtr StderrHandler() {
  if (StderrSlot() == nullptr) corvane::Fault("logger used before start-up");
  return StderrSlot();
}

bool IsTerminal(int fd) {
  termios t;
  // tcgetattr fails on files and pipes, which is what tells them from a terminal.
  return ::tcgetattr(fd, &t) == 0;
}

namespace internal {

// Assigns the slots without a lock, so it must finish before other threads ask for the handlers.
void InitStdHandlers() {
  StdoutSlot() = StreamHandler(FdWriter(STDOUT_FILENO), LogfmtFormat());
  StderrSlot() = StreamHandler(FdWriter(STDERR_FILENO), LogfmtFormat());
  // Each descriptor gets the coloured format when it is a terminal itself.
  if (IsTerminal(STDOUT_FILENO))
    StdoutSlot() = StreamHandler(FdWriter(STDOUT_FILENO), TerminalFormat());
  if (IsTerminal(STDERR_FILENO))
    StderrSlot() = StreamHandler(FdWriter(STDERR_FILENO), TerminalFormat());
}

}  // namespace internal
}  // namespace corvane::log
