// The format-specification language: the spec parser, then the integer, float,
// complex and Fraction formatters. Digits come from exact conversions
// (std::to_chars, GMP) with round half to even, never from printf, because the
// procedures round every answer to 12 digits through here.
#include "py/format_spec.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/ascii.h"
#include "num/bigint.h"
#include "py/convert.h"
#include "py/text.h"
#include "base/utf8.h"

namespace dwem {

namespace {

bool is_align(char c) { return c == '<' || c == '>' || c == '=' || c == '^'; }

// Reads the run of ASCII digits at pos and moves past all of it; none when the
// number overflows 64 bits.
std::optional<std::uint64_t> read_digits(std::string_view text, std::size_t& pos) {
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + text.size(), v);
  pos = static_cast<std::size_t>(ptr - text.data());
  if (ec != std::errc()) return std::nullopt;
  return v;
}

// A precision as the unparsed readings take it (the float formatter's plain
// reading, the .Nf form of a Fraction): "." then an optional "+" and nothing but
// ASCII digits, fitting in 64 bits.
std::optional<std::uint64_t> loose_precision(std::string_view text) {
  if (!text.starts_with('.')) return std::nullopt;
  text.remove_prefix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !is_ascii_digit(text[0])) return std::nullopt;
  std::size_t pos = 0;
  auto v = read_digits(text, pos);
  if (pos != text.size()) return std::nullopt;
  return v;
}

// Puts separator before every digit (but the first) whose count from the end,
// itself included, is a multiple of group.
std::string insert_separators(std::string_view digits, char separator, std::size_t group) {
  std::string out;
  out.reserve(digits.size() + digits.size() / group);
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % group == 0) out += separator;
    out += digits[i];
  }
  return out;
}

std::string maybe_grouped(std::string text, char separator) {
  return separator ? group_thousands(text, separator) : text;
}

// to_chars at a precision, which writes the exact digits of the double however
// many are asked for. room is enough for the integer digits, sign and exponent.
std::string double_chars(double x, std::chars_format format, std::uint64_t precision) {
  std::string out(precision + 340, '\0');
  auto res = std::to_chars(out.data(), out.data() + out.size(), x, format, static_cast<int>(precision));
  out.resize(static_cast<std::size_t>(res.ptr - out.data()));
  return out;
}

// Type e: exactly p digits after the point, the exponent signed and of at least
// two digits, as to_chars writes it.
std::string format_exponent(double x, std::uint64_t precision) {
  if (!std::isfinite(x)) return format_g(x, 6);
  return double_chars(x, std::chars_format::scientific, std::min(precision, kMaxFixedPrecision));
}

std::string format_general(double x, std::uint64_t precision, char separator) {
  return maybe_grouped(format_g(x, static_cast<unsigned>(std::min(precision, kMaxGeneralPrecision))), separator);
}

// ---- integers ----

// An integer as sign and magnitude; a 64-bit int keeps its magnitude inline so
// it is never widened to a big integer.
struct IntParts {
  bool negative = false;
  std::uint64_t small = 0;
  const BigInt* big = nullptr;  // the whole value, when it does not fit in 64 bits
};

struct IntType {
  int base;
  std::size_t group;
  std::string_view prefix;  // written with the alternate option
};

std::optional<IntType> int_type(std::string_view type) {
  switch (type.empty() ? '\0' : type.size() == 1 ? type[0] : '?') {
    case '\0':
    case 'd':
    case 'n': return IntType{10, 3, ""};
    case 'b': return IntType{2, 4, "0b"};
    case 'o': return IntType{8, 4, "0o"};
    case 'x': return IntType{16, 4, "0x"};
    case 'X': return IntType{16, 4, "0X"};
    default: return std::nullopt;
  }
}

// The magnitude's digits in base, lower case; decimal digits of a big integer
// go through bigint_to_decimal for its 4300-digit limit and message.
Result<std::string> magnitude_digits(const IntParts& v, int base) {
  if (!v.big) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v.small, base);
    return std::string(buf, res.ptr);
  }
  std::string digits;
  if (base == 10) {
    DWEM_ASSIGN(digits, bigint_to_decimal(*v.big));
  } else {
    digits = v.big->get_str(base);
  }
  if (v.negative) digits.erase(0, 1);
  return digits;
}

Result<std::string> format_char(const IntParts& v, const FormatSpec& spec) {
  const char32_t kLimit = 0x110000;
  bool in_range = !v.negative && !v.big && v.small < kLimit && (v.small < 0xD800 || v.small > 0xDFFF);
  if (!in_range) return PyError::value("%c arg not in range(0x110000)");
  std::string body;
  utf8_append(body, static_cast<char32_t>(v.small));
  return pad_to_width(spec, "", "", body, '<');
}

std::optional<Result<std::string>> format_int_parts(const IntParts& v, std::string_view spec_text) {
  auto parsed = parse_format_spec(spec_text);
  if (!parsed) return std::nullopt;
  const FormatSpec& spec = *parsed;
  if (spec.type == "c") return format_char(v, spec);
  auto type = int_type(spec.type);
  if (!type) return std::nullopt;
  if (spec.precision) return PyError::value("Precision not allowed in integer format specifier");
  if (spec.grouping == ',' && type->base != 10) return PyError::value("Cannot specify ',' with '" + spec.type + "'.");
  auto digits = magnitude_digits(v, type->base);
  if (!digits.ok()) return std::move(digits).error();
  if (spec.type == "X")
    for (char& c : *digits)
      if (c >= 'a') c = static_cast<char>(c - 'a' + 'A');
  if (spec.grouping) *digits = insert_separators(*digits, spec.grouping, type->group);
  std::string_view sign = v.negative ? "-" : spec.sign == ' ' ? " " : spec.sign == '+' ? "+" : "";
  std::string_view prefix = spec.alternate ? type->prefix : "";
  return pad_to_width(spec, sign, prefix, *digits, '>');
}

// ---- floats ----

// A valid spec with a width, an alignment or the blank sign: the rest of the spec
// formats the body, which is then padded.
std::string format_float_padded(double x, const FormatSpec& spec) {
  std::string inner;
  if (spec.sign == '+') inner += '+';
  if (spec.grouping) inner += spec.grouping;
  if (spec.precision) inner += "." + std::to_string(*spec.precision);
  inner += spec.type;
  std::string body = format_float(x, inner);
  std::string_view sign = spec.sign == ' ' ? " " : "";
  if (body[0] == '-' || body[0] == '+') {
    sign = body[0] == '-' ? "-" : "+";
    body.erase(0, 1);
  }
  return pad_to_width(spec, sign, "", body, '>');
}

// Every other spec, invalid ones included, is read from its text: sign, z, #,
// separator, then the precision up to the first letter or %, then the type.
std::string format_float_plain(double x, std::string_view spec) {
  std::size_t pos = 0;
  bool plus = false;
  if (pos < spec.size() && (spec[pos] == '+' || spec[pos] == '-')) plus = spec[pos++] == '+';
  if (pos < spec.size() && spec[pos] == 'z') ++pos;
  if (pos < spec.size() && spec[pos] == '#') ++pos;
  char separator = 0;
  if (pos < spec.size() && (spec[pos] == ',' || spec[pos] == '_')) separator = spec[pos++];
  std::size_t type_at = pos;
  while (type_at < spec.size() && !is_ascii_letter(spec[type_at]) && spec[type_at] != '%') ++type_at;
  std::optional<std::uint64_t> precision = loose_precision(spec.substr(pos, type_at - pos));
  std::string_view type = spec.substr(type_at);

  std::string text;
  switch (type.empty() ? '\0' : type.size() == 1 ? type[0] : '?') {
    case '\0': text = format_general(x, precision.value_or(12), separator); break;
    case 'g':
    case 'G': text = format_general(x, precision.value_or(6), separator); break;
    case 'f':
    case 'F': text = format_fixed(x, precision.value_or(6), separator); break;
    case '%': text = format_fixed(x * 100, precision.value_or(6), separator) + "%"; break;
    case 'e':
    case 'E': text = format_exponent(x, precision.value_or(6)); break;
    default: text = float_repr(x);  // an unknown type, or one longer than a character
  }
  if (plus && text[0] != '-') text.insert(0, "+");
  return text;
}

std::string format_complex(double re, double im, std::string_view spec) {
  std::string re_text = format_float(re, spec);
  std::string im_text = format_float(im, spec);
  return re_text + (im_text[0] == '-' ? "" : "+") + im_text + "j";
}

PyError unsupported_spec(std::string_view spec) {
  return PyError::unsupported("format spec " + std::string(spec) + " for this value");
}

}  // namespace

namespace {

// The grammar; too_wide is set when the spec is invalid because of its width.
std::optional<FormatSpec> read_format_spec(std::string_view text, bool& too_wide) {
  FormatSpec spec;
  std::size_t pos = 0;
  auto at = [&](char c) { return pos < text.size() && text[pos] == c; };

  // A fill is any code point, recognised by the alignment after it.
  if (!text.empty()) {
    std::size_t second = utf8_width(text, 0);
    if (second < text.size() && is_align(text[second])) {
      spec.fill = utf8_decode(text, 0);
      spec.align = text[second];
      pos = second + 1;
    } else if (is_align(text[0])) {
      spec.align = text[0];
      pos = 1;
    }
  }
  if (at('+') || at('-') || at(' ')) spec.sign = text[pos++];
  if (at('z')) ++pos;
  if (at('#')) {
    spec.alternate = true;
    ++pos;
  }
  if (at('0')) {
    spec.zero = true;
    ++pos;
  }
  if (pos < text.size() && is_ascii_digit(text[pos])) {
    auto width = read_digits(text, pos);
    if (!width || *width > kMaxFormatWidth) {
      too_wide = true;
      return std::nullopt;
    }
    spec.width = *width;
  }
  if (at(',') || at('_')) spec.grouping = text[pos++];
  if (at('.')) {
    ++pos;
    if (pos == text.size() || !is_ascii_digit(text[pos])) return std::nullopt;
    spec.precision = read_digits(text, pos);
    if (!spec.precision) return std::nullopt;
  }
  if (pos < text.size() && pos + utf8_width(text, pos) < text.size()) return std::nullopt;
  spec.type = text.substr(pos);

  if (spec.zero && !spec.align) {
    spec.fill = U'0';
    spec.align = '=';
  }
  return spec;
}

}  // namespace

std::optional<FormatSpec> parse_format_spec(std::string_view text) {
  bool too_wide = false;
  return read_format_spec(text, too_wide);
}

bool width_beyond_cap(std::string_view spec) {
  bool too_wide = false;
  (void)read_format_spec(spec, too_wide);
  return too_wide;
}

std::string pad_to_width(const FormatSpec& spec, std::string_view sign, std::string_view prefix,
                         std::string_view body, char default_align) {
  std::uint64_t n = utf8_length(sign) + utf8_length(prefix) + utf8_length(body);
  std::uint64_t d = n < spec.width ? spec.width - n : 0;
  std::uint64_t before = 0, between = 0, after = 0;
  switch (spec.align ? spec.align : default_align) {
    case '<': after = d; break;
    case '=': between = d; break;
    case '^':
      before = d / 2;
      after = d - d / 2;
      break;
    default: before = d;
  }
  std::string fill_char;
  utf8_append(fill_char, spec.fill);
  std::string out;
  out.reserve(sign.size() + prefix.size() + body.size() + d * fill_char.size());
  auto fill = [&](std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) out += fill_char;
  };
  fill(before);
  out.append(sign).append(prefix);
  fill(between);
  out.append(body);
  fill(after);
  return out;
}

std::string group_thousands(std::string_view text, char separator) {
  std::size_t start = text.starts_with('-') ? 1 : 0;
  std::size_t end = start;
  while (end < text.size() && is_ascii_digit(text[end])) ++end;
  std::string out(text.substr(0, start));
  out += insert_separators(text.substr(start, end - start), separator, 3);
  out += text.substr(end);
  return out;
}

std::string format_fixed(double x, std::uint64_t precision, char separator) {
  if (!std::isfinite(x)) return format_g(x, 6);
  return maybe_grouped(double_chars(x, std::chars_format::fixed, std::min(precision, kMaxFixedPrecision)),
                       separator);
}

std::optional<Result<std::string>> format_int(std::int64_t v, std::string_view spec) {
  auto magnitude = static_cast<std::uint64_t>(v);
  return format_int_parts({v < 0, v < 0 ? 0 - magnitude : magnitude, nullptr}, spec);
}

std::optional<Result<std::string>> format_int(const BigInt& v, std::string_view spec) {
  if (auto small = bigint_to_i64(v)) return format_int(*small, spec);
  return format_int_parts({sgn(v) < 0, 0, &v}, spec);
}

std::string format_float(double x, std::string_view spec) {
  if (spec.empty()) return float_repr(x);
  auto parsed = parse_format_spec(spec);
  if (parsed && (parsed->width > 0 || parsed->align || parsed->sign == ' ')) return format_float_padded(x, *parsed);
  return format_float_plain(x, spec);
}

std::optional<std::string> format_fraction(const BigRational& q, std::string_view spec) {
  if (!spec.ends_with('f')) return std::nullopt;
  auto n = loose_precision(spec.substr(0, spec.size() - 1));
  if (!n) return std::nullopt;
  auto places = static_cast<unsigned long>(std::min(*n, kMaxFixedPrecision));

  // s = q * 10^places = num / den; round its floor up past a half, and on a
  // half when the floor is odd.
  BigInt num;
  mpz_ui_pow_ui(num.get_mpz_t(), 10, places);
  num *= q.get_num();
  BigInt floor, rest;
  mpz_fdiv_qr(floor.get_mpz_t(), rest.get_mpz_t(), num.get_mpz_t(), q.get_den().get_mpz_t());
  int half = cmp(BigInt(rest * 2), q.get_den());
  if (half > 0 || (half == 0 && mpz_odd_p(floor.get_mpz_t()))) ++floor;

  bool negative = sgn(floor) < 0 || (sgn(floor) == 0 && sgn(q) < 0);
  std::string digits = BigInt(abs(floor)).get_str();
  if (digits.size() < places + 1) digits.insert(0, places + 1 - digits.size(), '0');
  if (places > 0) digits.insert(digits.size() - places, ".");
  return negative ? "-" + digits : digits;
}

Result<std::string> py_format(const PyValue& v, std::string_view spec) {
  // A width beyond the cap is refused for every kind alike, before any
  // formatter could read the spec as invalid and fall back.
  if (width_beyond_cap(spec)) return unsupported_spec(spec);
  switch (v.kind()) {
    case Kind::Bool:
    case Kind::Int:
    case Kind::BigInt: {
      if (v.is(Kind::Bool) && spec.empty()) return std::string(v.as_bool() ? "True" : "False");
      auto text = v.is(Kind::BigInt) ? format_int(v.as_bigint(), spec)
                                     : format_int(v.is(Kind::Bool) ? std::int64_t{v.as_bool()} : v.as_int(), spec);
      if (text) return std::move(*text);
      DWEM_ASSIGN(double x, py_as_float(v));
      return format_float(x, spec);
    }
    case Kind::Float: return format_float(v.as_float(), spec);
    case Kind::Complex:
      if (spec.empty()) return py_str_checked(v);
      return format_complex(v.re(), v.im(), spec);
    case Kind::Fraction: {
      if (spec.empty()) return py_str_checked(v);
      if (auto text = format_fraction(v.as_fraction(), spec)) return std::move(*text);
      DWEM_ASSIGN(double x, py_as_float(v));
      return format_float(x, spec);
    }
    default:
      if (spec.empty()) return py_str_checked(v);
      return unsupported_spec(spec);
  }
}

}  // namespace dwem
