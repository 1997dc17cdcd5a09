// The model index: the family of subject models the desktop was built for,
// each with its topics and the key, title and kind of every capability. The
// program carries the document and keeps only the entries of the models it
// answers; from its entry come the window title, the model overview, the
// search panel's browse list and the topics and titles of search hits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record_reader.h"

namespace qelmor {

// One capability of a topic: [key, title, kind].
struct IndexCapability {
  std::string key;
  std::string title;  // the capability's display name
  std::string kind;   // "procedure" or "formula"
};

struct IndexTopic {
  std::string name;
  std::vector<IndexCapability> caps;  // in display order
};

struct IndexModel {
  std::string id;
  std::string display;
  std::string field;
  std::string summary;
  std::string version;
  std::vector<IndexTopic> topics;  // in display order
};

// Every entry of an index document, in document order, or the reader's error.
MaybeFault read_index_document(std::string_view text, std::vector<IndexModel>& out);

// The kept list: the entries of the models the program carries, in document
// order. Loaded on first use from any thread; a carried index that does not
// read stops the program with "the bundled index is valid: {error}".
const std::vector<IndexModel>& model_index();

// The first kept entry with the id (byte for byte), or null.
const IndexModel* find_index_model(std::string_view id);

// The entries of `text` whose id is one of the carried models, or the program
// fault above: model_index's load, open to tests.
std::vector<IndexModel> load_model_index(std::string_view text);

// The topic and the capability triple of a key within a model, or nulls.
struct IndexPlace {
  const IndexTopic* topic = nullptr;
  const IndexCapability* capability = nullptr;
};
IndexPlace find_index_capability(const IndexModel& model, std::string_view key);

}  // namespace qelmor
