// The logger tree and the root logger.
#include <mutex>

#include "corvane/common/fault.h"
#include "corvane/common/log/internal/logger.h"
#include "corvane/common/log/log.h"

namespace corvane::log {
namespace internal {
void InitStdHandlers();
}  // namespace internal

namespace {

constexpr std::string_view kErrorKey = "LOG_ERROR";

// Pads an odd-length context list so that every key has a value.
void Normalize(std::vector<Value>& ctx) {
  // An odd count plus three is even again: a lone "key" becomes key, nil, LOG_ERROR and the
  // notice. MakeContext leaves room for these three.
  if (ctx.size() % 2 != 0) {
    ctx.emplace_back(nullptr);
    ctx.emplace_back(kErrorKey);
    ctx.emplace_back("Normalized odd number of arguments by adding nil");
  }
}

// Holds one handler, replaced as a whole; every call goes to the handler
// held at that moment.
class SwapHandler final : public Handler {
 public:
  explicit SwapHandler(HandlerPtr h) : h_(std::move(h)) {}
  [[nodiscard]] corvane::Status Log(Record& r) override { return Get()->Log(r); }
  Lvl MaxLevel() const override { return Get()->MaxLevel(); }
  void SetMaxLevel(Lvl lvl) override { Get()->SetMaxLevel(lvl); }
  void Swap(HandlerPtr h) { h_.store(std::move(h)); }
  // Returns a shared copy, which keeps the handler alive through a running Log even when Swap
  // replaces it meanwhile.
  HandlerPtr Get() const { return h_.load(); }

 private:
  std::atomic<HandlerPtr> h_;
};

// One SwapHandler is shared by the whole tree, so SetHandler on any logger in it redirects them
// all. ctx_ already contains the ancestors' pairs, so a write needs no walk up the tree, and
// children_ owns the children, which live at least as long as their parent.
class LoggerImpl final : public Logger {
 public:
  LoggerImpl(std::vector<Value> ctx, std::shared_ptr<SwapHandler> h, Lvl max_level)
      : Logger(max_level), ctx_(std::move(ctx)), h_(std::move(h)) {}

  HandlerPtr GetHandler() const override { return h_->Get(); }

  void SetHandler(HandlerPtr h) override {
    // Read before h is moved from; h must not be null.
    Lvl lvl = h->MaxLevel();
    h_->Swap(std::move(h));
    max_level_.store(lvl, std::memory_order_relaxed);
    for (const auto& child : children_) child->SetMaxLevel(lvl);
  }

  void SetMaxLevel(Lvl lvl) override { max_level_.store(lvl, std::memory_order_relaxed); }

 protected:
  void Write(Lvl lvl, std::string_view msg, const Frame& call, std::vector<Value> ctx) override {
    Record r;
    r.time = std::chrono::system_clock::now();
    r.lvl = lvl;
    r.msg = msg;
    r.call = call;
    // Only the call's pairs need padding, as NewChild has already made ctx_ even; padding before
    // the join keeps keys and values aligned.
    Normalize(ctx);
    r.ctx.reserve(ctx_.size() + ctx.size() + 2);
    r.ctx = ctx_;
    for (auto& v : ctx) r.ctx.push_back(std::move(v));
    (void)h_->Log(r);  // a write error has nowhere to go
  }

  LoggerPtr NewChild(std::vector<Value> ctx) override {
    Normalize(ctx);
    std::vector<Value> all = ctx_;
    for (auto& v : ctx) all.push_back(std::move(v));
    // The level comes from the handler held now, not from this logger's own max_level_.
    auto child = std::make_shared<LoggerImpl>(std::move(all), h_, h_->MaxLevel());
    children_.push_back(child);
    return child;
  }

 private:
  std::vector<Value> ctx_;
  std::shared_ptr<SwapHandler> h_;
  std::vector<LoggerPtr> children_;
};

LoggerPtr& RootSlot() {
  // Never deleted, so the root logger can still be used while static objects are destroyed at
  // exit.
  static LoggerPtr* slot = new LoggerPtr();
  return *slot;
}

}  // namespace

LoggerPtr internal::NewTopLogger() {
  auto discard = FuncHandler([](Record&) { return corvane::Status{}; });
  return std::make_shared<LoggerImpl>(std::vector<Value>{}, std::make_shared<SwapHandler>(discard),
                                      LvlDebug);
}

void Init() {
  if (RootSlot() != nullptr) return;
  internal::InitStdHandlers();
  auto root = internal::NewTopLogger();
  corvane::OutputSink& sink = corvane::Output();
  if (&sink == &corvane::StandardOutputSink()) {
    root->SetHandler(StdoutHandler());
  } else {
    const bool terminal = sink.IsTerminal(corvane::OutputStream::kStdout);
    root->SetHandler(StreamHandler(SinkWriter(sink, corvane::OutputStream::kStdout),
                                   terminal ? TerminalFormat() : LogfmtFormat()));
  }
  // Published last, when the handler is in place; a later Init finds the slot filled and returns.
  RootSlot() = root;
}

Logger& Root() {
  if (RootSlot() == nullptr) corvane::Fault("logger used before start-up");
  return *RootSlot();
}

}  // namespace corvane::log
