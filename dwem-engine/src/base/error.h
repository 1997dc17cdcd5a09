// The runtime error and the result type of every fallible runtime operation.
// Runtime operations never throw: they give a value or a PyError. A layer of a
// dispatching operation may also decline (std::nullopt), leaving the operands
// to the next layer.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <new>

#include "base/abort.h"

namespace dwem {

enum class ErrorKind : std::uint8_t { Value, ZeroDivision, Overflow, Type, Key, Index, Unsupported, Other };

// ZeroDivision, Overflow and Index carry no message; the others carry Python's wording.
// The message lives behind one pointer: every result of a runtime operation
// holds room for an error, and the common success path should not pay for a
// whole string.
class PyError {
 public:
  PyError(ErrorKind k, std::string message = {})
      : kind(k), message_(message.empty() ? nullptr : std::make_unique<const std::string>(std::move(message))) {}
  PyError(const PyError& o) : kind(o.kind), message_(o.message_ ? std::make_unique<const std::string>(*o.message_) : nullptr) {}
  PyError(PyError&&) noexcept = default;
  PyError& operator=(const PyError& o) { return *this = PyError(o); }
  PyError& operator=(PyError&&) noexcept = default;

  ErrorKind kind;
  const std::string& message() const {
    static const std::string kNone;
    return message_ ? *message_ : kNone;
  }

  static PyError value(std::string m) { return {ErrorKind::Value, std::move(m)}; }
  static PyError zero_division() { return {ErrorKind::ZeroDivision, {}}; }
  static PyError overflow() { return {ErrorKind::Overflow, {}}; }
  static PyError type(std::string m) { return {ErrorKind::Type, std::move(m)}; }
  static PyError key(std::string m) { return {ErrorKind::Key, std::move(m)}; }
  static PyError index() { return {ErrorKind::Index, {}}; }
  static PyError unsupported(std::string m) { return {ErrorKind::Unsupported, std::move(m)}; }
  static PyError other(std::string m) { return {ErrorKind::Other, std::move(m)}; }

  bool operator==(const PyError& o) const { return kind == o.kind && message() == o.message(); }

  // The kind's name, then for a message kind the message quoted and escaped:
  // Value("math domain error"). Printed only when an abort has an error in hand.
  std::string diagnostic() const;

 private:
  std::unique_ptr<const std::string> message_;  // null when there is none
};

const char* error_kind_name(ErrorKind kind);

namespace result_detail {
// Reading the value of a failed result, or the error of a successful one, is
// a broken invariant of the caller: it aborts the computation.
[[noreturn, gnu::cold, gnu::noinline]] void misuse(const char* what);
}  // namespace result_detail

// A value or an error. A plain tagged union rather than std::variant: every
// arithmetic step returns one, and the variant's generic reset costs more than
// the float operation itself. Access is checked; there is deliberately no
// conversion to bool, which would read as the value for a Result<bool>.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : ok_(true) { new (&value_) T(std::move(value)); }
  Result(PyError error) : ok_(false) { new (&error_) PyError(std::move(error)); }
  Result(const Result& o) : ok_(o.ok_) {
    if (ok_) new (&value_) T(o.value_);
    else new (&error_) PyError(o.error_);
  }
  Result(Result&& o) noexcept : ok_(o.ok_) {
    if (ok_) new (&value_) T(std::move(o.value_));
    else new (&error_) PyError(std::move(o.error_));
  }
  Result& operator=(Result o) noexcept {
    destroy();
    ok_ = o.ok_;
    if (ok_) new (&value_) T(std::move(o.value_));
    else new (&error_) PyError(std::move(o.error_));
    return *this;
  }
  ~Result() { destroy(); }

  bool ok() const { return ok_; }

  T& value() & { return checked_value(); }
  const T& value() const& { return checked_value(); }
  T&& value() && { return std::move(checked_value()); }
  T& operator*() & { return checked_value(); }
  const T& operator*() const& { return checked_value(); }
  T&& operator*() && { return std::move(checked_value()); }
  T* operator->() { return &checked_value(); }
  const T* operator->() const { return &checked_value(); }

  const PyError& error() const& { return checked_error(); }
  PyError&& error() && { return std::move(checked_error()); }

 private:
  T& checked_value() {
    if (!ok_) [[unlikely]] result_detail::misuse("the value of a failed result");
    return value_;
  }
  const T& checked_value() const {
    if (!ok_) [[unlikely]] result_detail::misuse("the value of a failed result");
    return value_;
  }
  PyError& checked_error() {
    if (ok_) [[unlikely]] result_detail::misuse("the error of a successful result");
    return error_;
  }
  const PyError& checked_error() const {
    if (ok_) [[unlikely]] result_detail::misuse("the error of a successful result");
    return error_;
  }

  void destroy() {
    if (ok_) value_.~T();
    else error_.~PyError();
  }
  bool ok_;
  union {
    T value_;
    PyError error_;
  };
};

// Success or an error, for operations with nothing to give back.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(PyError error) : error_(std::move(error)) {}
  bool ok() const { return !error_; }
  const PyError& error() const& {
    if (!error_) [[unlikely]] result_detail::misuse("the error of a successful status");
    return *error_;
  }
  PyError&& error() && {
    if (!error_) [[unlikely]] result_detail::misuse("the error of a successful status");
    return std::move(*error_);
  }

 private:
  std::optional<PyError> error_;
};

}  // namespace dwem

// Propagation helpers: the runtime's operations chain many fallible steps.
#define DWEM_CONCAT_INNER(a, b) a##b
#define DWEM_CONCAT(a, b) DWEM_CONCAT_INNER(a, b)

// DWEM_TRY(status_or_result): return its error from the enclosing function.
#define DWEM_TRY(expr)                                              \
  do {                                                              \
    auto&& dwem_try_r_ = (expr);                                    \
    if (!dwem_try_r_.ok()) return std::move(dwem_try_r_).error();   \
  } while (0)

// DWEM_ASSIGN(decl, result): declare or assign from a Result, or return its error.
#define DWEM_ASSIGN(lhs, expr) DWEM_ASSIGN_IMPL(DWEM_CONCAT(dwem_assign_r_, __LINE__), lhs, expr)
#define DWEM_ASSIGN_IMPL(tmp, lhs, expr)               \
  auto tmp = (expr);                                   \
  if (!tmp.ok()) return std::move(tmp).error();        \
  lhs = std::move(tmp).value()
