// A request of the usual shape read straight from its text: one object with
// "key", "inputs" and "target", the inputs an object of plain values, every
// string printable ASCII without escapes. Most requests look like this, and
// reading them needs no JSON tree. Anything else (escapes, other bytes,
// nesting, repeated or other members, malformed text) is left to parse_json
// and read_solve_request, which give the same request or the error.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <tuple>
#include <utility>

#include "base/ascii.h"
#include "engine/solve.h"
#include "json/scan.h"

namespace dwem {
namespace {

class PlainRequestScanner {
 public:
  explicit PlainRequestScanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  // Fills `request`; false when the text is not of the plain shape.
  bool read(SolveRequest& request) {
    bool seen_key = false;
    bool seen_inputs = false;
    bool seen_target = false;
    if (!punctuation('{')) return false;
    if (!punctuation('}')) {
      do {
        const std::optional<std::string_view> name = string();
        if (!name || !punctuation(':')) return false;
        if (*name == "key" && !seen_key) {
          seen_key = true;
          // A key that is not a string is for the general path to refuse.
          const std::optional<std::string_view> key = string();
          if (!key) return false;
          request.key = *key;
        } else if (*name == "inputs" && !seen_inputs) {
          seen_inputs = true;
          if (!inputs(request.inputs)) return false;
        } else if (*name == "target" && !seen_target) {
          seen_target = true;
          if (literal("null")) continue;
          const std::optional<std::string_view> target = string();
          if (!target) return false;
          request.target.emplace(*target);
        } else {
          return false;
        }
      } while (punctuation(','));
      if (!punctuation('}')) return false;
    }
    skip_space();
    return at_ == end_;
  }

 private:
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  static bool is_printable(char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; }

  // The high bits of the lanes of the word at p that may not stand in a
  // string here (see odd_lanes; DEL too), exact up to the first.
  static std::uint64_t stop_lanes(const char* p) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    std::uint64_t w;
    std::memcpy(&w, bytes, 8);
    return json_odd_lanes(bytes) | (lanes_below(w ^ lanes_of(0x7F), 1) &
                                            lanes_of(0x80));
  }

  void skip_space() {
    const char* p = at_;
    while (p != end_ && is_space(*p)) ++p;
    at_ = p;
  }

  bool punctuation(char c) {
    // Mostly c comes next, with no blank before it.
    if (at_ == end_ || *at_ != c) {
      skip_space();
      if (at_ == end_ || *at_ != c) return false;
    }
    ++at_;
    return true;
  }

  bool literal(std::string_view word) {
    skip_space();
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A string of printable ASCII without escapes, as it stands between its
  // quotes: the first byte that is not one must be the closing quote. The
  // bytes are tested a word at a time while a word fits.
  std::optional<std::string_view> string() {
    if (!punctuation('"')) return std::nullopt;
    const char* const start = at_;
    const char* p = start;
    for (;;) {
      if (end_ - p < 8) {
        while (p != end_ && is_printable(*p)) ++p;
        break;
      }
      if (const std::uint64_t stop = stop_lanes(p)) {
        p += std::countr_zero(stop) / 8;
        break;
      }
      p += 8;
    }
    if (p == end_ || *p != '"') return std::nullopt;
    at_ = p + 1;
    return std::string_view(start, static_cast<std::size_t>(p - start));
  }

  void skip_digits() {
    while (at_ != end_ && is_ascii_digit(*at_)) ++at_;
  }

  // A JSON number: [-] (0 | 1-9 digits) [. digits] [(e|E) [+|-] digits].
  std::optional<std::string_view> number() {
    const char* const start = at_;
    if (*at_ == '-') ++at_;
    if (at_ == end_ || !is_ascii_digit(*at_)) return std::nullopt;
    if (*at_++ == '0') {
      if (at_ != end_ && is_ascii_digit(*at_)) return std::nullopt;
    } else {
      skip_digits();
    }
    if (at_ != end_ && *at_ == '.') {
      if (++at_ == end_ || !is_ascii_digit(*at_)) return std::nullopt;
      skip_digits();
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      if (++at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_ascii_digit(*at_)) return std::nullopt;
      skip_digits();
    }
    return std::string_view(start, static_cast<std::size_t>(at_ - start));
  }

  // A plain value of an input, read into `out` (a null): a string, a
  // number, true, false or null.
  bool value(InputValue& out) {
    skip_space();
    if (at_ == end_) return false;
    if (*at_ == '"') {
      const std::optional<std::string_view> text = string();
      if (!text) return false;
      out.v.emplace<std::string>(*text);
      return true;
    }
    if (*at_ == '-' || is_ascii_digit(*at_)) {
      const std::optional<std::string_view> text = number();
      if (!text) return false;
      out = input_from_number_text(*text);
      return true;
    }
    if (literal("true")) {
      out = InputValue::boolean(true);
      return true;
    }
    if (literal("false")) {
      out = InputValue::boolean(false);
      return true;
    }
    return literal("null");
  }

  bool inputs(NamedInputs& out) {
    if (!punctuation('{')) return false;
    if (punctuation('}')) return true;
    out.reserve(8);  // requests mostly give a handful of inputs
    do {
      const std::optional<std::string_view> name = string();
      if (!name || !punctuation(':')) return false;
      // Read in place: a request that fails here is dropped whole.
      auto& input = out.emplace_back(std::piecewise_construct, std::forward_as_tuple(*name), std::tuple<>());
      if (!value(input.second)) return false;
    } while (punctuation(','));
    return punctuation('}');
  }

  const char* at_;
  const char* end_;
};

}  // namespace

std::optional<SolveRequest> read_plain_request_text(std::string_view text) {
  std::optional<SolveRequest> request(std::in_place);
  if (!PlainRequestScanner(text).read(*request)) request.reset();
  return request;
}

}  // namespace dwem
