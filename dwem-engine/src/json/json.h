// The engine's own JSON: a value type that keeps numbers as their decimal text
// and objects in insertion order, a strict RFC 8259 reader that reports
// failures as values, and a compact writer. Questions arrive and answers leave
// as JSON, so reading any bytes must be safe and writing must be byte-stable.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "num/number_text.h"  // Underflow

namespace dwem {

class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };
  using Array = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  using Object = std::vector<Member>;

  JsonValue() = default;  // null

  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool b);
  // NaN and infinities have no JSON number form; they become null. The number
  // keeps d (-0.0 as 0.0, like its text) so number_value() need not read.
  static JsonValue number(double d);
  static JsonValue integer(std::int64_t i);
  // Text that is not a JSON number (RFC 8259 grammar) gives nullopt, so every
  // number held by a JsonValue is writable as is.
  static std::optional<JsonValue> from_number_text(std::string_view text);
  static JsonValue string(std::string s);
  static JsonValue array(Array items = {});
  static JsonValue object(Object members = {});

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Number; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors of the wrong kind are a broken invariant: they abort the
  // computation (dwem::abort_computation) rather than return a made-up value.
  bool as_bool() const;
  const std::string& number_text() const;
  // For a number, the double its text reads as, exactly as Python's float()
  // reads it: correctly rounded, +-inf beyond the double range, +-0.0 or a
  // subnormal below it. nullopt for any other kind.
  std::optional<double> number_value() const;
  const std::string& as_string() const;
  const Array& items() const;
  Array& items();
  const Object& members() const;
  Object& members();

  // First member named `key`; null when absent or when this is not an object.
  const JsonValue* find(std::string_view key) const;
  JsonValue* find(std::string_view key);

  // Appending keeps insertion order; add() does not replace an existing key.
  void push_back(JsonValue item) { grown(items()).push_back(std::move(item)); }
  void add(std::string key, JsonValue value) { grown(members()).emplace_back(std::move(key), std::move(value)); }

  // Structural; numbers compare by text (1.0 != 1), objects by member order.
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  struct Number {
    // NaN, which no number text reads as, stands for a value not yet known.
    static constexpr double kUnread = std::numeric_limits<double>::quiet_NaN();
    std::string text;
    // What the text reads as, kept when the number was made from a double or
    // an integer. Equality is by text alone.
    double value;
    bool operator==(const Number& other) const { return text == other.text; }
  };
  // Arrays and objects are mostly small: the first element added makes room
  // for a few, sparing the regrowths from one. Requests and the model's
  // records mostly fit 4 items or 8 members.
  template <class V>
  static V& grown(V& v) {
    if (v.capacity() == 0) v.reserve(std::is_same_v<V, Object> ? 8 : 4);
    return v;
  }
  template <class T>
  explicit JsonValue(std::in_place_type_t<T>, T v) : v_(std::in_place_type<T>, std::move(v)) {}
  friend class JsonReader;

  // Alternative order matches Kind.
  std::variant<std::monostate, bool, Number, std::string, Array, Object> v_;
};

class JsonParseResult {
 public:
  static JsonParseResult success(JsonValue v) { return JsonParseResult(std::move(v)); }
  static JsonParseResult failure(std::string message) { return JsonParseResult(Error{std::move(message)}); }

  bool ok() const { return r_.index() == 0; }
  // value() when !ok(), or error() when ok(), aborts the computation.
  const JsonValue& value() const&;
  JsonValue&& value() &&;
  const std::string& error() const;

 private:
  struct Error {
    std::string message;
  };
  explicit JsonParseResult(JsonValue v) : r_(std::in_place_index<0>, std::move(v)) {}
  explicit JsonParseResult(Error e) : r_(std::in_place_index<1>, std::move(e)) {}
  std::variant<JsonValue, Error> r_;
};

// Nesting of arrays/objects deeper than this is refused.
inline constexpr int kJsonMaxDepth = 128;

// Never throws. Errors: "recursion limit exceeded", "trailing characters", or
// "{what} at line {L} column {C}" (both from 1; see json_reader.cpp).
JsonParseResult parse_json(std::string_view text);

// The double a JSON number text reads as (see JsonValue::number_value).
double json_number_value(std::string_view text);

// The finite value of a JSON number, with the caller's rule for an underflow;
// none for anything else.
std::optional<double> finite_json_number(const JsonValue& value, Underflow underflow = Underflow::ToZero);

// Compact form, no whitespace; non-ASCII is written as UTF-8, not escaped.
std::string write_json(const JsonValue& value);

// Shortest text that reads back to the same double: positional for decimal
// exponents -5..15 (always with a fraction, "2.0"), otherwise "1e+16" form.
// -0.0 is "0.0"; NaN and infinities are "null".
std::string json_number_text(double d);

// The most bytes the JSON text of a string of n bytes takes, quotes included:
// a control character is escaped as six.
constexpr std::size_t json_string_room(std::size_t n) { return 6 * n + 2; }

// The bytes the JSON text of s takes, quotes included, counted without
// writing it: what a bound on written text charges for a string.
std::size_t json_string_size(std::string_view s);

// Whether the JSON text of s is s itself in quotes: well-formed UTF-8 without
// a control character, a quote or a backslash. Texts known to be plain once
// are written by JsonTextWriter::plain_string, without a scan.
bool json_plain_text(std::string_view s);

// A JSON text written piece by piece, as write_json and json_number_text
// write them, into one buffer, for answers streamed without a JsonValue: each
// piece makes sure of its room once and is written in place, instead of
// growing a string character by character.
class JsonTextWriter {
 public:
  explicit JsonTextWriter(std::size_t expected_size = 512);
  // Text that is JSON already: punctuation, a literal, a quoted key and colon.
  void raw(std::string_view text) {
    char* const at = room(text.size());
    text.copy(at, text.size());
    size_ += text.size();
  }
  void raw(char c) {
    *room(1) = c;
    ++size_;
  }
  void string(std::string_view s);
  // s in quotes as it is: only for a text of which json_plain_text holds.
  void plain_string(std::string_view s) {
    char* const at = room(s.size() + 2);
    *at = '"';
    s.copy(at + 1, s.size());
    at[s.size() + 1] = '"';
    size_ += s.size() + 2;
  }
  void number(double d);
  void value(const JsonValue& v);
  std::string take() &&;

 private:
  // At least n writable bytes at the end of the text.
  char* room(std::size_t n) {
    if (buf_.size() - size_ < n) grow(n);
    return buf_.data() + size_;
  }
  void grow(std::size_t n);

  std::string buf_;       // the text, then spare room
  std::size_t size_ = 0;  // bytes of text
};

}  // namespace dwem
