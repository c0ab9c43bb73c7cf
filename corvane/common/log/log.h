// The leveled, structured logger.
//
// A log line is a message plus alternating key/value context pairs, written
// by a handler in the key=value format or the coloured terminal format.
// Loggers form a tree under the root logger; a child carries fixed context
// pairs and shares its parent's handler.
//
//   auto tlog = log::New("module", "types");
//   tlog->Error("chain config " + key + " not found");
//   tlog->Info("sent", "peer", addr, "bytes", n);
//
// A call above the logger's maximum level returns after one comparison: no
// clock read, no allocation, no context value built.
//
// Thread contract: logging calls are thread-safe. Making children and
// changing handlers or levels are start-up operations and are not
// synchronised against each other.
#ifndef CORVANE_COMMON_LOG_LOG_H_
#define CORVANE_COMMON_LOG_LOG_H_

#include <atomic>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvane/common/error.h"
#include "corvane/common/log/value.h"
#include "corvane/common/output.h"

namespace corvane::log {

// Levels: lower is more severe.
using Lvl = int;
inline constexpr Lvl LvlCrit = 0;
inline constexpr Lvl LvlError = 1;
inline constexpr Lvl LvlWarn = 2;
inline constexpr Lvl LvlInfo = 3;
inline constexpr Lvl LvlDebug = 4;

// "crit", "eror", "warn", "info" or "dbug". Any other level is a
// programming fault ("bad level").
std::string_view LvlString(Lvl lvl);

// The code that made a logging call.
struct Frame {
  const char* file = "";
  int line = 0;
  const char* function = "";
  const void* pc = nullptr;  // the return address into the calling code
};

// A message together with the frame of the call that logs it; made
// implicitly from any text at the call site.
class Msg {
 public:
  template <class S>
  requires std::is_convertible_v<const S&, std::string_view> Msg(
      const S& text, const char* file = __builtin_FILE(), int line = __builtin_LINE(),
      const char* function = __builtin_FUNCTION())
      : text_(text), frame_{file, line, function} {}

  std::string_view text() const { return text_; }
  const Frame& frame() const { return frame_; }

 private:
  std::string_view text_;
  Frame frame_;
};

struct RecordKeyNames {
  std::string_view time = "t";
  std::string_view msg = "msg";
  std::string_view lvl = "lvl";
};

// One log call on its way to the handlers; it belongs to that call's thread.
struct Record {
  Time time;
  Lvl lvl = LvlDebug;
  std::string msg;
  std::vector<Value> ctx;  // alternating keys and values
  Frame call;
  RecordKeyNames key_names;
};

// Writes records. Log returns the write's error; loggers drop it.
// Thread contract: concurrent logging calls reach Log together, so a handler
// in use is thread-safe. FuncHandler's function runs unsynchronised;
// StreamHandler and SyncHandler serialise their writes.
class Handler {
 public:
  virtual ~Handler() = default;
  [[nodiscard]] virtual corvane::Status Log(Record& r) = 0;
  virtual Lvl MaxLevel() const = 0;
  virtual void SetMaxLevel(Lvl lvl) = 0;
};
using HandlerPtr = std::shared_ptr<Handler>;

// Turns a record into the bytes of one line.
using Format = std::function<std::string(const Record&)>;

// A destination for formatted lines; each Write is one line.
// Thread contract: a StreamHandler calls Write under its own lock; a writer
// shared by several handlers needs a lock of its own.
class Writer {
 public:
  virtual ~Writer() = default;
  [[nodiscard]] virtual corvane::Status Write(std::string_view bytes) = 0;
};
using WriterPtr = std::shared_ptr<Writer>;

// A writer over a file descriptor (not owned).
WriterPtr FdWriter(int fd);
// A writer that hands each line to `sink` as text for `stream`; never
// fails. The sink is not owned and must outlive the writer.
WriterPtr SinkWriter(corvane::OutputSink& sink, corvane::OutputStream stream);

// Handlers.
HandlerPtr FuncHandler(std::function<corvane::Status(Record&)> fn, Lvl max_level = LvlDebug);
// Writes format(record) to w in one write; synchronised and lazy-evaluating.
HandlerPtr StreamHandler(WriterPtr w, Format format);
// Serialises h's Log under a lock of its own.
HandlerPtr SyncHandler(HandlerPtr h);
// Evaluates the Lazy values of a record before passing it to h.
HandlerPtr LazyHandler(HandlerPtr h);

// Formats.
Format LogfmtFormat();
Format TerminalFormat();

// The process-wide handlers on standard output and standard error.
HandlerPtr StdoutHandler();
HandlerPtr StderrHandler();

class Logger;
using LoggerPtr = std::shared_ptr<Logger>;

// A logger of the tree. Only the maximum level lives here, so that the level
// test of a call is one inline comparison.
class Logger {
 public:
  virtual ~Logger() = default;

  template <class... A>
  void Crit(Msg msg, A&&... ctx) {
    if (LvlCrit <= max_level_.load(std::memory_order_relaxed))
      Emit(LvlCrit, msg, std::forward<A>(ctx)...);
  }
  template <class... A>
  void Debug(Msg msg, A&&... ctx) {
    if (LvlDebug <= max_level_.load(std::memory_order_relaxed))
      Emit(LvlDebug, msg, std::forward<A>(ctx)...);
  }
  template <class... A>
  void Error(Msg msg, A&&... ctx) {
    if (LvlError <= max_level_.load(std::memory_order_relaxed))
      Emit(LvlError, msg, std::forward<A>(ctx)...);
  }
  virtual HandlerPtr GetHandler() const = 0;
  template <class... A>
  void Info(Msg msg, A&&... ctx) {
    if (LvlInfo <= max_level_.load(std::memory_order_relaxed))
      Emit(LvlInfo, msg, std::forward<A>(ctx)...);
  }
  // A child whose fixed context is this logger's followed by ctx; it shares
  // this logger's handler and takes on its current maximum level.
  template <class... A>
  LoggerPtr New(A&&... ctx) {
    return NewChild(MakeContext(std::forward<A>(ctx)...));
  }
  // Installs h for this logger's tree, takes on h's level and passes it to
  // the direct children.
  virtual void SetHandler(HandlerPtr h) = 0;
  // Changes this logger's own level only.
  virtual void SetMaxLevel(Lvl lvl) = 0;
  template <class... A>
  void Warn(Msg msg, A&&... ctx) {
    if (LvlWarn <= max_level_.load(std::memory_order_relaxed))
      Emit(LvlWarn, msg, std::forward<A>(ctx)...);
  }

  Lvl MaxLevel() const { return max_level_.load(std::memory_order_relaxed); }

 protected:
  // The written path, out of line so that the level test stays small.
  template <class... A>
  [[gnu::noinline]] void Emit(Lvl lvl, const Msg& msg, A&&... ctx) {
    Frame call = msg.frame();
    call.pc = __builtin_return_address(0);  // Emit is never inlined: this is the caller
    Write(lvl, msg.text(), call, MakeContext(std::forward<A>(ctx)...));
  }

  explicit Logger(Lvl max_level) : max_level_(max_level) {}
  virtual void Write(Lvl lvl, std::string_view msg, const Frame& call, std::vector<Value> ctx) = 0;
  virtual LoggerPtr NewChild(std::vector<Value> ctx) = 0;

  std::atomic<Lvl> max_level_;

 private:
  // The context values of a call: its arguments in order, or the pairs of a
  // lone Ctx table, with room for three more.
  template <class... A>
  static std::vector<Value> MakeContext(A&&... args) {
    std::vector<Value> ctx;
    if constexpr (sizeof...(A) == 1 && (std::is_same_v<std::decay_t<A>, Ctx> && ...)) {
      const Ctx& table = (args, ...);
      ctx.reserve(2 * table.size() + 3);
      for (const auto& [k, v] : table) {
        ctx.emplace_back(k);
        ctx.push_back(v);
      }
    } else {
      ctx.reserve(sizeof...(A) + 3);
      (ctx.emplace_back(std::forward<A>(args)), ...);
    }
    return ctx;
  }
};

// The logging start-up: the standard handlers and the root logger, which
// writes every level to standard output. With a process output sink other
// than the standard one (common/output.h), the root logger writes through
// that sink instead, as kStdout text, in the terminal format when the sink
// says kStdout is a terminal. Start-up calls it once, after the sink is set.
void Init();

// The root logger.
Logger& Root();

// A child of the root logger.
template <class... A>
LoggerPtr New(A&&... ctx) {
  return Root().New(std::forward<A>(ctx)...);
}

// True when fd is a terminal (its terminal attributes can be read).
bool IsTerminal(int fd);

}  // namespace corvane::log

#endif  // CORVANE_COMMON_LOG_LOG_H_
