// The model document: what the desktop shows of each capability beyond what
// the engine needs (display name, purpose, equation as styled runs and as a
// formula tree, conditions, outputs with their meanings, the worked example),
// and the descriptors of the models the program carries, which tie a model id
// to the engine's model data and to its document.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/record_reader.h"
#include "json/json.h"
#include "pack/pack.h"

namespace qelmor {

// One run of the equation text and its style: 0 normal, 1 superscript, 2 subscript.
struct EqRun {
  std::string text;
  int style = 0;
};

struct Output {
  std::string symbol;
  std::string meaning;  // with its unit words ("alveolar PO2 in mmHg")
  std::string unit;
};

struct Explain {
  std::optional<std::string> standard;
  std::optional<std::string> short_text;  // the field "short"
};

// The worked example's value and unit texts of one input.
struct ExamplePair {
  std::string value;
  std::string unit;
};

// One capability's display data. The formula trees stay JSON values here:
// the typesetting reads them (and checks them) when it draws.
struct CapData {
  std::string name;
  std::string kind;
  std::string purpose;
  std::vector<EqRun> eq;
  std::optional<dwem::JsonValue> math;  // none for null or absent
  std::vector<dwem::JsonValue> conditions;
  std::vector<std::optional<dwem::JsonValue>> cond_math;  // parallel to conditions; none for null
  std::vector<Output> outputs;
  std::string question;
  std::optional<std::string> target;
  std::unordered_map<std::string, ExamplePair> example;
};

struct ModelDocument {
  std::string id;
  std::string dist;
  std::string display;
  std::string version;
  std::unordered_map<std::string, CapData> caps;
  std::unordered_map<std::string, Explain> explain;

  const CapData* find_cap(std::string_view key) const;
  const Explain* find_explain(std::string_view key) const;
};

// A model document text read by the record reader rules, or the reader's error.
MaybeFault read_model_document(std::string_view text, ModelDocument& out);

// One CapData record alone (the build step checks every entry with it).
MaybeFault read_cap_data(const dwem::JsonValue& value, const ReadPath& path, CapData& out);

// One subject model the program carries.
struct ModelDescriptor {
  std::string_view id;
  const dwem::ModelData& (*engine)();  // the engine's model data, built on first use
  std::string_view json;               // the model document text
};

// The static list of carried models: human_physiology alone.
std::span<const ModelDescriptor> model_descriptors();

// The position of the descriptor with the id (byte for byte), or none.
std::optional<std::size_t> find_model_descriptor(std::string_view id);

// The document of the descriptor at `position`, read once per process on first
// use from any thread. A position outside the list, or a carried document that
// does not read ("the bundled model document is valid: {error}"), stops the
// program: an empty model shown silently would hide a broken build.
const ModelDocument& model_document(std::size_t position);

// The read of one document text, or the program fault above: model_document's
// load, open to tests.
ModelDocument load_model_document(std::string_view text);

// Writes "QELMOR: {what}" to standard error and ends the process with status
// 70: for carried data that cannot be what the build checked.
[[noreturn]] void program_fault(std::string_view what);

}  // namespace qelmor
