// str and repr of every kind.
#include "py/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "num/bigint.h"
#include "num/number_text.h"
#include "py/mpf.h"
#include "py/regex/types.h"
#include "base/utf8.h"
#include "py/symbolic_seam.h"

namespace dwem {

namespace {

std::string complex_repr(double re, double im) {
  std::string im_text = float_repr_bare(im);
  if (re == 0.0 && !std::signbit(re)) return im_text + "j";
  if (im_text[0] != '-') im_text.insert(0, "+");
  return "(" + float_repr_bare(re) + im_text + "j)";
}

std::size_t code_points_before(std::string_view text, std::size_t byte) {
  return utf8_length(text.substr(0, byte));
}

char repr_quote(std::string_view t) {
  return t.find('\'') != std::string_view::npos && t.find('"') == std::string_view::npos ? '"' : '\'';
}

// The bytes of a surrogate (U+D800..U+DFFF) written as UTF-8, which a text
// may hold as Python's str does: 0 for anything else.
std::size_t surrogate_length(const unsigned char* p, std::size_t avail) {
  return avail >= 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF && (p[2] & 0xC0) == 0x80 ? 3 : 0;
}

// The bytes that str_repr writes as they are whatever follows them, the
// chosen quote aside: all but the ASCII controls, the backslash and the first
// byte of a surrogate.
constexpr auto kReprPlainByte = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x100; ++c) plain[c] = c != 0x7F && c != '\\' && c != 0xED;
  return plain;
}();

// Hands the repr of text t, quote excluded, to `piece` part by part: runs of
// bytes written as they are, and each escape.
template <class Piece>
void each_repr_piece(std::string_view t, char quote, Piece&& piece) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  std::array<bool, 256> plain = kReprPlainByte;
  plain[static_cast<unsigned char>(quote)] = false;
  std::size_t run = 0;  // start of the bytes not yet handed over
  auto escape = [&](std::size_t at, std::size_t width, std::string_view text) {
    if (run < at) piece(t.substr(run, at - run));
    piece(text);
    run = at + width;
  };
  // \xNN below 256, else \uNNNN.
  auto escape_code = [&](std::size_t at, std::size_t width, char32_t c) {
    char buf[6];
    const int digits = c <= 0xFF ? 2 : 4;
    buf[0] = '\\';
    buf[1] = digits == 2 ? 'x' : 'u';
    for (int k = 0; k < digits; ++k) buf[2 + k] = kHex[(c >> (4 * (digits - 1 - k))) & 15];
    escape(at, width, std::string_view(buf, static_cast<std::size_t>(2 + digits)));
  };
  for (std::size_t i = 0; i < t.size();) {
    // Most bytes pass as they are: skipped a run at a time.
    while (i < t.size() && plain[p[i]]) ++i;
    if (i == t.size()) break;
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c == static_cast<unsigned char>(quote) || c == '\\') {
        const char pair[2] = {'\\', static_cast<char>(c)};
        escape(i, 1, std::string_view(pair, 2));
      } else if (c == '\t') {
        escape(i, 1, "\\t");
      } else if (c == '\n') {
        escape(i, 1, "\\n");
      } else if (c == '\r') {
        escape(i, 1, "\\r");
      } else if (c < 0x20 || c == 0x7F) {
        escape_code(i, 1, c);
      }
      ++i;
      continue;
    }
    // Other code points pass as they are, but a surrogate, which no UTF-8
    // text may hold, is not printable: escaped as Python escapes it.
    if (const std::size_t n = surrogate_length(p + i, t.size() - i); n != 0) {
      escape_code(i, n, 0xD000 | ((char32_t{p[i + 1]} & 0x3F) << 6) | (p[i + 2] & 0x3F));
      i += n;
    } else {
      ++i;
    }
  }
  if (run < t.size()) piece(t.substr(run));
}

// The size of str_repr(t), counted before it is written.
std::size_t str_repr_size(std::string_view t) {
  std::size_t size = 2;
  each_repr_piece(t, repr_quote(t), [&](std::string_view piece) { size += piece.size(); });
  return size;
}

// Writes str_repr(t) at `at`; returns the end.
char* write_str_repr_at(char* at, std::string_view t) {
  const char quote = repr_quote(t);
  *at++ = quote;
  each_repr_piece(t, quote, [&](std::string_view piece) { at += piece.copy(at, piece.size()); });
  *at++ = quote;
  return at;
}

// Appends the repr of t, measured first: a long text full of escapes is
// refused before it is written.
void append_str_repr(BoundedText& out, std::string_view t) {
  out.append_measured(str_repr_size(t), [&](char* at) { return write_str_repr_at(at, t); });
}

// repr of every kind that holds no other values and whose text is short.
std::string leaf_repr(const PyValue& v) {
  switch (v.kind()) {
    case Kind::None: return "None";
    case Kind::Bool: return v.as_bool() ? "True" : "False";
    case Kind::Int: return std::to_string(v.as_int());
    case Kind::BigInt: {
      auto text = bigint_to_decimal(v.as_bigint());
      if (text.ok()) return std::move(text).value();
      return "<int of " + std::to_string(bigint_bit_length(v.as_bigint())) + " bits>";
    }
    case Kind::Float: return float_repr(v.as_float());
    case Kind::Complex: return complex_repr(v.re(), v.im());
    case Kind::Fraction: {
      const BigRational& q = v.as_fraction();
      return "Fraction(" + q.get_num().get_str(10) + ", " + q.get_den().get_str(10) + ")";
    }
    case Kind::Function: return "<function>";
    case Kind::Expr: return expr_print(v);
    case Kind::Poly: return poly_repr(v);
    case Kind::Mpf: return "mpf('" + float_repr(bigfloat_to_f64(v.payload<MpfObject>().value)) + "')";
    default: return {};
  }
}

// The repr of a value, written into one bounded text. A container met again
// inside itself is written as Python writes it ("[...]"); past the nesting
// limit a checked text ends with the recursion error, and a text for a
// message writes "..." in place of the containers too deep.
class ReprWriter {
 public:
  ReprWriter(std::size_t bound, bool checked) : out_(bound), checked_(checked) {}

  void value(const PyValue& v) {
    if (is_container(v)) {
      with_items(v, [&](const auto& items) { container(v, items); });
      return;
    }
    switch (v.kind()) {
      case Kind::Str: append_str_repr(out_, v.as_str()); return;
      case Kind::Pattern:
        out_.append("re.compile(");
        append_str_repr(out_, v.payload<RePattern>().source);
        out_.append(")");
        return;
      case Kind::Match: {
        const auto& m = v.payload<ReMatch>();
        std::string_view text = m.text.as_str();
        auto [start, end] = *m.spans[0];
        out_.append("<re.Match object; span=(" + std::to_string(code_points_before(text, start)) + ", " +
                    std::to_string(code_points_before(text, end)) + "), match=");
        append_str_repr(out_, text.substr(start, end - start));
        out_.append(">");
        return;
      }
      default: out_.append(leaf_repr(v));
    }
  }

  Result<std::string> take() && {
    if (too_deep_ && checked_) return recursion_error(" while getting the repr of an object");
    return std::move(out_).take();
  }

 private:
  bool stopped() const { return out_.passed() || (too_deep_ && checked_); }

  void item(const PyValue& v) { value(v); }
  void item(const std::pair<PyValue, PyValue>& pair) {
    value(pair.first);
    out_.append(": ");
    value(pair.second);
  }

  // The items joined by ", " between the brackets, stopping as soon as the
  // text has passed its bound.
  template <class Items>
  void container(const PyValue& v, const Items& items) {
    if (v.is(Kind::Set) && items.empty()) {
      out_.append("set()");
      return;
    }
    // Python's brackets, and its text for the container met again inside itself.
    const auto [open, close, again] =
        v.is(Kind::List)    ? std::array<std::string_view, 3>{"[", "]", "[...]"}
        : v.is(Kind::Tuple) ? std::array<std::string_view, 3>{"(", items.size() == 1 ? ",)" : ")", "(...)"}
        : v.is(Kind::Dict)  ? std::array<std::string_view, 3>{"{", "}", "{...}"}
                            : std::array<std::string_view, 3>{"{", "}", "set(...)"};
    if (std::find(open_.begin(), open_.end(), v.object()) != open_.end()) {
      out_.append(again);
      return;
    }
    const NestingGuard guard;
    if (guard.too_deep()) {
      too_deep_ = true;
      out_.append("...");
      return;
    }
    open_.push_back(v.object());
    out_.append(open);
    bool first = true;
    for (const auto& x : items) {
      if (!first) out_.append(", ");
      first = false;
      item(x);
      if (stopped()) break;
    }
    out_.append(close);
    open_.pop_back();
  }

  BoundedText out_;
  std::vector<const Object*> open_;  // the containers being written, outermost first
  bool too_deep_ = false;
  bool checked_;
};

// The kinds whose repr may be long or nested: written by ReprWriter.
bool is_text_or_container(const PyValue& v) {
  return v.is(Kind::Pattern) || v.is(Kind::Match) || v.is(Kind::Str) || is_container(v);
}

std::string fraction_str(const BigRational& q) {
  if (q.get_den() == 1) return q.get_num().get_str(10);
  return q.get_num().get_str(10) + "/" + q.get_den().get_str(10);
}

}  // namespace

Result<std::string> bigint_to_decimal(const BigInt& n) {
  // Decided from the bit length alone except in the narrow band where the digit
  // count is not known from it: 14284 bits never exceed 4300 digits, 14289 always do.
  std::uint64_t bits = bigint_bit_length(n);
  auto too_long = [] {
    return PyError::value("Exceeds the limit (" + std::to_string(kMaxIntDigits) +
                          " digits) for integer string conversion; use sys.set_int_max_str_digits() to increase the "
                          "limit");
  };
  if (bits > 14288) return too_long();
  std::string text = n.get_str(10);
  if (bits > 14284 && text.size() - (text[0] == '-') > static_cast<std::size_t>(kMaxIntDigits)) return too_long();
  return text;
}

Result<std::string> BoundedText::take() && {
  if (over_) return too_large();
  return std::move(text_);
}

std::string str_repr(std::string_view t) {
  std::string out(str_repr_size(t), '\0');
  write_str_repr_at(out.data(), t);
  return out;
}

std::string py_str(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Str: return std::string(v.as_str());
    case Kind::Fraction: return fraction_str(v.as_fraction());
    default: return py_repr(v);
  }
}

std::string py_repr(const PyValue& v) {
  if (!is_text_or_container(v)) return leaf_repr(v);
  ReprWriter out(std::numeric_limits<std::size_t>::max(), false);
  out.value(v);
  return *std::move(out).take();
}

Result<std::string> py_str_checked(const PyValue& v) {
  switch (v.kind()) {
    case Kind::Str:
      if (!text_fits(v.as_str().size())) return too_large();
      return std::string(v.as_str());
    case Kind::Fraction: return fraction_str(v.as_fraction());
    default: return py_repr_checked(v);
  }
}

namespace {

// least_text_bytes over one value: the containers being counted are kept, so
// that one met again inside itself counts once.
class LeastTextBytes {
 public:
  explicit LeastTextBytes(std::size_t stop) : stop_(stop) {}

  std::size_t value(const PyValue& v) {
    if (v.is(Kind::Str)) return 1 + v.as_str().size();
    if (!is_container(v)) return 1;
    return with_items(v, [&](const auto& items) { return container(v, items); });
  }

 private:
  std::size_t item(const PyValue& v) { return value(v); }
  std::size_t item(const std::pair<PyValue, PyValue>& pair) {
    const std::size_t key = value(pair.first);
    if (key > stop_) return key;
    return key + value(pair.second);
  }

  template <class Items>
  std::size_t container(const PyValue& v, const Items& items) {
    const NestingGuard guard;
    if (guard.too_deep() || std::find(open_.begin(), open_.end(), v.object()) != open_.end()) return 1;
    open_.push_back(v.object());
    std::size_t total = 1;
    for (const auto& x : items) {
      total += item(x);
      if (total > stop_) break;
    }
    open_.pop_back();
    return total;
  }

  // Sums stay below twice the stop plus one text: they never wrap.
  std::size_t stop_;
  std::vector<const Object*> open_;
};

}  // namespace

std::size_t least_text_bytes(const PyValue& v, std::size_t stop) { return LeastTextBytes(stop).value(v); }

Result<std::string> py_repr_checked(const PyValue& v) {
  if (!is_text_or_container(v)) return leaf_repr(v);
  // Refused before anything is written when the strs alone pass the bound.
  if (least_text_bytes(v) > kMaxBuiltBytes) return too_large();
  ReprWriter out(kMaxBuiltBytes, true);
  out.value(v);
  return std::move(out).take();
}

}  // namespace dwem
