// Build step: merges the model document's sources into the one document the
// program carries, and checks them and the model index as the program will
// read them. The sources are the top file (id, dist, explain) and one file per
// topic, named after the topic ("respiratory.json", "nerve_and_muscle.json"),
// each a JSON array of capability entries: an object with "key" first and then
// the capability's display fields (name, kind, purpose, eq, math, conditions,
// cond_math, outputs, question, target, example).
//
// Each entry must be a capability of its file's topic in the index, with the
// index's title as its name, given once in all the files, with no field the
// document does not know (a misspelt field would otherwise vanish), and with
// as many cond_math trees as conditions; "cond_math": null stands for no trees
// and is left out. The index entry of the model gives the document's display
// name, field, summary, version and topics. Any fault fails the build.
//
//   qelmor-merge-document OUT INDEX TOP TOPIC...
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/model_document.h"
#include "data/model_index.h"
#include "json/json.h"

namespace qelmor {
namespace {

using dwem::JsonValue;

MaybeFault read_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!in) return path + ": cannot read";
  text = buffer.str();
  return {};
}

MaybeFault read_json_file(const std::string& path, JsonValue& out) {
  std::string text;
  QELMOR_READ_TRY(read_file(path, text));
  if (MaybeFault fault = parse_document(text, out)) return path + ": " + *fault;
  return {};
}

// "Nerve and muscle" -> "nerve_and_muscle"
std::string topic_file_stem(const std::string& topic) {
  std::string stem;
  for (char c : topic) stem += c == ' ' ? '_' : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return stem;
}

std::string file_stem(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

const std::set<std::string>& entry_fields() {
  static const std::set<std::string> fields = {"key",       "name",    "kind",     "purpose",  "eq",      "math",
                                               "conditions", "cond_math", "outputs", "question", "target", "example"};
  return fields;
}

struct Merge {
  const IndexModel* model = nullptr;
  std::map<std::string, JsonValue> entries;  // key -> the entry without "key"
};

MaybeFault merge_topic_file(const std::string& path, Merge& merge) {
  JsonValue doc;
  QELMOR_READ_TRY(read_json_file(path, doc));
  const std::string stem = file_stem(path);
  const IndexTopic* topic = nullptr;
  for (const IndexTopic& t : merge.model->topics) {
    if (topic_file_stem(t.name) == stem) topic = &t;
  }
  if (topic == nullptr) return path + ": no topic of the index is named after this file";
  if (!doc.is_array()) return path + ": not a JSON array of capability entries";
  for (std::size_t i = 0; i < doc.items().size(); ++i) {
    const JsonValue& entry = doc.items()[i];
    const std::string where = path + ": entry " + std::to_string(i);
    if (!entry.is_object()) return where + ": not an object";
    const JsonValue* key = entry.find("key");
    if (key == nullptr || !key->is_string()) return where + ": no text \"key\"";
    const std::string& k = key->as_string();
    const std::string at = path + ": " + k;
    const auto in_topic = std::find_if(topic->caps.begin(), topic->caps.end(),
                                       [&](const IndexCapability& c) { return c.key == k; });
    if (in_topic == topic->caps.end()) return at + ": not a capability of the topic " + topic->name + " in the index";
    if (merge.entries.count(k) != 0) return at + ": given twice";
    JsonValue cap = JsonValue::object();
    std::set<std::string> seen;
    for (const JsonValue::Member& member : entry.members()) {
      if (entry_fields().count(member.first) == 0) return at + ": unknown field \"" + member.first + "\"";
      if (!seen.insert(member.first).second) return at + ": field \"" + member.first + "\" given twice";
      if (member.first == "key") continue;
      if (member.first == "cond_math" && member.second.is_null()) continue;
      cap.add(member.first, member.second);
    }
    CapData data;
    if (MaybeFault fault = read_cap_data(cap, ReadPath(), data)) return at + ": " + *fault;
    if (data.name != in_topic->title) {
      return at + ": name \"" + data.name + "\" is not the index title \"" + in_topic->title + "\"";
    }
    if (cap.find("cond_math") != nullptr && data.cond_math.size() != data.conditions.size()) {
      return at + ": " + std::to_string(data.cond_math.size()) + " cond_math trees for " +
             std::to_string(data.conditions.size()) + " conditions";
    }
    merge.entries.emplace(k, std::move(cap));
  }
  return {};
}

MaybeFault run(const std::vector<std::string>& args) {
  if (args.size() < 3) return std::string("usage: qelmor-merge-document OUT INDEX TOP TOPIC...");
  const std::string& out_path = args[0];

  std::string index_text;
  QELMOR_READ_TRY(read_file(args[1], index_text));
  std::vector<IndexModel> index;
  if (MaybeFault fault = read_index_document(index_text, index)) return args[1] + ": " + *fault;

  JsonValue top;
  QELMOR_READ_TRY(read_json_file(args[2], top));
  const JsonValue* id = top.find("id");
  const JsonValue* dist = top.find("dist");
  const JsonValue* explain = top.find("explain");
  if (id == nullptr || !id->is_string() || dist == nullptr || !dist->is_string() || explain == nullptr ||
      !explain->is_object()) {
    return args[2] + ": needs \"id\" and \"dist\" texts and an \"explain\" object";
  }
  Merge merge;
  for (const IndexModel& model : index) {
    if (model.id == id->as_string()) merge.model = &model;
  }
  if (merge.model == nullptr) return args[1] + ": no entry for the model " + id->as_string();

  for (std::size_t i = 3; i < args.size(); ++i) QELMOR_READ_TRY(merge_topic_file(args[i], merge));

  // The document in the index's order: topic by topic, each by its titles.
  JsonValue topics = JsonValue::array();
  JsonValue caps = JsonValue::object();
  for (const IndexTopic& topic : merge.model->topics) {
    JsonValue keys = JsonValue::array();
    for (const IndexCapability& capability : topic.caps) {
      keys.push_back(JsonValue::string(capability.key));
      const auto it = merge.entries.find(capability.key);
      if (it != merge.entries.end()) caps.add(capability.key, it->second);
    }
    topics.push_back(JsonValue::object({{"name", JsonValue::string(topic.name)}, {"caps", std::move(keys)}}));
  }
  JsonValue document = JsonValue::object();
  document.add("id", *id);
  document.add("dist", *dist);
  document.add("display", JsonValue::string(merge.model->display));
  document.add("field", JsonValue::string(merge.model->field));
  document.add("summary", JsonValue::string(merge.model->summary));
  document.add("version", JsonValue::string(merge.model->version));
  document.add("topics", std::move(topics));
  document.add("caps", std::move(caps));
  document.add("explain", *explain);
  const std::string text = dwem::write_json(document);

  // Read back as the program reads it.
  ModelDocument check;
  if (MaybeFault fault = read_model_document(text, check)) return "the merged document does not read: " + *fault;

  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out << text << '\n';
  if (!out) return out_path + ": cannot write";
  return {};
}

}  // namespace
}  // namespace qelmor

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const qelmor::MaybeFault fault = qelmor::run(args)) {
    std::fprintf(stderr, "qelmor-merge-document: %s\n", fault->c_str());
    return 1;
  }
  return 0;
}
