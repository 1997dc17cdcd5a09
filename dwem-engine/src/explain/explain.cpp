// Expansion of explanation templates and the display text of answer values:
// a template is copied with each placeholder "{kind:name}" replaced by the
// text of an answer's entry; one placeholder that cannot be filled gives no
// explanation at all, never a partly filled one.
#include "explain/explain.h"
#include "base/ascii.h"
#include "num/number_text.h"

#include <cmath>


namespace dwem {
namespace {

constexpr unsigned kDisplayDigits = 6;

enum class Slot { In, Out, Val, Unit };

std::optional<Slot> slot_of(std::string_view word) {
  if (word == "in") return Slot::In;
  if (word == "out") return Slot::Out;
  if (word == "val") return Slot::Val;
  if (word == "unit") return Slot::Unit;
  return std::nullopt;
}

bool is_name_char(char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }

// A placeholder read at a "{": its slot, its name and the position after its "}".
struct Placeholder {
  Slot slot;
  std::string_view name;
  std::size_t end;
};

// The kind runs to the first ":" and the name to the next "}". The kind words
// are at most four letters and a name holds no "}", so scanning stops early on
// anything that cannot be a placeholder: a long template stays linear.
std::optional<Placeholder> read_placeholder(std::string_view text, std::size_t brace) {
  constexpr std::size_t kLongestKind = 4;
  const std::size_t colon = text.find(':', brace + 1);
  if (colon == std::string_view::npos || colon - brace - 1 > kLongestKind) return std::nullopt;
  const auto slot = slot_of(text.substr(brace + 1, colon - brace - 1));
  if (!slot) return std::nullopt;
  std::size_t end = colon + 1;
  if (end >= text.size() || !(is_ascii_letter(text[end]) || text[end] == '_')) return std::nullopt;
  while (end < text.size() && is_name_char(text[end])) ++end;
  if (end >= text.size() || text[end] != '}') return std::nullopt;
  return Placeholder{*slot, text.substr(colon + 1, end - colon - 1), end + 1};
}

// context[key] when it is an object, else null (an empty table).
const JsonValue* table(const JsonValue& context, std::string_view key) {
  const JsonValue* t = context.find(key);
  return t && t->is_object() ? t : nullptr;
}

const JsonValue* entry_in(const JsonValue* table, std::string_view name) { return table ? table->find(name) : nullptr; }

// A unit of "1" is a pure number and shows nothing.
std::string unit_text(const JsonValue& entry) {
  const JsonValue* unit = entry.find("unit");
  std::string text = !unit || unit->is_null() ? std::string() : unit->is_string() ? unit->as_string() : write_json(*unit);
  return text == "1" ? std::string() : text;
}

std::optional<std::string> fill(const Placeholder& p, const JsonValue* inputs, const JsonValue* outputs) {
  const JsonValue* entry = nullptr;
  switch (p.slot) {
    case Slot::In: entry = entry_in(inputs, p.name); break;
    case Slot::Out: entry = entry_in(outputs, p.name); break;
    case Slot::Val:
    case Slot::Unit:
      entry = entry_in(outputs, p.name);
      if (!entry) entry = entry_in(inputs, p.name);
      break;
  }
  if (!entry || !entry->is_object()) return std::nullopt;
  std::string unit = unit_text(*entry);
  if (p.slot == Slot::Unit) {
    if (unit.empty()) return std::nullopt;
    return unit;
  }
  const JsonValue* value = entry->find("value");
  if (!value) return std::nullopt;
  std::optional<std::string> text = format_answer_value(*value);
  if (text && !unit.empty()) *text += ' ' + unit;
  return text;
}

std::string number_display(const JsonValue& number) {
  const std::string& text = number.number_text();
  if (text.find_first_of(".eE") == std::string::npos) return text == "-0" ? "0" : text;
  // The double the text reads as, which a number made from a double (a
  // procedure's output) keeps instead of reading it again.
  return format_g(*number.number_value(), kDisplayDigits);
}

// "a + bi" for an object of exactly "re" and "im" numbers; the sign follows
// the sign bit, so an imaginary -0.0 shows as "- 0i".
std::optional<std::string> complex_display(const JsonValue& re, const JsonValue& im) {
  if (!re.is_number() || !im.is_number()) return std::nullopt;
  const std::optional<double> a = parse_float_text(re.number_text());
  const std::optional<double> b = parse_float_text(im.number_text());
  if (!a || !b) return std::nullopt;
  const bool negative = !std::isnan(*b) && std::signbit(*b);
  return format_g(*a, kDisplayDigits) + (negative ? " - " : " + ") + format_g(std::fabs(*b), kDisplayDigits) + "i";
}

// open + the items' texts joined by ", " + close; none when any item has none.
template <class Items, class Text>
std::optional<std::string> joined(const Items& items, char open, char close, Text text_of) {
  std::string out(1, open);
  bool first = true;
  for (const auto& item : items) {
    std::optional<std::string> text = text_of(item);
    if (!text) return std::nullopt;
    if (!first) out += ", ";
    out += *text;
    first = false;
  }
  out += close;
  return out;
}

}  // namespace

std::optional<std::string> expand_explanation(std::string_view template_text, const JsonValue& context) {
  const JsonValue* inputs = table(context, "inputs");
  const JsonValue* outputs = table(context, "outputs");
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t brace = template_text.find('{', pos);
    if (brace == std::string_view::npos) {
      out.append(template_text.substr(pos));
      return out;
    }
    out.append(template_text.substr(pos, brace - pos));
    const std::optional<Placeholder> p = read_placeholder(template_text, brace);
    if (!p) {
      out += '{';
      pos = brace + 1;
      continue;
    }
    const std::optional<std::string> text = fill(*p, inputs, outputs);
    if (!text) return std::nullopt;
    out += *text;
    pos = p->end;
  }
}

std::optional<std::string> format_answer_value(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Null: return std::nullopt;
    case JsonValue::Kind::Bool: return value.as_bool() ? "yes" : "no";
    case JsonValue::Kind::Number: return number_display(value);
    case JsonValue::Kind::String: return value.as_string();
    case JsonValue::Kind::Array: return joined(value.items(), '[', ']', format_answer_value);
    case JsonValue::Kind::Object: {
      const JsonValue* re = value.find("re");
      const JsonValue* im = value.find("im");
      if (value.members().size() == 2 && re && im) return complex_display(*re, *im);
      return joined(value.members(), '{', '}', [](const JsonValue::Member& m) -> std::optional<std::string> {
        std::optional<std::string> text = format_answer_value(m.second);
        if (text) *text = m.first + ": " + *text;
        return text;
      });
    }
  }
  return std::nullopt;
}

}  // namespace dwem
