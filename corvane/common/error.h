// Error: the library's one error vocabulary.
//
// An Error is a small value that refers to an immutable message object.
// Two errors are equal only when they refer to the same object: a chain
// error made at start-up compares equal to itself wherever it travels, and
// two errors made separately never compare equal, even with the same text.
//
// Results travel as Result<T> (a value or an Error) and Status (nothing or
// an Error). No exception crosses the library's API.
//
//   Result<Bytes> r = FromHex(text);
//   if (!r) return tl::unexpected(r.error());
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
  friend bool operator==(const Error& a, const Error& b) {
    return a.message_ == b.message_;
  }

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

#define CORVANE_RETURN_IF_ERROR(expr)                            \
  do {                                                           \
    auto corvane_status_ = (expr);                               \
    if (!corvane_status_) return ::corvane::Fail(corvane_status_.error()); \
  } while (0)

#endif  // CORVANE_COMMON_ERROR_H_
