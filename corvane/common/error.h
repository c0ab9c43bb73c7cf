// Error: the library's one error vocabulary.
//
// An Error is a small value that refers to an immutable message object.
// Two errors are equal only when they refer to the same object: a chain
// error made at start-up compares equal to itself wherever it travels, and
// two errors made separately never compare equal, even with the same text.
//
// Results travel as Result<T> (a value or an Error) and Status (nothing or
// an Error). No exception crosses the library's API. Two macros pass an
// error up unchanged:
//
//   Result<Bytes> ReadKey(std::string_view text) {
//     CORVANE_ASSIGN_OR_RETURN(Bytes key, FromHex(text));
//     if (key.size() != 32) return Fail("want 32 key bytes");
//     return key;
//   }
//
//   Status CheckKey(std::string_view text) {
//     CORVANE_RETURN_IF_ERROR(ReadKey(text));
//     return {};
//   }
//
// Thread contract: immutable; safe to copy and compare from any thread.
#ifndef CORVANE_COMMON_ERROR_H_
#define CORVANE_COMMON_ERROR_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace corvane {

class Error {
 public:
  // A fresh error with its own identity.
  static Error New(std::string message) {
    return Error(std::make_shared<const std::string>(std::move(message)));
  }

  const std::string& message() const { return *message_; }

  // Identity comparison; see the file comment.
  friend bool operator==(const Error& a, const Error& b) { return a.message_ == b.message_; }

 private:
  explicit Error(std::shared_ptr<const std::string> m) : message_(std::move(m)) {}
  std::shared_ptr<const std::string> message_;
};

template <typename T>
using Result = tl::expected<T, Error>;
using Status = tl::expected<void, Error>;

// Shorthand for returning an error from a function that returns Result or Status.
inline tl::unexpected<Error> Fail(Error e) { return tl::unexpected<Error>(std::move(e)); }
inline tl::unexpected<Error> Fail(std::string message) {
  return tl::unexpected<Error>(Error::New(std::move(message)));
}

}  // namespace corvane

// Evaluates `expr` (a Result or Status) once; on an error, returns it from
// the enclosing function, which returns a Result or Status.
#define CORVANE_RETURN_IF_ERROR(expr) \
  do { \
    auto corvane_status_ = (expr); \
    if (!corvane_status_) return ::corvane::Fail(corvane_status_.error()); \
  } while (0)

// Evaluates `expr` (a Result<T>) once; on an error, returns it from the
// enclosing function, else moves the value into `lhs`, which may declare a
// variable (`Bytes key`) or name one (`key`). It expands to more than one
// statement: give it braces as the body of an `if` or a loop. An `lhs` with
// a comma in it (`std::pair<A, B> p`) needs an alias or `auto`.
#define CORVANE_ASSIGN_OR_RETURN(lhs, ...) \
  CORVANE_ASSIGN_OR_RETURN_IMPL_(CORVANE_CONCAT_(corvane_result_, __LINE__), lhs, __VA_ARGS__)

#define CORVANE_ASSIGN_OR_RETURN_IMPL_(result, lhs, ...) \
  auto result = (__VA_ARGS__); \
  if (!result) return ::corvane::Fail(std::move(result).error()); \
  lhs = *std::move(result)

#define CORVANE_CONCAT_(a, b) CORVANE_CONCAT_INNER_(a, b)
#define CORVANE_CONCAT_INNER_(a, b) a##b

#endif  // CORVANE_COMMON_ERROR_H_
