// Context values of log records.
//
// A log call takes alternating keys and values of many kinds; Value holds one
// of them and keeps enough of its kind for the formats to write it exactly:
// texts, integers of either sign, floating-point numbers, booleans, errors,
// points in time, byte strings, nil, objects with a text form of their own
// (which may fail to make it), lists, records with named fields and lazy
// values evaluated only when a record is handled.
//
//   logger.Info("sent", "peer", addr, "bytes", n, "took", log::Lazy([&] { return Cost(); }));
//
// Thread contract: a Value is immutable once made; copies share their parts.
#ifndef CORVANE_COMMON_LOG_VALUE_H_
#define CORVANE_COMMON_LOG_VALUE_H_

#include <chrono>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "corvane/common/error.h"

namespace corvane::log {

class Value;

using Time = std::chrono::system_clock::time_point;

// An object with a text form of its own. String() may fail; the formats then
// write a fixed replacement instead of failing the log call.
// Thread contract: String() runs on the thread that writes the record; an
// object logged from several threads makes it safe to call concurrently.
class TextForm {
 public:
  virtual ~TextForm() = default;
  [[nodiscard]] virtual corvane::Result<std::string> String() const = 0;
};

// A byte string, written as its list of byte values ("[1 2 3]"). Plain
// std::string values are texts; wrap bytes to log them as bytes.
struct ByteString {
  std::string bytes;
};

// A list of values, written as "[a b c]".
struct List {
  std::vector<Value> items;
};

// A record with named fields, written as "{Name:value Other:value}".
struct Fields {
  std::vector<std::pair<std::string, Value>> fields;
};

// The calling thread's stack, innermost frame first, as return addresses.
// Returned by a Lazy, it is cut by the lazy handler to the frames from the
// logging call outward, without the C and C++ run-time's outer frames.
// Written as "[frame frame ...]", each frame as symbol+0xoffset when the
// symbol is known, else module+0xoffset.
class CallStack {
 public:
  CallStack() = default;
  explicit CallStack(std::vector<const void*> pcs) : pcs_(std::move(pcs)) {}
  // The stack of the code that calls Capture.
  [[gnu::noinline]] static CallStack Capture();
  // The frames from the one that returns to pc outward; all of them when no
  // frame does.
  CallStack TrimBelow(const void* pc) const;
  // Without the outer frames of the run-time: the C library, the C++
  // library and the program's entry point.
  CallStack TrimRuntime() const;
  const std::vector<const void*>& pcs() const { return pcs_; }
  std::string String() const;

 private:
  std::vector<const void*> pcs_;
};

// A table of context pairs, accepted as the only context argument of a call.
using Ctx = std::map<std::string, Value, std::less<>>;

// What a lazy value turned out to hold, decided when it was made.
enum class LazyKind {
  kFunc,       // a callable without arguments that gives a result: `eval` runs it
  kNotFunc,    // not callable: written as an INVALID_LAZY error
  kTakesArgs,  // a callable that needs arguments: an INVALID_LAZY error
  kNoResult,   // a callable that gives nothing: an INVALID_LAZY error
};

// The part of a Value that a Lazy becomes (Value::lazy()). The lazy handler
// (LazyHandler) replaces it by eval() for kFunc and by an error naming `text`
// otherwise; a format that meets it unevaluated writes `text`.
struct LazyBox {
  LazyKind kind;
  std::function<Value()> eval;  // set for kFunc only
  std::string text;             // the wrapped value's default text form
};

// A lazy value: a callable run only when a record is handled, so a dropped
// call never pays for it. A callable without arguments that gives one result
// is replaced by that result, several results (a std::tuple) by a List. A
// wrapped value that is not callable, needs arguments or gives nothing
// becomes an INVALID_LAZY error in the record. Making one never allocates.
template <class F>
struct Lazy {
  explicit Lazy(F f) : fn(std::move(f)) {}
  F fn;
};
template <class F>
Lazy(F) -> Lazy<F>;

class Value {
 public:
  using Variant =
      std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, corvane::Error,
                   Time, std::shared_ptr<const TextForm>, ByteString, std::shared_ptr<const List>,
                   std::shared_ptr<const Fields>, std::shared_ptr<const LazyBox>, CallStack>;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  template <std::integral T>
  requires(!std::same_as<T, bool>) Value(T i) {
    if constexpr (std::is_signed_v<T>) {
      v_ = static_cast<int64_t>(i);
    } else {
      v_ = static_cast<uint64_t>(i);
    }
  }
  template <std::floating_point T>
  Value(T f) : v_(static_cast<double>(f)) {}
  Value(const char* s) {
    if (s != nullptr) v_ = std::string(s);
  }
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(corvane::Error e) : v_(std::move(e)) {}
  Value(Time t) : v_(t) {}
  // A null pointer stands for an absent object and is written "nil".
  template <class T>
  requires std::derived_from<T, TextForm> Value(std::shared_ptr<T> p)
      : v_(std::shared_ptr<const TextForm>(std::move(p))) {}
  Value(ByteString b) : v_(std::move(b)) {}
  Value(List l) : v_(std::make_shared<const List>(std::move(l))) {}
  Value(Fields f) : v_(std::make_shared<const Fields>(std::move(f))) {}
  Value(CallStack s) : v_(std::move(s)) {}
  template <class F>
  Value(Lazy<F> lazy);

  const Variant& variant() const { return v_; }
  bool is_text() const { return std::holds_alternative<std::string>(v_); }
  const LazyBox* lazy() const {
    auto* p = std::get_if<std::shared_ptr<const LazyBox>>(&v_);
    return p != nullptr ? p->get() : nullptr;
  }

 private:
  template <class T>
  struct IsTuple : std::false_type {};
  template <class... T>
  struct IsTuple<std::tuple<T...>> : std::true_type {};

  template <class F>
  static constexpr bool kCallableWithArgs =
      (std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>) || requires {
    &F::operator();
  };

  // A stable address that stands for a callable in text ("0x55d0c1a2b3c0").
  static std::string FuncAddress(const void* p);
  template <class F>
  static std::string FuncText(const F& f) {
    if constexpr (std::is_pointer_v<F>) {
      return FuncAddress(reinterpret_cast<const void*>(f));
    } else {
      static const char tag = 0;  // one per callable type
      return FuncAddress(&tag);
    }
  }
  // The value's text in the default form.
  static std::string DefaultText(const Value& v);

  Variant v_;
};

template <class F>
Value::Value(Lazy<F> lazy) {
  auto box = std::make_shared<LazyBox>();
  F& fn = lazy.fn;
  if constexpr (std::is_invocable_v<F&>) {
    using R = std::invoke_result_t<F&>;
    box->text = FuncText(fn);
    if constexpr (std::is_void_v<R>) {
      box->kind = LazyKind::kNoResult;
    } else if constexpr (IsTuple<std::decay_t<R>>::value) {
      box->kind = LazyKind::kFunc;
      box->eval = [fn = std::move(fn)]() mutable {
        return Value(std::apply([](auto&&... r) { return List{{Value(r)...}}; }, fn()));
      };
    } else {
      box->kind = LazyKind::kFunc;
      box->eval = [fn = std::move(fn)]() mutable { return Value(fn()); };
    }
  } else if constexpr (kCallableWithArgs<F>) {
    box->kind = LazyKind::kTakesArgs;
    box->text = FuncText(fn);
  } else {
    box->kind = LazyKind::kNotFunc;
    box->text = DefaultText(Value(std::move(fn)));
  }
  v_ = std::shared_ptr<const LazyBox>(std::move(box));
}

}  // namespace corvane::log

#endif  // CORVANE_COMMON_LOG_VALUE_H_
