// Raw number-typed inputs read into numbers: plain numbers, quantities
// written as a number and a unit, and their SI values. Shared by the
// procedure path and the formula path, which word the failures.
#include "coerce/quantity.h"

#include <unicode/uchar.h>

#include "base/same_text.h"
#include "base/utf8.h"
#include "num/number_text.h"
#include "units/units.h"

namespace dwem {
namespace {

// Letters other than the exponent's "e": ASCII letters, and Alphabetic code points from U+00AA on.
bool is_letter_besides_e(char32_t c) {
  if (c < 0x80) return c != U'e' && c != U'E' && ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'));
  return c >= 0xAA && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

// Length of the number at the start of `text`: a sign, digits with an optional
// point and digits, or a point and digits, then an exponent only when a digit
// follows its "e" and sign. 0 when no number starts there.
std::size_t number_prefix_length(std::string_view text) {
  const auto digits_from = [&](std::size_t at) {
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    return at;
  };
  std::size_t at = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
  const std::size_t whole_end = digits_from(at);
  if (whole_end > at) {
    at = whole_end < text.size() && text[whole_end] == '.' ? digits_from(whole_end + 1) : whole_end;
  } else {
    if (at >= text.size() || text[at] != '.') return 0;
    const std::size_t fraction_end = digits_from(at + 1);
    if (fraction_end == at + 1) return 0;
    at = fraction_end;
  }
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    std::size_t exponent = at + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    const std::size_t exponent_end = digits_from(exponent);
    if (exponent_end > exponent) at = exponent_end;
  }
  return at;
}

}  // namespace

// A plain number: Int, Float, Bool (1 or 0), or a Str without White_Space
// anywhere that is a fraction "a/b" or a number without letters.
std::optional<double> read_plain_number(const InputValue& raw) {
  switch (raw.tag()) {
    case InputValue::Tag::Int: return static_cast<double>(std::get<std::int64_t>(raw.v));
    case InputValue::Tag::Float: return std::get<double>(raw.v);
    case InputValue::Tag::Bool: return std::get<bool>(raw.v) ? 1.0 : 0.0;
    case InputValue::Tag::Str: break;
    case InputValue::Tag::Null:
    case InputValue::Tag::Array:
    case InputValue::Tag::Object: return std::nullopt;
  }
  const std::string& written = std::get<std::string>(raw.v);
  std::string text;
  bool letters = false;
  for (std::size_t at = 0; at < written.size(); at += utf8_width(written, at)) {
    if (is_white_space_at(written, at)) continue;
    letters = letters || is_letter_besides_e(utf8_decode(written, at));
    text.append(written, at, utf8_width(written, at));
  }
  if (const std::size_t slash = text.find('/'); slash != std::string::npos) {
    const std::optional<double> numerator = parse_decimal_text(std::string_view(text).substr(0, slash));
    const std::optional<double> denominator = parse_decimal_text(std::string_view(text).substr(slash + 1));
    if (!numerator || !denominator || *denominator == 0.0) return std::nullopt;
    return *numerator / *denominator;
  }
  if (letters) return std::nullopt;
  return parse_decimal_text(text);
}

std::optional<QuantityText> read_quantity_text(const InputValue& raw, std::string_view default_unit) {
  switch (raw.tag()) {
    case InputValue::Tag::Int:
      return QuantityText{static_cast<double>(std::get<std::int64_t>(raw.v)), default_unit};
    case InputValue::Tag::Float: return QuantityText{std::get<double>(raw.v), default_unit};
    case InputValue::Tag::Str: break;
    case InputValue::Tag::Null:
    case InputValue::Tag::Bool:
    case InputValue::Tag::Array:
    case InputValue::Tag::Object: return std::nullopt;
  }
  std::string_view text = std::get<std::string>(raw.v);
  while (!text.empty() && is_white_space_at(text, 0)) text.remove_prefix(utf8_width(text, 0));
  const std::size_t length = number_prefix_length(text);
  if (length == 0) return std::nullopt;
  // The prefix has no digit separators, which read_decimal would look for.
  const std::optional<double> number = parse_float_text(text.substr(0, length));
  if (!number) return std::nullopt;
  // The usual single space before the unit is dropped here: a unit text with
  // visible ends then trims without a search.
  std::string_view rest = text.substr(length);
  if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  const std::string_view unit = trim_white_space(rest);
  return QuantityText{*number, unit.empty() ? default_unit : unit};
}


std::optional<WrittenQuantity> read_quantity(const InputValue& raw, std::string_view default_unit) {
  const std::optional<QuantityText> written = read_quantity_text(raw, default_unit);
  if (!written) return std::nullopt;
  return WrittenQuantity{written->number, std::string(written->unit)};
}

std::variant<SiQuantity, QuantityFailure> read_si_quantity(const InputValue& raw, const QuantityKind& kind,
                                                          const std::optional<UnitReading>& kind_unit) {
  const std::optional<QuantityText> written = read_quantity_text(raw, kind.unit);
  if (!written) return QuantityFailure{};
  // A unit written as the kind's own was read when the pack loaded.
  const ParsedUnit* unit = kind_unit && same_text(kind_unit->text, written->unit) ? &kind_unit->unit : nullptr;
  std::optional<UnitResult> parsed;
  if (unit == nullptr) {
    parsed.emplace(parse_unit(written->unit));
    if (!parsed->ok()) return QuantityFailure{false, written->unit};
    unit = &parsed->value();
  }
  if (unit->dim != kind.dim) return QuantityFailure{true, written->unit};
  const double offset = kind.difference ? 0.0 : unit->offset;
  return SiQuantity{written->number * unit->factor + offset, written->number, written->unit};
}

}  // namespace dwem
