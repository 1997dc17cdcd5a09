// JsonValue, the compact writer, and the text of a double in answers.
#include "json/json.h"

#include <charconv>
#include <cmath>
#include <type_traits>

#include "abort.h"
#include "json/utf8.h"

namespace dwem {

namespace {

// T is the alternative, const-qualified to match V.
template <class T, class V>
T& get_or_abort(V& v, const char* what) {
  T* p = std::get_if<std::remove_const_t<T>>(&v);
  if (p == nullptr) abort_computation(what);
  return *p;
}

}  // namespace

JsonValue JsonValue::boolean(bool b) { return JsonValue(std::in_place_type<bool>, b); }

JsonValue JsonValue::number(double d) {
  if (!std::isfinite(d)) return JsonValue();
  return JsonValue(std::in_place_type<Number>, Number{json_number_text(d)});
}

JsonValue JsonValue::integer(std::int64_t i) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, i);
  return JsonValue(std::in_place_type<Number>, Number{std::string(buf, res.ptr)});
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
    if (m.first == key) return &m.second;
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

void write_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t run = 0;  // start of the bytes not yet copied; copied in one go
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = p[i];
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // Well-formed UTF-8 is kept; anything else (only possible for strings
      // built in code) becomes U+FFFD so the output always reads back.
      const std::size_t n = json_detail::utf8_sequence_length(p + i, s.size() - i);
      if (n != 0) {
        i += n;
        continue;
      }
    }
    out.append(s.data() + run, i - run);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0x80) {
          out += "\xEF\xBF\xBD";
        } else {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        }
    }
    run = ++i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void write_value(std::string& out, const JsonValue& v) {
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
        write_value(out, item);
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
        write_value(out, value);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) { write_string(out, s); }

void append_json_number(std::string& out, double d) { out += json_number_text(d); }

std::string write_json(const JsonValue& value) {
  std::string out;
  out.reserve(256);  // answers are a few hundred bytes: spare the first regrowths
  write_value(out, value);
  return out;
}

// ---- numbers ----

std::string json_number_text(double d) {
  if (!std::isfinite(d)) return "null";
  if (d == 0) return "0.0";  // -0.0 included: answers never show a signed zero
  // Shortest round-trip digits come from to_chars; only the layout is ours.
  // Scientific form is "[-]d[.ddd]e(+|-)XX".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(d), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  const std::size_t e_pos = sci.find('e');
  char digit_buf[32];
  std::size_t n = 0;
  for (const char c : sci.substr(0, e_pos)) {
    if (c != '.') digit_buf[n++] = c;
  }
  const std::string_view digits(digit_buf, n);
  int exp = 0;
  const char* exp_begin = sci.data() + e_pos + 1;
  if (*exp_begin == '+') ++exp_begin;  // from_chars takes '-' but not '+'
  std::from_chars(exp_begin, sci.data() + sci.size(), exp);

  std::string out;
  out.reserve(32);
  if (d < 0) out += '-';
  if (exp >= -5 && exp <= 15) {
    if (exp < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    } else {
      const auto int_len = static_cast<std::size_t>(exp) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += exp < 0 ? "e-" : "e+";
    char exp_digits[8];
    const auto written = std::to_chars(exp_digits, exp_digits + sizeof exp_digits, exp < 0 ? -exp : exp);
    out.append(exp_digits, written.ptr);
  }
  return out;
}

}  // namespace dwem
