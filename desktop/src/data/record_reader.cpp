// The record reader rules over the engine's JSON tree: the tree keeps every
// member of an object (a repeated key too) and every number's text, so the
// rules can be checked on it after one parse.
#include "data/record_reader.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace qelmor {

using dwem::JsonValue;

// The first key stands alone, since a dot would otherwise lead the path: "caps", then
// "caps.hp_bmi". Each step returns a new path, so the parent's can be used again for the next
// sibling.
ReadPath ReadPath::member(std::string_view key) const {
  return ReadPath(text_.empty() ? std::string(key) : text_ + "." + std::string(key));
}

ReadPath ReadPath::element(std::size_t index) const { return ReadPath(text_ + "[" + std::to_string(index) + "]"); }

std::string ReadPath::fault(std::string_view message) const {
  if (text_.empty()) return std::string(message);
  return std::string(message) + " at " + text_;
}

namespace {

// A number text without fraction or exponent.
bool is_integer_text(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

}  // namespace

// Numbers are named by their source text, so 1.0 is reported as floating point `1.0` and not as an
// integer. Strings go back through the JSON writer, which quotes them.
std::string unexpected_text(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null:
      return "null";
    case JsonValue::Kind::Bool:
      return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case JsonValue::Kind::Number:
      return (is_integer_text(value.number_text()) ? "integer `" : "floating point `") + value.number_text() + "`";
    case JsonValue::Kind::String:
      return "string " + dwem::write_json(value);
    case JsonValue::Kind::Array:
      return "sequence";
    case JsonValue::Kind::Object:
      return "map";
  }
  return "value";
}

std::string invalid_type(const JsonValue& value, std::string_view expected) {
  return "invalid type: " + unexpected_text(value) + ", expected " + std::string(expected);
}

// Hands each value to its field's own reader and stops at the first fault. Fields read before the
// fault keep their new values, so a caller must not use a record whose read failed.
MaybeFault read_record(const JsonValue& value, const ReadPath& path, std::string_view record,
                      std::span<const RecordField> fields) {
  if (value.is_array()) {
    const JsonValue::Array& items = value.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Checked only when the surplus element is reached, so a fault in an earlier element is
      // reported first.
      if (i >= fields.size()) return path.fault("trailing characters");
      QELMOR_READ_TRY(fields[i].read(items[i], path.element(i)));
    }
    // An array may stop early if only optional fields are left. With three fields of which the
    // last is optional, two elements pass; one element fails with "invalid length 1", and the
    // message still names all three fields.
    for (std::size_t i = items.size(); i < fields.size(); ++i) {
      if (fields[i].required) {
        return path.fault("invalid length " + std::to_string(items.size()) + ", expected " + std::string(record) +
                          " with " + std::to_string(fields.size()) + " elements");
      }
    }
    return {};
  }
  if (!value.is_object()) return path.fault(invalid_type(value, record));
  // Marks by field position which names have been seen, for both the duplicate and the missing
  // check.
  std::vector<bool> given(fields.size(), false);
  for (const JsonValue::Member& member : value.members()) {
    std::size_t i = 0;
    while (i < fields.size() && fields[i].name != member.first) ++i;
    if (i == fields.size()) continue;  // not a field: skipped with its value
    // Comes before the read, so a second value never overwrites the first. Unknown keys have been
    // skipped by now and may repeat freely.
    if (given[i]) return path.fault("duplicate field `" + member.first + "`");
    given[i] = true;
    QELMOR_READ_TRY(fields[i].read(member.second, path.member(member.first)));
  }
  // Runs after all members, as keys may come in any order. A fault inside a member therefore wins
  // over a missing field, and of several missing fields the first declared is named.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].required && !given[i]) return path.fault("missing field `" + std::string(fields[i].name) + "`");
  }
  return {};
}

// On a fault `out` keeps what it held.
MaybeFault read_text(const JsonValue& value, const ReadPath& path, std::string& out) {
  if (!value.is_string()) return path.fault(invalid_type(value, "a string"));
  out = value.as_string();
  return {};
}

// Null clears `out` even if it held a default, whereas an absent field never gets here and keeps
// that default.
MaybeFault read_optional_text(const JsonValue& value, const ReadPath& path, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  if (!value.is_string()) return path.fault(invalid_type(value, "a string"));
  out = value.as_string();
  return {};
}

// An empty array succeeds without a call to `element`. After a fault the later elements are not
// read, but what `element` stored for the earlier ones remains.
MaybeFault read_list(const JsonValue& value, const ReadPath& path,
                    const std::function<MaybeFault(const JsonValue&, const ReadPath&)>& element) {
  if (!value.is_array()) return path.fault(invalid_type(value, "a sequence"));
  const JsonValue::Array& items = value.items();
  for (std::size_t i = 0; i < items.size(); ++i) QELMOR_READ_TRY(element(items[i], path.element(i)));
  return {};
}

// Repeated keys are not caught here: `entry` is called for each occurrence in document order, so a
// caller that wants them refused must check for itself.
MaybeFault read_map(const JsonValue& value, const ReadPath& path,
                   const std::function<MaybeFault(const std::string&, const JsonValue&, const ReadPath&)>& entry) {
  if (!value.is_object()) return path.fault(invalid_type(value, "a map"));
  for (const JsonValue::Member& member : value.members()) {
    QELMOR_READ_TRY(entry(member.first, member.second, path.member(member.first)));
  }
  return {};
}

// Checks the shape only. After success the caller can index the items from 0 to `size` - 1 without
// further tests.
MaybeFault check_tuple(const JsonValue& value, const ReadPath& path, std::size_t size) {
  const std::string expected = "a tuple of size " + std::to_string(size);
  if (!value.is_array()) return path.fault(invalid_type(value, expected));
  const std::size_t n = value.items().size();
  if (n < size) return path.fault("invalid length " + std::to_string(n) + ", expected " + expected);
  if (n > size) return path.fault("trailing characters");
  return {};
}

MaybeFault read_u8(const JsonValue& value, const ReadPath& path, int& out) {
  // Judged by spelling, not by value: 5.0 and 5e0 are refused as the wrong type although they
  // equal 5.
  if (!value.is_number() || !is_integer_text(value.number_text())) return path.fault(invalid_type(value, "u8"));
  const std::string& text = value.number_text();
  std::int64_t n = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Parsing into 64 bits lets 256 or -1 be read whole and then refused by the range test; a number
  // too long even for that sets `error`. The test on `end` demands that the whole text was used.
  // All of these give "invalid value", for example for integer `256`.
  if (error != std::errc() || end != text.data() + text.size() || n < 0 || n > 255) {
    return path.fault("invalid value: integer `" + text + "`, expected u8");
  }
  out = static_cast<int>(n);
  return {};
}

// `out` is assigned only after a successful parse; on failure the parser's error is passed on as
// it is, with no path added.
MaybeFault parse_document(std::string_view text, JsonValue& out) {
  dwem::JsonParseResult parsed = dwem::parse_json(text);
  if (!parsed.ok()) return parsed.error();
  out = std::move(parsed).value();
  return {};
}

}  // namespace qelmor
