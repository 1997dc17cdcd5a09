// Coercion of raw request inputs to their declared types (choice, integer,
// boolean, text, vector, matrix, edges), raw values read from JSON, and the
// Python-style texts of raw values that messages quote. Every message begins
// with the input's symbol; the procedure-call path adds the final period.
#include "coerce/coerce.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/ascii.h"
#include "base/abort.h"
#include "py/builtins.h"
#include "py/regex/regex.h"
#include "py/text.h"
#include "base/case_map.h"
#include "base/utf8.h"

namespace dwem {
namespace {

using Tag = InputValue::Tag;
using Message = std::optional<std::string>;  // a failed step's message; none when it passed

constexpr std::string_view kMinusSign = "\u2212";  // read as "-" in numbers

// --- Texts.

// Python's str.lower(), so that choices and words compare as they would there.
std::string lower(std::string_view s) { return lower_case(s); }

// Copies the text run by run, with "-" for each U+2212. After the last one, found is npos and
// substr cuts the oversized count to what is left, so a text without the sign comes back
// unchanged.
std::string replace_minus_signs(std::string_view s) {
  std::string out;
  for (std::size_t at = 0;;) {
    const std::size_t found = s.find(kMinusSign, at);
    out.append(s.substr(at, found - at));
    if (found == std::string_view::npos) return out;
    out += '-';
    at = found + kMinusSign.size();
  }
}


// --- Python-style texts of values.

std::string describe_items(const JsonValue::Array& items) {
  // The opening bracket is the one character before the first item, so a size above 1 tells that a
  // comma is due. Nested arrays and objects recurse through describe_json_value.
  std::string out = "[";
  for (const JsonValue& item : items) {
    if (out.size() > 1) out += ", ";
    out += describe_json_value(item);
  }
  return out + "]";
}

std::string describe_members(const JsonValue::Object& members) {
  std::string out = "{";
  for (const auto& [key, value] : members) {
    if (out.size() > 1) out += ", ";
    out += str_repr(key) + ": " + describe_json_value(value);
  }
  return out + "}";
}

// The items of an edge as a list: [a, b].
std::string describe_list(const std::vector<InputValue>& items) {
  std::string out = "[";
  for (const InputValue& item : items) {
    if (out.size() > 1) out += ", ";
    out += describe_input_value(item);
  }
  return out + "]";
}

// A JSON number: Int when its text reads as a signed 64-bit integer, else
// Float (NaN when it is infinite).
InputValue number_from_json(const JsonValue& json) {
  // The double goes along so that a text that is not a 64-bit integer need not be converted again;
  // when it is absent, input_from_number_text reads the text itself.
  const std::optional<double> d = json.number_value();
  return input_from_number_text(json.number_text(), d);
}

// A Str as it is, anything else as messages show it.
std::string input_value_text(const InputValue& raw) {
  if (raw.tag() == Tag::Str) return std::get<std::string>(raw.v);
  return describe_input_value(raw);
}

// --- Shared readers.

// A finite double, or the message that refuses the value.
Message read_number(const InputValue& raw, const std::string& symbol, double& out) {
  // On a refusal out may already hold a non-finite value, so callers use it only when no message
  // comes back.
  switch (raw.tag()) {
    case Tag::Int: out = static_cast<double>(std::get<std::int64_t>(raw.v)); break;
    case Tag::Float: out = std::get<double>(raw.v); break;
    case Tag::Str: {
      // Signs and commas are changed in a copy, so a message still quotes the text as given.
      // "1,234.5" reads as 1234.5.
      std::string text = replace_minus_signs(std::get<std::string>(raw.v));
      std::erase(text, ',');  // thousands separators
      const std::optional<double> d = parse_float_text(text);
      if (!d) return symbol + ": " + describe_input_value(raw) + " is not a number";
      out = *d;
      break;
    }
    // A Bool is not taken as 0 or 1, though Python's float() would do so.
    case Tag::Bool: return symbol + ": expected a number, got " + describe_input_value(raw);
    case Tag::Null:
    case Tag::Array:
    case Tag::Object: return symbol + ": " + describe_input_value(raw) + " is not a number";
  }
  // Also catches the NaN that input_from_number_text stores for a JSON number too large for a
  // double, such as 1e999.
  if (!std::isfinite(out)) return symbol + ": " + describe_input_value(raw) + " is not a finite number";
  return std::nullopt;
}

// Stops at the first refused item, with the items before it already in out; the callers then
// return the message and drop the vector.
Message read_numbers(const std::vector<InputValue>& items, const std::string& symbol, std::vector<double>& out) {
  out.reserve(items.size());
  for (const InputValue& item : items) {
    double x = 0.0;
    if (Message m = read_number(item, symbol, x)) return m;
    out.push_back(x);
  }
  return std::nullopt;
}

// Whether a Str counts as a list of its characters: only a matrix row or an edge does.
enum class Level { Top, Nested };

// The elements of a value read as a list, or none when it has no list form.
std::optional<std::vector<InputValue>> list_form(const InputValue& raw, Level level) {
  std::vector<InputValue> out;
  switch (raw.tag()) {
    case Tag::Array:
      for (const JsonValue& item : std::get<JsonValue::Array>(raw.v)) out.push_back(input_from_json(item));
      return out;
    case Tag::Object:
      // An object counts as the list of its keys, as iterating over a Python dict does; its values
      // are left out.
      for (const auto& member : std::get<JsonValue::Object>(raw.v)) out.push_back(InputValue::str(member.first));
      return out;
    case Tag::Str: {
      // Text at the top level is left to the caller's own splitting. Nested, "AB" becomes the
      // items "A" and "B", so the array ["AB", "BC"] can be read as two edges.
      if (level == Level::Top) return std::nullopt;
      const std::string& text = std::get<std::string>(raw.v);
      for (std::size_t i = 0; i < text.size(); i += utf8_width(text, i))
        out.push_back(InputValue::str(text.substr(i, utf8_width(text, i))));
      return out;
    }
    default: return std::nullopt;
  }
}

// Pieces of a list written as text: "1, 2, 3", "1;2;3", "[1, 2, 3]", "1 2 3".
std::vector<InputValue> split_list_text(std::string_view text) {
  text = trim_white_space(text);
  // Takes off one pair of brackets at most; a bracket further in stays part of its piece.
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  std::vector<InputValue> pieces;
  std::string piece;
  auto cut = [&] {
    // Empty pieces are dropped, so a run of separators acts as one: in "1, 2" the comma cuts off
    // "1" and the blank after it finds nothing to cut. Blank text gives no pieces at all.
    if (!piece.empty()) pieces.push_back(InputValue::str(std::exchange(piece, {})));
  };
  for (std::size_t i = 0; i < text.size(); i += utf8_width(text, i)) {
    if (text[i] == ',' || text[i] == ';' || is_white_space_at(text, i)) cut();
    else piece.append(text.substr(i, utf8_width(text, i)));
  }
  cut();
  return pieces;
}

// Both bounds are optional and inclusive. The caller decides what n counts: code points of a text,
// entries of a vector, or edges.
Message check_length(const InputSpec& spec, std::size_t n) {
  if (spec.min_length && n < *spec.min_length)
    return spec.symbol + ": needs at least " + std::to_string(*spec.min_length) + " entries, got " + std::to_string(n);
  if (spec.max_length && n > *spec.max_length)
    return spec.symbol + ": allows at most " + std::to_string(*spec.max_length) + " entries, got " + std::to_string(n);
  return std::nullopt;
}

// Fills in the message that kNoListForm lacks; whether a message is present is how a caller tells
// the two kinds of failure apart.
CoerceFailure fail(std::string message) { return {std::move(message)}; }
// The raw value has no list form; the caller words the message.
constexpr CoerceFailure kNoListForm{};

// --- The declared types.

CoerceResult coerce_text(const InputSpec& spec, const InputValue& raw) {
  // Nothing is converted here: a number or a boolean is refused, not turned into its text.
  if (raw.tag() != Tag::Str) return fail(spec.symbol + ": expected text, got " + describe_input_value(raw));
  const std::string& text = std::get<std::string>(raw.v);
  // Length is in code points, so a precomposed "é" counts as 1 though it takes two bytes. Blanks
  // at the ends count too, since the text is kept untrimmed.
  if (Message m = check_length(spec, utf8_length(text))) return fail(*m);
  return TypedValue::text(text);
}

CoerceResult coerce_boolean(const InputSpec& spec, const InputValue& raw) {
  if (raw.tag() == Tag::Bool) return TypedValue::boolean(std::get<bool>(raw.v));
  static constexpr std::pair<std::string_view, bool> kWords[] = {
      {"1", true}, {"true", true}, {"yes", true}, {"0", false}, {"false", false}, {"no", false},
  };
  // Compares texts, so the Int 1 matches "1" and the string " Yes " matches "yes". The Float 1.0
  // reads as "1.0" and is refused.
  const std::string text = input_value_text(raw);
  const std::string word = lower(trim_white_space(text));
  for (const auto& [w, b] : kWords)
    if (word == w) return TypedValue::boolean(b);
  return fail(spec.symbol + ": expected true or false, got " + describe_input_value(raw));
}

bool is_ascii_text(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII texts equal once lower-cased, as lower_case lowers ASCII.
bool same_ascii_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

CoerceResult choice_refused(const InputSpec& spec, const InputValue& raw) {
  std::string listed;
  for (std::size_t k = 0; k < spec.choices.size(); ++k) listed += (k == 0 ? "" : ", ") + spec.choices[k];
  return fail(spec.symbol + ": one of " + listed + "; got " + describe_input_value(raw));
}

CoerceResult coerce_choice(const InputSpec& spec, const InputValue& raw) {
  // An ASCII string against an ASCII choice, the usual case, is compared in
  // place. Other texts are lower-cased in full: a non-ASCII letter may lower to an ASCII one.
  if (raw.tag() == Tag::Str) {
    const std::string_view given = trim_white_space(std::get<std::string>(raw.v));
    if (is_ascii_text(given)) {
      // Choices are tried in declared order and the first match wins. The result is the choice as
      // declared, not as typed: "RED " given for "Red" becomes "Red".
      for (const std::string& choice : spec.choices) {
        if (is_ascii_text(choice) ? same_ascii_ignoring_case(choice, given) : lower(choice) == lower(given)) {
          return TypedValue::text(choice);
        }
      }
      return choice_refused(spec, raw);
    }
  }
  // Reached by values that are not strings and by strings with non-ASCII characters. The Int 3 is
  // compared as "3", and the Kelvin sign U+212A lowers to "k", which a comparison in place would
  // miss.
  const std::string text = input_value_text(raw);
  const std::string wanted = lower(trim_white_space(text));
  for (const std::string& choice : spec.choices)
    if (lower(choice) == wanted) return TypedValue::text(choice);
  return choice_refused(spec, raw);
}

// After trimming: one optional sign, an ASCII digit, then digits, commas and underscores.
bool looks_like_integer(std::string_view t) {
  if (t.starts_with(kMinusSign)) t.remove_prefix(kMinusSign.size());
  else if (t.starts_with('+') || t.starts_with('-')) t.remove_prefix(1);
  // Commas and underscores may stand anywhere after the first digit, so "1,000" and "1_000" pass.
  // "1e3", "5.0" and a lone sign do not, and go to read_number.
  return !t.empty() && is_ascii_digit(t.front()) &&
         std::all_of(t.begin(), t.end(), [](char c) { return is_ascii_digit(c) || c == ',' || c == '_'; });
}

CoerceResult coerce_integer(const InputSpec& spec, const InputValue& raw) {
  // read_number refuses a Bool as well, but its message would ask for a number, not a whole
  // number.
  if (raw.tag() == Tag::Bool) return fail(spec.symbol + ": expected a whole number, got " + describe_input_value(raw));
  auto inexact = [&] {
    return fail(spec.symbol + ": expected a whole number written exactly, got " + describe_input_value(raw));
  };
  std::int64_t value = 0;
  // Integer text is read exactly, beyond 2^53 too; everything else as a number.
  const std::string_view trimmed = raw.tag() == Tag::Str ? trim_white_space(std::get<std::string>(raw.v)) : std::string_view();
  // For a raw value that is not a Str, trimmed is empty and fails this test, so the value takes
  // the route through read_number.
  if (looks_like_integer(trimmed)) {
    std::string digits = replace_minus_signs(trimmed);
    std::erase_if(digits, [](char c) { return c == ',' || c == '_'; });
    // from_chars accepts a leading "-" but no "+", so a plus is stepped over. The text is not
    // empty here, because looks_like_integer asked for a digit.
    const std::string_view t = std::string_view(digits).substr(digits.front() == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // Digits outside the signed 64-bit range, such as 9223372036854775808, end here with an error
    // code.
    if (ec != std::errc() || end != t.data() + t.size()) return inexact();
  } else {
    double x = 0.0;
    // Lets other spellings of a whole number in: "1e3" gives 1000 and 5.0 gives 5. A value such as
    // 2.5 is read here too, then refused by the trunc test.
    if (Message m = read_number(raw, spec.symbol, x)) return fail(*m);
    // Beyond 2^53 a double no longer says which integer was meant.
    if (x != std::trunc(x) || std::fabs(x) > 9007199254740992.0) return inexact();
    // By now x is finite, whole and at most 2^53 in size, so the cast is defined and exact.
    value = static_cast<std::int64_t>(x);
  }
  // The double serves the bounds and their messages alone; the result keeps the 64-bit value.
  const double as_double = static_cast<double>(value);
  if (spec.min && spec.min->value > as_double)
    return fail(spec.symbol + ": must be at least " + spec.min->text + ", got " + format_g(as_double, 6));
  if (spec.max && spec.max->value < as_double)
    return fail(spec.symbol + ": must be at most " + spec.max->text + ", got " + format_g(as_double, 6));
  return TypedValue::integer(value);
}

CoerceResult coerce_vector(const InputSpec& spec, const InputValue& raw) {
  // Text is split here because list_form gives none for a Str at the top level. An object
  // contributes its keys, which must then read as numbers.
  std::optional<std::vector<InputValue>> items =
      raw.tag() == Tag::Str ? split_list_text(std::get<std::string>(raw.v)) : list_form(raw, Level::Top);
  if (!items) return kNoListForm;
  std::vector<double> xs;
  // Entries are read before they are counted, so a bad entry is reported ahead of a wrong length.
  // Blank text is an empty vector, refused only where min_length asks for more.
  if (Message m = read_numbers(*items, spec.symbol, xs)) return fail(*m);
  if (Message m = check_length(spec, xs.size())) return fail(*m);
  return TypedValue::vector(std::move(xs));
}

// Rows of a matrix written as text: "[[1, 2], [3, 4]]" by its brackets, else "1, 2; 3, 4" by semicolons.
std::vector<std::string_view> matrix_row_texts(std::string_view text) {
  // The rows returned are views into the caller's text, which must outlive them.
  text = trim_white_space(text);
  std::vector<std::string_view> rows;
  if (text.starts_with("[[")) {
    // Strips the outer brackets at both ends, so that only those between rows remain: "[[1, 2],
    // [3, 4]]" becomes "1, 2], [3, 4".
    auto is_bracket = [](char c) { return c == '[' || c == ']'; };
    while (!text.empty() && is_bracket(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_bracket(text.back())) text.remove_suffix(1);
    auto skip_white = [&](std::size_t i) {
      while (i < text.size() && is_white_space_at(text, i)) i += utf8_width(text, i);
      return i;
    };
    // A row ends at "]" followed by blanks, at most one comma, blanks and "[".
    std::size_t start = 0;
    // In "1, 2], [3, 4" the "]" at 4 is followed by a comma at 5 and "[" at 7, so the first row is
    // bytes 0 to 3 and the next starts at 8. Stepping by single bytes works because no byte of a
    // multi-byte UTF-8 sequence equals an ASCII bracket.
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != ']') continue;
      std::size_t j = skip_white(i + 1);
      if (j < text.size() && text[j] == ',') j = skip_white(j + 1);
      if (j < text.size() && text[j] == '[') {
        rows.push_back(text.substr(start, i - start));
        start = j + 1;
        // The loop's own increment then moves past the "[", to the first byte of the new row.
        i = j;
      }
    }
    // The last row lost its closing bracket to the stripping above, so it runs to the end of the
    // text.
    rows.push_back(text.substr(start));
  } else {
    for (std::size_t start = 0;;) {
      const std::size_t semicolon = text.find(';', start);
      rows.push_back(text.substr(start, semicolon - start));
      if (semicolon == std::string_view::npos) break;
      start = semicolon + 1;
    }
  }
  // Lets a closing semicolon pass: "1, 2; 3, 4;" still has two rows. Blank text leaves no rows,
  // which coerce_matrix refuses.
  std::erase_if(rows, [](std::string_view row) { return trim_white_space(row).empty(); });
  return rows;
}

CoerceResult coerce_matrix(const InputSpec& spec, const InputValue& raw) {
  std::vector<std::vector<InputValue>> cells;
  if (raw.tag() == Tag::Str) {
    // Each row is split as a vector's text is, so its entries may be parted by commas or by
    // blanks.
    for (std::string_view row : matrix_row_texts(std::get<std::string>(raw.v))) cells.push_back(split_list_text(row));
  } else {
    std::optional<std::vector<InputValue>> rows = list_form(raw, Level::Top);
    if (!rows) return kNoListForm;
    for (const InputValue& row : *rows) {
      // A string row is read character by character, so the array ["12", "34"] gives the rows 1, 2
      // and 3, 4. A row that is a bare number has no list form, and the whole matrix is refused
      // without a message.
      std::optional<std::vector<InputValue>> items = list_form(row, Level::Nested);
      if (!items) return kNoListForm;
      cells.push_back(std::move(*items));
    }
  }
  TypedValue::Matrix matrix(cells.size());
  for (std::size_t r = 0; r < cells.size(); ++r)
    if (Message m = read_numbers(cells[r], spec.symbol, matrix[r])) return fail(*m);
  const std::size_t width = matrix.empty() ? 0 : matrix.front().size();
  auto has_width = [&](const std::vector<double>& row) { return row.size() == width; };
  // all_of also holds when there are no rows, so the test on width is what refuses an empty
  // matrix. It refuses an empty first row too; later rows are measured against the first.
  const bool rectangular = width > 0 && std::all_of(matrix.begin(), matrix.end(), has_width);
  if (!rectangular) return fail(spec.symbol + ": expected a rectangular matrix (rows of equal length)");
  return TypedValue::matrix(std::move(matrix));
}

// A fixed pattern of this module, from the per-thread cache.
PyValue fixed_pattern(std::string_view source) {
  PyResult pattern = re_compile(source);
  // The patterns are literals in this module, so a failure to compile comes from the code and not
  // from the input; it ends the computation instead of becoming a message about the input.
  if (!pattern.ok()) abort_computation("a fixed pattern did not compile: " + pattern.error().message());
  return std::move(pattern).value();
}

// The pieces of an edge list written as text, at ";" or "," and the blanks after it.
std::vector<std::string> split_edge_text(std::string_view text) {
  // The 0 sets no limit on the number of splits, as in Python's re.split. "A-B 4; B-C 2" gives
  // "A-B 4" and "B-C 2".
  PyResult pieces = re_split(fixed_pattern(R"([;,]\s*)"), py_str_new(text), 0);
  // Only text the matcher refuses (malformed UTF-8) fails; it stays one piece that reads as no edge.
  if (!pieces.ok()) return {std::string(text)};
  ListObject& list = pieces->payload<ListObject>();
  ReadBorrow read(list.borrow);
  // The pieces are copied into strings of their own, because the list is held by the local result
  // and may go with it on return.
  std::vector<std::string> out;
  for (const PyValue& piece : list.items) out.emplace_back(piece.as_str());
  return out;
}

// The two or three groups of an edge written "A-B 4" or "A B 4", or none.
std::optional<std::vector<InputValue>> read_edge_text(const std::string& piece) {
  // The order matters: with the blank form first, "A-B 4" would read as an edge between "A-B" and
  // "4". Names with dashes still work where the first form cannot match the whole piece, as in
  // "n-1 n-2", which falls to the second.
  static constexpr std::string_view kForms[] = {
      R"(\s*([^\s\-–]+)\s*[-–]\s*([^\s\-–]+)(?:\s+([-+−]?[\d.]+(?:[eE][-+]?\d+)?))?\s*)",
      R"(\s*(\S+)\s+(\S+)(?:\s+([-+−]?[\d.]+(?:[eE][-+]?\d+)?))?\s*)",
  };
  const PyValue text = py_str_new(piece);
  for (std::string_view form : kForms) {
    PyResult match = re_match(fixed_pattern(form), ReMode::Fullmatch, text, 0);
    // A matcher error counts as no match, so the next form is still tried.
    if (!match.ok() || match->is_none()) continue;
    std::vector<InputValue> groups;
    for (std::int64_t g = 1; g <= 3; ++g) {
      PyResult group = re_match_group(*match, py_int_new(g));
      // Group 3 is None when no weight was written, so it is left out and the edge gets two items
      // instead of three.
      if (group.ok() && group->is(Kind::Str)) groups.push_back(InputValue::str(std::string(group->as_str())));
    }
    return groups;
  }
  return std::nullopt;
}

CoerceResult coerce_edges(const InputSpec& spec, const InputValue& raw) {
  // Text and JSON are both brought to one list of raw items per edge first, so that the checks on
  // size, names and weights below serve both.
  std::vector<std::vector<InputValue>> lists;
  if (raw.tag() == Tag::Str) {
    for (const std::string& piece : split_edge_text(trim_white_space(std::get<std::string>(raw.v)))) {
      const std::string_view trimmed = trim_white_space(piece);
      // A closing or doubled separator leaves an empty piece, which is no edge. Blank text
      // therefore gives an empty edge list, not an error.
      if (trimmed.empty()) continue;
      std::optional<std::vector<InputValue>> groups = read_edge_text(piece);
      if (!groups)
        return fail(spec.symbol + ": cannot read the edge " + str_repr(trimmed) + "; write 'A-B 4' or 'A B 4'");
      lists.push_back(std::move(*groups));
    }
  } else {
    std::optional<std::vector<InputValue>> elements = list_form(raw, Level::Top);
    if (!elements) return kNoListForm;
    for (const InputValue& element : *elements) {
      // An edge may be an array such as ["A", "B", 4], or a string such as "AB" with one character
      // for each node name.
      std::optional<std::vector<InputValue>> items = list_form(element, Level::Nested);
      if (!items) return kNoListForm;
      lists.push_back(std::move(*items));
    }
  }
  // Every size is checked before an edge is built, because the next loop reads items[0] and
  // items[1] without looking.
  for (const std::vector<InputValue>& items : lists)
    if (items.size() != 2 && items.size() != 3)
      return fail(spec.symbol + ": each edge is (u, v) or (u, v, weight); got " + describe_list(items));
  std::vector<Edge> edges;
  for (const std::vector<InputValue>& items : lists) {
    // trim_white_space returns a view, here into a temporary string, so the copy into std::string
    // must be made in this same statement. A node given as the Int 1 gets the name "1".
    Edge edge{std::string(trim_white_space(input_value_text(items[0]))), std::string(trim_white_space(input_value_text(items[1]))), {}};
    if (edge.u.empty() || edge.v.empty())
      return fail(spec.symbol + ": an edge needs two node names; got " + describe_list(items));
    if (items.size() == 3) {
      double weight = 0.0;
      // The weight pattern of read_edge_text is loose: "1.2.3" matches it and is refused only
      // here.
      if (Message m = read_number(items[2], spec.symbol, weight)) return fail(*m);
      edge.weight = weight;
    }
    edges.push_back(std::move(edge));
  }
  // Each edge is compared with the first. Without edges the lambda is not called, so front() is
  // not reached on an empty vector.
  const bool mixed = std::any_of(edges.begin(), edges.end(), [&](const Edge& e) {
    return e.weight.has_value() != edges.front().weight.has_value();
  });
  if (mixed) return fail(spec.symbol + ": give a weight for every edge or for none");
  // Repeated edges are kept, and each one counts towards the length.
  if (Message m = check_length(spec, edges.size())) return fail(*m);
  return TypedValue::edges(std::move(edges));
}

}  // namespace

InputValue input_from_number_text(std::string_view text, std::optional<double> value) {
  std::int64_t i = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
  // The whole text must be used up: "12" is an Int, while "12.0" and "1e3" leave characters over
  // and 9223372036854775808 is out of range, so these become Floats.
  if (ec == std::errc() && end == text.data() + text.size()) return InputValue::integer(i);
  const double d = value ? *value : json_number_value(text);
  // With infinity turned into NaN, a Float made here is either finite or NaN, and read_number
  // refuses the NaN.
  return InputValue::real(std::isfinite(d) ? d : std::numeric_limits<double>::quiet_NaN());
}

InputValue input_from_json(const JsonValue& json) {
  switch (json.kind()) {
    case JsonValue::Kind::Null: return InputValue::null();
    case JsonValue::Kind::Bool: return InputValue::boolean(json.as_bool());
    case JsonValue::Kind::Number: return number_from_json(json);
    case JsonValue::Kind::String: return InputValue::str(json.as_string());
    // The elements stay JSON values; list_form converts them one level at a time when a coercer
    // needs them.
    case JsonValue::Kind::Array: return InputValue::array(json.items());
    case JsonValue::Kind::Object: return InputValue::object(json.members());
  }
  return {};
}

JsonValue input_to_json(const InputValue& value) {
  switch (value.tag()) {
    case InputValue::Tag::Null: return JsonValue::null();
    case InputValue::Tag::Bool: return JsonValue::boolean(std::get<bool>(value.v));
    // Arrays and objects already hold JSON values, so nothing inside them needs converting.
    case InputValue::Tag::Array: return JsonValue::array(std::get<JsonValue::Array>(value.v));
    case InputValue::Tag::Object: return JsonValue::object(std::get<JsonValue::Object>(value.v));
    case InputValue::Tag::Str: return JsonValue::string(std::get<std::string>(value.v));
    case InputValue::Tag::Int: return JsonValue::integer(std::get<std::int64_t>(value.v));
    case InputValue::Tag::Float: return JsonValue::number(std::get<double>(value.v));
  }
  return {};
}

std::string describe_json_value(const JsonValue& json) {
  switch (json.kind()) {
    case JsonValue::Kind::Null: return "None";
    case JsonValue::Kind::Bool: return json.as_bool() ? "True" : "False";
    // Goes through InputValue so that a number inside an array is written in a message just as it
    // would be at the top level.
    case JsonValue::Kind::Number: return describe_input_value(number_from_json(json));
    case JsonValue::Kind::String: return str_repr(json.as_string());
    case JsonValue::Kind::Array: return describe_items(json.items());
    case JsonValue::Kind::Object: return describe_members(json.members());
  }
  return {};
}

std::string describe_input_value(const InputValue& raw) {
  switch (raw.tag()) {
    case Tag::Null: return "None";
    case Tag::Bool: return std::get<bool>(raw.v) ? "True" : "False";
    case Tag::Array: return describe_items(std::get<JsonValue::Array>(raw.v));
    case Tag::Object: return describe_members(std::get<JsonValue::Object>(raw.v));
    case Tag::Str: return str_repr(std::get<std::string>(raw.v));
    case Tag::Int: return std::to_string(std::get<std::int64_t>(raw.v));
    case Tag::Float: return float_repr(std::get<double>(raw.v));
  }
  return {};
}

CoerceResult coerce_input(const InputSpec& spec, const InputValue& raw) {
  using Coercer = CoerceResult (*)(const InputSpec&, const InputValue&);
  // Type names must match exactly, without trimming or folding of case; any other name falls
  // through to the failure at the end.
  static constexpr std::pair<std::string_view, Coercer> kTypes[] = {
      {"text", coerce_text},       {"edges", coerce_edges},     {"vector", coerce_vector},   {"matrix", coerce_matrix},
      {"choice", coerce_choice},   {"integer", coerce_integer}, {"boolean", coerce_boolean},
  };
  for (const auto& [type, coerce] : kTypes)
    if (spec.type == type) return coerce(spec, raw);
  return fail(spec.symbol + ": unknown input type " + str_repr(spec.type));
}

}  // namespace dwem
