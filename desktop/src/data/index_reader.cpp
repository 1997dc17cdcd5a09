// Reading the model index document: an array of IndexModel records.
#include <array>

#include "data/model_index.h"

namespace qelmor {

using dwem::JsonValue;

namespace {

// The three texts are told apart by position alone: key, title, kind. The length check has to pass
// before they are indexed.
MaybeFault read_triple(const JsonValue& value, const ReadPath& path, IndexCapability& out) {
  QELMOR_READ_TRY(check_tuple(value, path, 3));
  const JsonValue::Array& items = value.items();
  QELMOR_READ_TRY(read_text(items[0], path.element(0), out.key));
  QELMOR_READ_TRY(read_text(items[1], path.element(1), out.title));
  return read_text(items[2], path.element(2), out.kind);
}

MaybeFault read_topic(const JsonValue& value, const ReadPath& path, IndexTopic& out) {
  const std::array<RecordField, 2> fields = {{
      {"name", true, [&](const JsonValue& v, const ReadPath& p) { return read_text(v, p, out.name); }},
      {"caps", true,
       [&](const JsonValue& v, const ReadPath& p) {
         // Drops capabilities left from an earlier read, so that the list holds this topic's
         // alone, in document order.
         out.caps.clear();
         return read_list(v, p, [&](const JsonValue& e, const ReadPath& ep) {
           return read_triple(e, ep, out.caps.emplace_back());
         });
       }},
  }};
  return read_record(value, path, "struct IndexTopic", fields);
}

MaybeFault read_entry(const JsonValue& value, const ReadPath& path, IndexModel& out) {
  const auto text = [](std::string& slot) {
    // The returned reader refers to the member itself, so it must not outlive the entry being
    // read.
    return [&slot](const JsonValue& v, const ReadPath& p) { return read_text(v, p, slot); };
  };
  const std::array<RecordField, 6> fields = {{
      {"id", true, text(out.id)},
      {"display", true, text(out.display)},
      {"field", true, text(out.field)},
      {"summary", true, text(out.summary)},
      {"version", true, text(out.version)},
      {"topics", true,
       [&](const JsonValue& v, const ReadPath& p) {
         out.topics.clear();
         return read_list(v, p, [&](const JsonValue& e, const ReadPath& ep) {
           return read_topic(e, ep, out.topics.emplace_back());
         });
       }},
  }};
  return read_record(value, path, "struct IndexModel", fields);
}

}  // namespace

// Text that does not parse leaves the caller's list untouched. A fault inside an entry returns
// with the entries read so far still in the list, the last possibly incomplete, so the list is
// meaningful only when no fault comes back.
MaybeFault read_index_document(std::string_view text, std::vector<IndexModel>& out) {
  JsonValue document;
  QELMOR_READ_TRY(parse_document(text, document));
  out.clear();
  return read_list(document, ReadPath(), [&](const JsonValue& e, const ReadPath& p) {
    return read_entry(e, p, out.emplace_back());
  });
}

// Searches topics and their capabilities in document order, so a key listed under two topics gives
// the first. The returned pointers refer into model and hold only while its lists stay unchanged.
IndexPlace find_index_capability(const IndexModel& model, std::string_view key) {
  for (const IndexTopic& topic : model.topics) {
    for (const IndexCapability& capability : topic.caps) {
      if (capability.key == key) return {&topic, &capability};
    }
  }
  return {};
}

}  // namespace qelmor
