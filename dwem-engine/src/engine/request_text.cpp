// A request of the usual shape read straight from its text: one object with
// "key", "inputs" and "target", the inputs an object of plain values, every
// string printable ASCII without escapes. Most requests look like this, and
// reading them needs no JSON tree. Anything else (escapes, other bytes,
// nesting, repeated or other members, malformed text) is left to parse_json
// and read_solve_request, which give the same request or the error.
#include <optional>
#include <string_view>

#include "engine/solve.h"

namespace dwem {
namespace {

class PlainRequestScanner {
 public:
  explicit PlainRequestScanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  std::optional<SolveRequest> request() {
    SolveRequest request;
    bool seen_key = false;
    bool seen_inputs = false;
    bool seen_target = false;
    if (!punctuation('{')) return std::nullopt;
    if (!punctuation('}')) {
      do {
        const std::optional<std::string_view> name = string();
        if (!name || !punctuation(':')) return std::nullopt;
        if (*name == "key" && !seen_key) {
          seen_key = true;
          // A key that is not a string is for the general path to refuse.
          const std::optional<std::string_view> key = string();
          if (!key) return std::nullopt;
          request.key = *key;
        } else if (*name == "inputs" && !seen_inputs) {
          seen_inputs = true;
          if (!inputs(request.inputs)) return std::nullopt;
        } else if (*name == "target" && !seen_target) {
          seen_target = true;
          if (literal("null")) continue;
          const std::optional<std::string_view> target = string();
          if (!target) return std::nullopt;
          request.target = std::string(*target);
        } else {
          return std::nullopt;
        }
      } while (punctuation(','));
      if (!punctuation('}')) return std::nullopt;
    }
    skip_space();
    if (at_ != end_) return std::nullopt;
    return request;
  }

 private:
  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
  }

  bool punctuation(char c) {
    skip_space();
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  bool literal(std::string_view word) {
    skip_space();
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A string of printable ASCII without escapes, as it stands between its quotes.
  std::optional<std::string_view> string() {
    if (!punctuation('"')) return std::nullopt;
    const char* const start = at_;
    for (; at_ != end_; ++at_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return std::string_view(start, static_cast<std::size_t>(at_ - 1 - start));
      }
      if (c < 0x20 || c >= 0x7F || c == '\\') return std::nullopt;
    }
    return std::nullopt;
  }

  void skip_digits() {
    while (at_ != end_ && is_digit(*at_)) ++at_;
  }

  // A JSON number: [-] (0 | 1-9 digits) [. digits] [(e|E) [+|-] digits].
  std::optional<std::string_view> number() {
    const char* const start = at_;
    if (*at_ == '-') ++at_;
    if (at_ == end_ || !is_digit(*at_)) return std::nullopt;
    if (*at_++ == '0') {
      if (at_ != end_ && is_digit(*at_)) return std::nullopt;
    } else {
      skip_digits();
    }
    if (at_ != end_ && *at_ == '.') {
      if (++at_ == end_ || !is_digit(*at_)) return std::nullopt;
      skip_digits();
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      if (++at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) return std::nullopt;
      skip_digits();
    }
    return std::string_view(start, static_cast<std::size_t>(at_ - start));
  }

  // A plain value of an input: a string, a number, true, false or null.
  std::optional<InputValue> value() {
    skip_space();
    if (at_ == end_) return std::nullopt;
    if (*at_ == '"') {
      const std::optional<std::string_view> text = string();
      if (!text) return std::nullopt;
      return InputValue::str(std::string(*text));
    }
    if (*at_ == '-' || is_digit(*at_)) {
      const std::optional<std::string_view> text = number();
      if (!text) return std::nullopt;
      return input_from_number_text(*text);
    }
    if (literal("true")) return InputValue::boolean(true);
    if (literal("false")) return InputValue::boolean(false);
    if (literal("null")) return InputValue::null();
    return std::nullopt;
  }

  bool inputs(NamedInputs& out) {
    if (!punctuation('{')) return false;
    if (punctuation('}')) return true;
    out.reserve(8);  // requests mostly give a handful of inputs
    do {
      const std::optional<std::string_view> name = string();
      if (!name || !punctuation(':')) return false;
      std::optional<InputValue> v = value();
      if (!v) return false;
      out.emplace_back(std::string(*name), std::move(*v));
    } while (punctuation(','));
    return punctuation('}');
  }

  const char* at_;
  const char* end_;
};

}  // namespace

std::optional<SolveRequest> read_plain_request_text(std::string_view text) {
  return PlainRequestScanner(text).request();
}

}  // namespace dwem
