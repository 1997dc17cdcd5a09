// JsonValue, the compact writer, and the text of a double in answers.
#include "json/json.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

#include "base/ascii.h"
#include "base/abort.h"
#include "base/same_text.h"
#include "base/utf8.h"
#include "json/scan.h"

namespace dwem {

namespace {

// T is the alternative, const-qualified to match V.
template <class T, class V>
T& get_or_abort(V& v, const char* what) {
  T* p = std::get_if<std::remove_const_t<T>>(&v);
  if (p == nullptr) abort_computation(what);
  return *p;
}

char* copy_text(char* out, std::string_view text) { return out + text.copy(out, text.size()); }


// Whether a JSON number text whose digits are not all zero stands for at least
// 1: whether the decimal exponent of its leading nonzero digit is >= 0. Huge
// written exponents saturate, beyond the reach of any text's length.
bool is_at_least_one(std::string_view text) {
  constexpr std::int64_t kCap = std::int64_t{1} << 50;
  std::size_t i = text[0] == '-' ? 1 : 0;
  std::int64_t lead = -1;  // in "0.ddd" the first fraction digit stands at 10**-1
  if (text[i] != '0') {
    for (; i < text.size() && is_ascii_digit(text[i]); ++i) ++lead;
  } else if (++i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] == '0'; ++i) --lead;
  }
  i = text.find_first_of("eE", i);
  if (i == std::string_view::npos) return lead >= 0;
  const bool negative = text[++i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  std::int64_t exp = 0;
  for (; i < text.size(); ++i) exp = std::min(kCap, exp * 10 + (text[i] - '0'));
  return lead + (negative ? -exp : exp) >= 0;
}

// The double a JSON number text reads as. from_chars rounds correctly but
// leaves a value beyond either end of the double range to us.

}  // namespace

double json_number_value(std::string_view text) {
  double d = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), d).ec != std::errc::result_out_of_range) return d;
  const double magnitude = is_at_least_one(text) ? std::numeric_limits<double>::infinity() : 0.0;
  return text[0] == '-' ? -magnitude : magnitude;
}

std::optional<double> finite_json_number(const JsonValue& value, Underflow underflow) {
  if (!value.is_number()) return std::nullopt;
  // A number made from a double keeps it (the one its text reads as): a finite
  // nonzero one needs no reading. Zero is read, for the underflow test.
  if (const std::optional<double> d = value.number_value(); std::isfinite(*d) && *d != 0.0) return d;
  return finite_number_from_text(value.number_text(), underflow);
}

JsonValue JsonValue::boolean(bool b) { return JsonValue(std::in_place_type<bool>, b); }

JsonValue JsonValue::number(double d) {
  if (!std::isfinite(d)) return JsonValue();
  // + 0.0 turns -0.0 into 0.0, as its text "0.0" reads.
  return JsonValue(std::in_place_type<Number>, Number{json_number_text(d), d + 0.0});
}

JsonValue JsonValue::integer(std::int64_t i) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, i);
  // The conversion rounds to nearest, ties to even, as reading the digits does.
  return JsonValue(std::in_place_type<Number>, Number{std::string(buf, res.ptr), static_cast<double>(i)});
}

std::optional<JsonValue> JsonValue::from_number_text(std::string_view text) {
  // The reader is the one authority on number grammar; surrounding blanks,
  // which it would skip, make the text differ from what it kept.
  JsonParseResult r = parse_json(text);
  if (!r.ok() || !r.value().is_number() || r.value().number_text() != text) return std::nullopt;
  return std::move(r).value();
}

JsonValue JsonValue::string(std::string s) { return JsonValue(std::in_place_type<std::string>, std::move(s)); }
JsonValue JsonValue::array(Array items) { return JsonValue(std::in_place_type<Array>, std::move(items)); }
JsonValue JsonValue::object(Object members) { return JsonValue(std::in_place_type<Object>, std::move(members)); }

bool JsonValue::as_bool() const { return get_or_abort<const bool>(v_, "JSON value is not a bool"); }
const std::string& JsonValue::number_text() const {
  return get_or_abort<const Number>(v_, "JSON value is not a number").text;
}
std::optional<double> JsonValue::number_value() const {
  const Number* n = std::get_if<Number>(&v_);
  if (n == nullptr) return std::nullopt;
  if (!std::isnan(n->value)) return n->value;
  return json_number_value(n->text);
}

const std::string& JsonValue::as_string() const {
  return get_or_abort<const std::string>(v_, "JSON value is not a string");
}
const JsonValue::Array& JsonValue::items() const { return get_or_abort<const Array>(v_, "JSON value is not an array"); }
JsonValue::Array& JsonValue::items() { return get_or_abort<Array>(v_, "JSON value is not an array"); }
const JsonValue::Object& JsonValue::members() const {
  return get_or_abort<const Object>(v_, "JSON value is not an object");
}
JsonValue::Object& JsonValue::members() { return get_or_abort<Object>(v_, "JSON value is not an object"); }

const JsonValue* JsonValue::find(std::string_view key) const {
  const Object* obj = std::get_if<Object>(&v_);
  if (obj == nullptr) return nullptr;
  for (const Member& m : *obj) {
    if (same_text(m.first, key)) return &m.second;
  }
  return nullptr;
}

JsonValue* JsonValue::find(std::string_view key) {
  return const_cast<JsonValue*>(static_cast<const JsonValue&>(*this).find(key));
}

bool operator==(const JsonValue& a, const JsonValue& b) { return a.v_ == b.v_; }

const JsonValue& JsonParseResult::value() const& {
  return get_or_abort<const JsonValue>(r_, "JSON parse failed; there is no value");
}
JsonValue&& JsonParseResult::value() && {
  return std::move(get_or_abort<JsonValue>(r_, "JSON parse failed; there is no value"));
}
const std::string& JsonParseResult::error() const {
  return get_or_abort<const Error>(r_, "JSON parse succeeded; there is no error").message;
}

// ---- writer ----

namespace {

// Writes the quoted, escaped text of s at `at`, which has room for
// json_string_room(s.size()) bytes, or for json_string_size(s): a word is
// stored whole only while eight bytes of s remain, each of which writes at
// least one byte; returns the end.
char* write_string_at(char* at, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  *at++ = '"';
  std::size_t i = 0;
  for (;;) {
    // Plain bytes a word at a time, each word stored whole as it is tested:
    // the room of six bytes a byte leaves space for the bytes past the first
    // odd one, which the next piece overwrites.
    for (; s.size() - i >= 8; i += 8, at += 8) {
      const std::uint64_t odd = json_odd_lanes(p + i);
      std::memcpy(at, p + i, 8);
      if (odd != 0) {
        const auto plain = static_cast<std::size_t>(std::countr_zero(odd)) / 8;
        i += plain;
        at += plain;
        break;
      }
    }
    while (i < s.size() && kJsonPlainByte[p[i]]) *at++ = static_cast<char>(p[i++]);
    if (i == s.size()) break;
    const unsigned char c = p[i];
    if (c >= 0x80) {
      // Well-formed UTF-8 is kept; anything else (only possible for strings
      // built in code) becomes U+FFFD so the output always reads back.
      if (const std::size_t n = utf8_sequence_length(p + i, s.size() - i); n != 0) {
        std::memcpy(at, p + i, n);
        at += n;
        i += n;
        continue;
      }
      at = copy_text(at, "\xEF\xBF\xBD");
      ++i;
      continue;
    }
    *at++ = '\\';
    switch (c) {
      case '"': *at++ = '"'; break;
      case '\\': *at++ = '\\'; break;
      case '\b': *at++ = 'b'; break;
      case '\f': *at++ = 'f'; break;
      case '\n': *at++ = 'n'; break;
      case '\r': *at++ = 'r'; break;
      case '\t': *at++ = 't'; break;
      default:
        at = copy_text(at, "u00");
        *at++ = kHex[c >> 4];
        *at++ = kHex[c & 0xF];
    }
    ++i;
  }
  *at++ = '"';
  return at;
}

// Writes the quoted text of s at `at`, which has room for s.size() + 2 bytes,
// when all of s is plain, as most strings are; returns the end, or nullptr
// for a string with a byte to escape or check (having written part of it).
char* write_plain_string_at(char* at, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  *at++ = '"';
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!kJsonPlainByte[p[i]]) return nullptr;
      at[i] = static_cast<char>(p[i]);
    }
  } else {
    // A word at a time, the last one ending at the end: it may overlap the
    // one before.
    for (std::size_t i = 0;; i += 8) {
      const std::size_t from = std::min(i, n - 8);
      if (json_odd_lanes(p + from) != 0) return nullptr;
      std::memcpy(at + from, p + from, 8);
      if (from == n - 8) break;
    }
  }
  at += n;
  *at++ = '"';
  return at;
}

}  // namespace

bool json_plain_text(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t i = 0;
  for (;;) {
    i += json_plain_prefix(p + i, s.size() - i);
    if (i == s.size()) return true;
    if (p[i] < 0x80) return false;  // a control character, a quote or a backslash
    const std::size_t n = utf8_sequence_length(p + i, s.size() - i);
    if (n == 0) return false;
    i += n;
  }
}

std::size_t json_string_size(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t size = 2;
  for (std::size_t i = 0;;) {
    const std::size_t plain = json_plain_prefix(p + i, s.size() - i);
    size += plain;
    i += plain;
    if (i == s.size()) return size;
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const std::size_t n = utf8_sequence_length(p + i, s.size() - i);
      size += n != 0 ? n : 3;  // a malformed byte is written as U+FFFD
      i += n != 0 ? n : 1;
      continue;
    }
    const bool short_escape =
        c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t';
    size += short_escape ? 2 : 6;
    ++i;
  }
}

namespace {

// The room made for the JSON text of a string: six bytes a byte, but the
// exact size for a long string, whose text would otherwise hold several
// times its size for a moment.
constexpr std::size_t kMeasuredStringBytes = std::size_t{1} << 16;
std::size_t string_room(std::string_view s) {
  return s.size() < kMeasuredStringBytes ? json_string_room(s.size()) : json_string_size(s);
}

void write_string(std::string& out, std::string_view s) {
  const std::size_t old = out.size();
  out.resize(old + string_room(s));
  out.resize(static_cast<std::size_t>(write_string_at(out.data() + old, s) - out.data()));
}

void append_json(std::string& out, const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: out += "null"; return;
    case JsonValue::Kind::Bool: out += v.as_bool() ? "true" : "false"; return;
    case JsonValue::Kind::Number: out += v.number_text(); return;
    case JsonValue::Kind::String: write_string(out, v.as_string()); return;
    case JsonValue::Kind::Array: {
      out += '[';
      bool first = true;
      for (const JsonValue& item : v.items()) {
        if (!first) out += ',';
        first = false;
        append_json(out, item);
      }
      out += ']';
      return;
    }
    case JsonValue::Kind::Object: {
      out += '{';
      bool first = true;
      for (const auto& [key, value] : v.members()) {
        if (!first) out += ',';
        first = false;
        write_string(out, key);
        out += ':';
        append_json(out, value);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

std::string write_json(const JsonValue& value) {
  std::string out;
  // Arrays and objects run to a few hundred bytes: spare their first
  // regrowths. A scalar's text mostly fits the string itself.
  if (value.is_array() || value.is_object()) out.reserve(256);
  append_json(out, value);
  return out;
}

// ---- numbers ----

namespace {

// Longest text: a sign, then "0.0000" and 17 digits, or a digit, a point, 16
// digits and "e-308".
constexpr std::size_t kNumberTextMax = 32;

// Runs of digits or zeros (at most 16) are written 16 bytes at a time,
// whatever their length, the text going on from the end of the run. Every
// run starts within the first kNumberTextMax bytes of the digits' buffer and
// of the text, which have this much room.
constexpr std::size_t kDigitRun = 16;
constexpr std::size_t kNumberRoom = kNumberTextMax + kDigitRun;

// The decimal digits of a positive number, without a point: the first one
// stands at 10**exp.
struct Digits {
  char lead;
  std::string_view rest;
  int exp;
};

// The eight decimal digits of v < 10**8 as the values 0..9 of the lanes
// (bytes) of a word, the first digit in the lowest lane: v is split into
// halves of four digits, each half into pairs and each pair into digits, all
// lanes at once. Within these ranges the products stay inside their lanes and
// the multiply-shift quotients by 100 and by 10 are exact.
std::uint64_t digit_lanes(std::uint32_t v) {
  std::uint64_t x = v / 10000 | std::uint64_t{v % 10000} << 32;
  const std::uint64_t hundreds = (x * 10486 >> 20) & 0x0000007F0000007F;
  x = hundreds | (x - 100 * hundreds) << 16;
  const std::uint64_t tens = (x * 103 >> 10) & 0x000F000F000F000F;
  return tens | (x - 10 * tens) << 8;
}

// Answers mostly hold short decimals (results keep 12 digits). No two
// decimals of at most 15 significant digits read as the same double (15
// digits always survive the round trip), so one that reads back to a is the
// shortest text of a, the one to_chars would find. It is found by scaling a
// to 15 digits, for a in [1e-5, 1e15), where the scale is an exact power of
// ten and dividing by it checks the digits exactly. `buf` holds them.
std::optional<Digits> short_decimal(double a, char (&buf)[kNumberRoom]) {
  static constexpr double kPowers[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  constexpr int kFirst = -5;  // kPowers[i] is 10**(kFirst + i)
  if (!(a >= 1e-5 && a < 1e15)) return std::nullopt;
  // 10**exp <= a < 10**(exp + 1), but for the rounding of the powers below 1;
  // the count of the digits found fixes the exponent of the result. With
  // 2**e2 <= a < 2**(e2 + 1), exp is floor(e2 * log10(2)) or one more.
  const int e2 = static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52) - 1023;
  int exp = std::max(kFirst, (e2 * 78913) >> 18);
  if (a >= kPowers[exp + 1 - kFirst]) ++exp;
  const double scale = kPowers[14 - exp - kFirst];
  auto scaled = static_cast<std::uint64_t>(a * scale + 0.5);
  if (scaled >= 10'000'000'000'000'000 || static_cast<double>(scaled) / scale != a) return std::nullopt;
  // The 16 digits of scaled, leading zeros included, as two words of eight;
  // the view leaves out the leading and trailing zeros (scaled has 15 or 16
  // digits, and its first eight make at least 1'000'000).
  const std::uint64_t high = digit_lanes(static_cast<std::uint32_t>(scaled / 100'000'000));
  const std::uint64_t low = digit_lanes(static_cast<std::uint32_t>(scaled % 100'000'000));
  const int leading = (high & 0xFF) == 0 ? 1 : 0;
  const int trailing = (low != 0 ? std::countl_zero(low) : 64 + std::countl_zero(high)) / 8;
  constexpr std::uint64_t kZeros = 0x3030303030303030;  // '0' in every lane
  const std::uint64_t text[2] = {high + kZeros, low + kZeros};
  std::memcpy(buf, text, 16);
  const char* const first = buf + leading;
  const int digits = 16 - leading;
  return Digits{*first, std::string_view(first + 1, static_cast<std::size_t>(digits - trailing - 1)),
                digits - 1 - (14 - exp)};
}

// Shortest round-trip digits from to_chars, whose scientific form is
// "d[.ddd]e(+|-)XX". `buf` holds them.
Digits shortest_digits(double a, char (&buf)[kNumberRoom]) {
  const char* const end = std::to_chars(buf, buf + kNumberTextMax, a, std::chars_format::scientific).ptr;
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const std::size_t e = sci.find('e', 1);
  int exp = 0;
  for (const char c : sci.substr(e + 2)) exp = exp * 10 + (c - '0');
  // The digits after "d."; a lone digit has none, at the same place in buf,
  // from which copy_digits still reads its run.
  return Digits{sci[0], std::string_view(buf + 2, e > 1 ? e - 2 : 0), sci[e + 1] == '-' ? -exp : exp};
}

// Copies a run of digits whose buffer holds kDigitRun bytes from its start
// to out, which has that room too; returns the end of the run at out.
char* copy_digits(char* out, std::string_view digits) {
  std::memcpy(out, digits.data(), kDigitRun);
  return out + digits.size();
}

// Writes n < kDigitRun zeros at out, which has room for kDigitRun bytes;
// returns their end.
char* write_zeros(char* out, std::size_t n) {
  std::memset(out, '0', kDigitRun);
  return out + n;
}

// Writes the text of d (see json_number_text) at out, kNumberRoom bytes long
// at least; returns the end.
char* format_number(char* out, double d) {
  if (!std::isfinite(d)) return copy_text(out, "null");
  if (d == 0) return copy_text(out, "0.0");  // -0.0 included: answers never show a signed zero
  if (d < 0) *out++ = '-';
  char buf[kNumberRoom];
  const double a = std::fabs(d);
  const std::optional<Digits> fast = short_decimal(a, buf);
  const auto [lead, rest, exp] = fast ? *fast : shortest_digits(a, buf);
  if (exp >= -5 && exp < 0) {
    out = copy_text(out, "0.");
    out = write_zeros(out, static_cast<std::size_t>(-exp - 1));
    *out++ = lead;
    return copy_digits(out, rest);
  }
  *out++ = lead;
  if (exp >= 0 && exp <= 15) {
    const auto int_rest = static_cast<std::size_t>(exp);  // digits after the lead one before the point
    if (rest.size() <= int_rest) {
      out = copy_digits(out, rest);
      out = write_zeros(out, int_rest - rest.size());
      return copy_text(out, ".0");
    }
    out = copy_digits(out, rest.substr(0, int_rest));
    *out++ = '.';
    return copy_digits(out, rest.substr(int_rest));
  }
  if (!rest.empty()) {
    *out++ = '.';
    out = copy_digits(out, rest);
  }
  out = copy_text(out, exp < 0 ? "e-" : "e+");
  return std::to_chars(out, out + 4, exp < 0 ? -exp : exp).ptr;
}

}  // namespace

std::string json_number_text(double d) {
  char buf[kNumberRoom];
  return std::string(buf, format_number(buf, d));
}

// ---- the text writer ----

JsonTextWriter::JsonTextWriter(std::size_t expected_size) { buf_.resize(expected_size); }

void JsonTextWriter::grow(std::size_t n) { buf_.resize(std::max(2 * buf_.size(), size_ + n)); }

void JsonTextWriter::string(std::string_view s) {
  // A plain string takes only its own bytes and the quotes; the room for
  // escapes, six bytes a byte, is made for the others alone.
  if (const char* const end = write_plain_string_at(room(s.size() + 2), s)) {
    size_ = static_cast<std::size_t>(end - buf_.data());
    return;
  }
  char* const at = room(string_room(s));
  size_ = static_cast<std::size_t>(write_string_at(at, s) - buf_.data());
}

void JsonTextWriter::number(double d) {
  char* const at = room(kNumberRoom);
  size_ = static_cast<std::size_t>(format_number(at, d) - buf_.data());
}

void JsonTextWriter::value(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Number: raw(v.number_text()); return;
    case JsonValue::Kind::String: string(v.as_string()); return;
    default: raw(write_json(v)); return;
  }
}

std::string JsonTextWriter::take() && {
  buf_.resize(size_);
  return std::move(buf_);
}

}  // namespace dwem
