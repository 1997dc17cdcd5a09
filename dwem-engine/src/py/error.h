// The runtime error and the result type of every fallible runtime operation.
// Runtime operations never throw: they give a value or a PyError. A layer of a
// dispatching operation may also decline (std::nullopt), leaving the operands
// to the next layer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace dwem {

enum class ErrorKind : std::uint8_t { Value, ZeroDivision, Overflow, Type, Key, Index, Unsupported, Other };

// ZeroDivision, Overflow and Index carry no message; the others carry Python's wording.
struct PyError {
  ErrorKind kind;
  std::string message;

  static PyError value(std::string m) { return {ErrorKind::Value, std::move(m)}; }
  static PyError zero_division() { return {ErrorKind::ZeroDivision, {}}; }
  static PyError overflow() { return {ErrorKind::Overflow, {}}; }
  static PyError type(std::string m) { return {ErrorKind::Type, std::move(m)}; }
  static PyError key(std::string m) { return {ErrorKind::Key, std::move(m)}; }
  static PyError index() { return {ErrorKind::Index, {}}; }
  static PyError unsupported(std::string m) { return {ErrorKind::Unsupported, std::move(m)}; }
  static PyError other(std::string m) { return {ErrorKind::Other, std::move(m)}; }

  bool operator==(const PyError&) const = default;

  // The kind's name, then for a message kind the message quoted and escaped:
  // Value("math domain error"). Printed only when an abort has an error in hand.
  std::string diagnostic() const;
};

const char* error_kind_name(ErrorKind kind);

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(PyError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const PyError& error() const& { return std::get<1>(v_); }
  PyError&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, PyError> v_;
};

// Success or an error, for operations with nothing to give back.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(PyError error) : error_(std::move(error)) {}
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const PyError& error() const& { return *error_; }
  PyError&& error() && { return std::move(*error_); }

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
