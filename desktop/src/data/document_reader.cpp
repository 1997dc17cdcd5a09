// Reading the model document: a ModelDocument object whose caps, explain and
// example are maps of free keys (a repeated key replaces the earlier entry).
#include <array>

#include "data/model_document.h"

namespace qelmor {

using dwem::JsonValue;

namespace {

using FieldReader = std::function<MaybeFault(const JsonValue&, const ReadPath&)>;

// The reader keeps a reference to the slot, not a copy, so it may only be used while the record
// being filled is alive. The field tables below live no longer than the call that fills the
// record.
FieldReader text_into(std::string& slot) {
  return [&slot](const JsonValue& v, const ReadPath& p) { return read_text(v, p, slot); };
}

// Like text_into, this holds the slot by reference, but the slot can also end up with no text.
FieldReader optional_text_into(std::optional<std::string>& slot) {
  return [&slot](const JsonValue& v, const ReadPath& p) { return read_optional_text(v, p, slot); };
}

// The length check comes first because the elements are then taken by position: ["2", 1] becomes
// the text "2" in style 1, a superscript.
MaybeFault read_eq_run(const JsonValue& value, const ReadPath& path, EqRun& out) {
  QELMOR_READ_TRY(check_tuple(value, path, 2));
  QELMOR_READ_TRY(read_text(value.items()[0], path.element(0), out.text));
  return read_u8(value.items()[1], path.element(1), out.style);
}

// The pair is positional, value before unit, and both are kept as text: ["100", "mmHg"] gives
// value "100" and unit "mmHg".
MaybeFault read_example_pair(const JsonValue& value, const ReadPath& path, ExamplePair& out) {
  QELMOR_READ_TRY(check_tuple(value, path, 2));
  QELMOR_READ_TRY(read_text(value.items()[0], path.element(0), out.value));
  return read_text(value.items()[1], path.element(1), out.unit);
}

MaybeFault read_output(const JsonValue& value, const ReadPath& path, Output& out) {
  const std::array<RecordField, 3> fields = {{
      {"symbol", false, text_into(out.symbol)},
      {"meaning", false, text_into(out.meaning)},
      {"unit", false, text_into(out.unit)},
  }};
  return read_record(value, path, "struct Output", fields);
}

// The field "short" is stored as short_text because short is a C++ keyword.
MaybeFault read_explain(const JsonValue& value, const ReadPath& path, Explain& out) {
  const std::array<RecordField, 2> fields = {{
      {"standard", false, optional_text_into(out.standard)},
      {"short", false, optional_text_into(out.short_text)},
  }};
  return read_record(value, path, "struct Explain", fields);
}

// A formula tree is kept as read; the typesetting checks it when it draws.
std::optional<JsonValue> tree_or_none(const JsonValue& value) {
  // JSON null becomes an empty optional, so users of a tree test for one kind of absence only.
  if (value.is_null()) return std::nullopt;
  return value;
}

}  // namespace

// Fills out through a table that pairs field names with readers writing straight into its members.
// A fault can therefore leave out partly filled; read_model_document reads into a fresh CapData
// and stores it only after success.
MaybeFault read_cap_data(const JsonValue& value, const ReadPath& path, CapData& out) {
  const std::array<RecordField, 11> fields = {{
      {"name", true, text_into(out.name)},
      {"kind", false, text_into(out.kind)},
      {"purpose", false, text_into(out.purpose)},
      {"eq", false,
       [&](const JsonValue& v, const ReadPath& p) {
         // Clearing first makes the list hold just this value's elements, even when out already
         // had some. The other lists and the example map do the same.
         out.eq.clear();
         return read_list(v, p, [&](const JsonValue& e, const ReadPath& ep) {
           // The run is appended empty and then read in place, so a fault leaves it as the
           // incomplete last element.
           return read_eq_run(e, ep, out.eq.emplace_back());
         });
       }},
      {"math", false,
       [&](const JsonValue& v, const ReadPath&) -> MaybeFault {
         out.math = tree_or_none(v);
         return {};
       }},
      {"conditions", false,
       [&](const JsonValue& v, const ReadPath& p) {
         out.conditions.clear();
         return read_list(v, p, [&](const JsonValue& e, const ReadPath&) -> MaybeFault {
           out.conditions.push_back(e);
           return {};
         });
       }},
      {"cond_math", false,
       [&](const JsonValue& v, const ReadPath& p) {
         out.cond_math.clear();
         return read_list(v, p, [&](const JsonValue& e, const ReadPath&) -> MaybeFault {
           // A null tree still takes a place in the list. Skipping it would shift later trees
           // against their conditions: with trees [A, null, B], B must stay at index 2.
           out.cond_math.push_back(tree_or_none(e));
           return {};
         });
       }},
      {"outputs", false,
       [&](const JsonValue& v, const ReadPath& p) {
         out.outputs.clear();
         return read_list(v, p, [&](const JsonValue& e, const ReadPath& ep) {
           return read_output(e, ep, out.outputs.emplace_back());
         });
       }},
      {"question", false, text_into(out.question)},
      {"target", false, optional_text_into(out.target)},
      {"example", false,
       [&](const JsonValue& v, const ReadPath& p) {
         out.example.clear();
         return read_map(v, p, [&](const std::string& key, const JsonValue& e, const ReadPath& ep) {
           ExamplePair pair;
           QELMOR_READ_TRY(read_example_pair(e, ep, pair));
           // The pair is stored only after both of its texts were read, so a fault adds no
           // half-read example.
           out.example.insert_or_assign(key, std::move(pair));
           return MaybeFault();
         });
       }},
  }};
  return read_record(value, path, "struct CapData", fields);
}

MaybeFault read_model_document(std::string_view text, ModelDocument& out) {
  JsonValue document;
  // Parsing comes before the reset: text that does not parse leaves the caller's document as it
  // was, while a fault found later empties it.
  QELMOR_READ_TRY(parse_document(text, document));
  // Starting from a default document keeps values of an earlier read from surviving in fields that
  // the new text does not set.
  out = ModelDocument();
  const std::array<RecordField, 6> fields = {{
      {"id", true, text_into(out.id)},
      {"dist", false, text_into(out.dist)},
      {"display", true, text_into(out.display)},
      {"version", false, text_into(out.version)},
      {"caps", true,
       [&](const JsonValue& v, const ReadPath& p) {
         out.caps.clear();
         return read_map(v, p, [&](const std::string& key, const JsonValue& e, const ReadPath& ep) {
           CapData cap;
           QELMOR_READ_TRY(read_cap_data(e, ep, cap));
           // The key is the capability's own key, under which find_cap looks it up; the entry is
           // moved in only once it has been read whole.
           out.caps.insert_or_assign(key, std::move(cap));
           return MaybeFault();
         });
       }},
      {"explain", false,
       [&](const JsonValue& v, const ReadPath& p) {
         out.explain.clear();
         return read_map(v, p, [&](const std::string& key, const JsonValue& e, const ReadPath& ep) {
           Explain explain;
           QELMOR_READ_TRY(read_explain(e, ep, explain));
           out.explain.insert_or_assign(key, std::move(explain));
           return MaybeFault();
         });
       }},
  }};
  MaybeFault fault = read_record(document, ReadPath(), "struct ModelDocument", fields);
  // Entries read before the fault are dropped, so a caller never sees part of a document.
  if (fault) out = ModelDocument();
  return fault;
}

// The map is keyed by std::string, so the view is copied for the lookup. The result points into
// caps and is valid only while that entry exists and is not replaced; null means no such key.
const CapData* ModelDocument::find_cap(std::string_view key) const {
  const auto it = caps.find(std::string(key));
  return it == caps.end() ? nullptr : &it->second;
}

// Follows the same rules as find_cap, on the explain map. A capability may have no entry here, so
// callers must handle null.
const Explain* ModelDocument::find_explain(std::string_view key) const {
  const auto it = explain.find(std::string(key));
  return it == explain.end() ? nullptr : &it->second;
}

}  // namespace qelmor
