// Build step: merges the pack's top level (data/pack.json) with the topic
// files ({"kinds", "procedures", "forms"}) into the one model data pack that
// the library embeds. Kinds are united, by name (a kind defined twice must be
// defined identically); procedures are put in the key table's order and each
// must declare exactly the table's inputs, with kinds the pack defines;
// documented questions follow their capability's place, a question without a
// key staying with the keyed question before it. Uses the engine's JSON, so
// every number keeps its text. Any fault fails the build with its reason.
//
// The key table's working units are checked against the pack too: each unit
// reads as the engine reads it, with the table's scale and offset; an input
// of a dimensioned kind has a working unit of that dimension or is marked as
// taken in SI; a plain input has none; an optional input without a pack
// default has a default in the table. A misspelt symbol or unit fails here.
//
//   hp-merge-pack OUT TOP TOPIC...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "framework/key_table.h"
#include "json/json.h"
#include "units/units.h"

namespace dwem {
namespace {

// The reason a merge fails; none when it succeeds.
using Fault = std::optional<std::string>;

#define MERGE_TRY(expr)                               \
  do {                                                \
    if (Fault fault_ = (expr)) return fault_;         \
  } while (0)

Fault read_document(const std::string& path, JsonValue& doc) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) return path + ": cannot read";
  JsonParseResult parsed = parse_json(text.str());
  if (!parsed.ok()) return path + ": " + parsed.error();
  if (!parsed.value().is_object()) return path + ": not a JSON object";
  doc = std::move(parsed).value();
  return {};
}

// The three blocks every pack file has.
struct Blocks {
  const JsonValue* kinds = nullptr;
  const JsonValue* procedures = nullptr;
  const JsonValue* forms = nullptr;
};

Fault read_blocks(const JsonValue& doc, const std::string& path, Blocks& blocks) {
  struct Want {
    const char* key;
    JsonValue::Kind kind;
    const JsonValue** slot;
  };
  for (Want w : {Want{"kinds", JsonValue::Kind::Object, &blocks.kinds},
                 Want{"procedures", JsonValue::Kind::Array, &blocks.procedures},
                 Want{"forms", JsonValue::Kind::Array, &blocks.forms}}) {
    *w.slot = doc.find(w.key);
    if (*w.slot == nullptr || (*w.slot)->kind() != w.kind) return path + ": \"" + w.key + "\" missing or mistyped";
  }
  return {};
}

std::string text_of(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  return v != nullptr && v->is_string() ? v->as_string() : std::string();
}

std::vector<std::string_view> split_symbols(std::string_view inputs) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0, n = symbol_count(inputs); i < n; ++i) out.push_back(input_rule(inputs, i).symbol);
  return out;
}

// Each working unit of the table means what the engine reads it as.
Fault check_working_units() {
  for (const NamedWorkingUnit& w : kWorkingUnits) {
    const UnitResult parsed = parse_unit(w.name);
    if (!parsed.ok()) return "working unit " + std::string(w.name) + ": " + parsed.error();
    const double factor = parsed.value().factor;
    if (std::fabs(factor - w.unit.scale) > 1e-12 * std::fabs(factor) ||
        std::fabs(parsed.value().offset - w.unit.offset) > 1e-12) {
      return "working unit " + std::string(w.name) + " has a scale or offset other than the unit's";
    }
  }
  return {};
}

std::string fault_of(const std::string& key, std::string_view symbol, const std::string& what) {
  return key + ": input " + std::string(symbol) + " " + what;
}

// An element with the table index that orders it; stable within one index.
struct Placed {
  std::size_t index;
  JsonValue value;
};

struct Merge {
  std::map<std::string, std::pair<JsonValue, std::string>> kinds;  // name to (kind, file that defined it)
  std::vector<Placed> procedures;
  std::vector<Placed> forms;
  std::vector<bool> seen = std::vector<bool>(kKeyCount, false);

  Fault add(const JsonValue& doc, const std::string& path) {
    Blocks b;
    MERGE_TRY(read_blocks(doc, path, b));
    MERGE_TRY(add_kinds(*b.kinds, path));
    for (const JsonValue& p : b.procedures->items()) MERGE_TRY(add_procedure(p, path));
    return add_forms(*b.forms, path);
  }

  Fault add_kinds(const JsonValue& object, const std::string& path) {
    for (const auto& [name, kind] : object.members()) {
      auto [it, inserted] = kinds.try_emplace(name, kind, path);
      if (!inserted && !(it->second.first == kind)) {
        return "kind " + name + " differs between " + it->second.second + " and " + path;
      }
    }
    return {};
  }

  Fault add_procedure(const JsonValue& record, const std::string& path) {
    std::string key = text_of(record, "key");
    std::size_t index = key_index(key);
    if (index == kKeyCount) return path + ": procedure \"" + key + "\" is not a key of the dispatcher table";
    if (seen[index]) return path + ": procedure " + key + " is defined twice";
    seen[index] = true;
    std::vector<std::string_view> expected = split_symbols(kKeyTable[index].inputs);
    std::vector<std::string> declared;
    if (const JsonValue* inputs = record.find("inputs"); inputs != nullptr && inputs->is_array())
      for (const JsonValue& input : inputs->items()) declared.push_back(text_of(input, "symbol"));
    if (!std::equal(declared.begin(), declared.end(), expected.begin(), expected.end())) {
      std::string symbols;
      for (std::string_view symbol : expected) symbols += (symbols.empty() ? "" : " ") + std::string(symbol);
      return path + ": the inputs of " + key + " differ from the dispatcher table's " + symbols;
    }
    procedures.push_back({index, record});
    return {};
  }

  Fault add_forms(const JsonValue& list, const std::string& path) {
    std::size_t owner = kKeyCount;
    for (const JsonValue& form : list.items()) {
      if (const JsonValue* key = form.find("key"); key != nullptr && key->is_string()) {
        owner = key_index(key->as_string());
        if (owner == kKeyCount) return path + ": form of unknown key \"" + key->as_string() + "\"";
      } else if (owner == kKeyCount) {
        return path + ": a form without a key comes before every form with one";
      }
      forms.push_back({owner, form});
    }
    return {};
  }

  // The dimension of a kind: none for a plain number or an undefined kind.
  std::optional<Dimension> dimension_of(const std::string& kind) const {
    if (kind == "number" || kind == "integer") return dimensionless();
    const auto found = kinds.find(kind);
    if (found == kinds.end()) return std::nullopt;
    const JsonValue* dim = found->second.first.find("dim");
    if (dim == nullptr || !dim->is_array() || dim->items().size() != kDimensionCount) return std::nullopt;
    Dimension d;
    for (std::size_t i = 0; i < kDimensionCount; ++i) {
      const JsonValue& e = dim->items()[i];
      const std::optional<Rational64> r = e.is_string() ? parse_rational_text(e.as_string()) : std::nullopt;
      if (!r) return std::nullopt;
      d.exps[i] = *r;
    }
    return d;
  }

  // The key table's units and defaults agree with each procedure's inputs.
  Fault check_units() const {
    for (const Placed& p : procedures) {
      const std::string key = text_of(p.value, "key");
      const std::string_view row = kKeyTable[p.index].inputs;
      const JsonValue& inputs = *p.value.find("inputs");
      for (std::size_t i = 0; i < inputs.items().size(); ++i) {
        const JsonValue& input = inputs.items()[i];
        const InputRule rule = input_rule(row, i);
        const std::string kind = text_of(input, "kind");
        const std::optional<Dimension> dim = dimension_of(kind);
        if (!dim) return fault_of(key, rule.symbol, "has a kind without a dimension: \"" + kind + "\"");
        if (rule.unit.empty() && *dim != dimensionless()) {
          return fault_of(key, rule.symbol, "of kind " + kind + " has no working unit (write symbol[unit], or [SI])");
        }
        if (!rule.unit.empty() && rule.unit != kTakenInSi) {
          const UnitResult unit = parse_unit(rule.unit);
          if (!unit.ok() || unit.value().dim != *dim) {
            return fault_of(key, rule.symbol, "of kind " + kind + " has the working unit " + std::string(rule.unit) +
                                                  " of another dimension");
          }
        }
        const JsonValue* required = input.find("required");
        const bool optional = required != nullptr && required->is_bool() && !required->as_bool();
        if (optional && input.find("default") == nullptr && rule.fallback.empty()) {
          return fault_of(key, rule.symbol, "is optional without a default (write symbol=default)");
        }
      }
    }
    return {};
  }

  // Every kind an input or output names is defined (kinds "number" and
  // "integer" are plain numbers).
  Fault check_kinds() const {
    for (const Placed& p : procedures) {
      for (const char* list : {"inputs", "outputs"}) {
        const JsonValue* entries = p.value.find(list);
        if (entries == nullptr || !entries->is_array()) continue;
        for (const JsonValue& e : entries->items()) {
          std::string kind = text_of(e, "kind");
          if (kind != "number" && kind != "integer" && !kinds.contains(kind)) {
            return text_of(p.value, "key") + ": " + text_of(e, "symbol") + " has the undefined kind \"" + kind + "\"";
          }
        }
      }
    }
    return {};
  }
};

JsonValue::Array in_table_order(std::vector<Placed> placed) {
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.index < b.index; });
  JsonValue::Array out;
  out.reserve(placed.size());
  for (Placed& p : placed) out.push_back(std::move(p.value));
  return out;
}

Fault merge(const std::string& out_path, const std::string& top_path, const std::vector<std::string>& topic_paths) {
  JsonValue pack;
  MERGE_TRY(read_document(top_path, pack));
  Merge m;
  MERGE_TRY(m.add(pack, top_path));
  for (const std::string& path : topic_paths) {
    JsonValue topic;
    MERGE_TRY(read_document(path, topic));
    MERGE_TRY(m.add(topic, path));
  }
  MERGE_TRY(m.check_kinds());
  MERGE_TRY(m.check_units());
  MERGE_TRY(check_working_units());

  JsonValue::Object kinds;
  for (auto& [name, kind] : m.kinds) kinds.emplace_back(name, std::move(kind.first));
  *pack.find("kinds") = JsonValue::object(std::move(kinds));
  *pack.find("procedures") = JsonValue::array(in_table_order(std::move(m.procedures)));
  *pack.find("forms") = JsonValue::array(in_table_order(std::move(m.forms)));

  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << write_json(pack) << '\n';
  if (!out) return out_path + ": cannot write";
  return {};
}

}  // namespace
}  // namespace dwem

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: hp-merge-pack OUT TOP TOPIC...\n");
    return 2;
  }
  if (dwem::Fault fault = dwem::merge(argv[1], argv[2], std::vector<std::string>(argv + 3, argv + argc))) {
    std::fprintf(stderr, "hp-merge-pack: %s\n", fault->c_str());
    return 1;
  }
  return 0;
}
