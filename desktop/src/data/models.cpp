// The models the program carries and their documents: the descriptor list,
// the once-only holders of each model document and of the model index, and
// the stop for carried data that does not read.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "data/model_document.h"
#include "data/model_index.h"
#include "lib.h"

// The sizes are separate symbols because an array declared without a bound gives sizeof nothing to
// measure.
extern "C" const unsigned char qelmor_model_document[];
extern "C" const unsigned long long qelmor_model_document_size;
extern "C" const unsigned char qelmor_model_index[];
extern "C" const unsigned long long qelmor_model_index_size;

namespace qelmor {

namespace {

// Wraps the bytes without copying them, so the view is good only as long as the array; the arrays
// passed here last for the whole run.
std::string_view embedded_text(const unsigned char* data, unsigned long long size) {
  return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(size)};
}

}  // namespace

// Ends the process at once with status 70. _Exit runs no destructors or atexit handlers and need
// not flush streams, hence the explicit flush. The precision in the format bounds the print, since
// a string_view need not end in a null.
void program_fault(std::string_view what) {
  std::fprintf(stderr, "QELMOR: %.*s\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::_Exit(70);
}

// The array is static, so the returned span stays valid for the rest of the run.
std::span<const ModelDescriptor> model_descriptors() {
  static const std::array<ModelDescriptor, 1> descriptors = {{
      {hp::kModelId, &dwem::physiology_model, embedded_text(qelmor_model_document, qelmor_model_document_size)},
  }};
  return descriptors;
}

std::optional<std::size_t> find_model_descriptor(std::string_view id) {
  const std::span<const ModelDescriptor> list = model_descriptors();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].id == id) return i;
  }
  return std::nullopt;
}

ModelDocument load_model_document(std::string_view text) {
  ModelDocument document;
  if (const MaybeFault fault = read_model_document(text, document)) {
    program_fault("the bundled model document is valid: " + *fault);
  }
  return document;
}

// The returned reference stays good for the whole run: a slot is filled once and its document is
// never replaced. The position is checked before the slot is touched.
const ModelDocument& model_document(std::size_t position) {
  // One slot per descriptor, each filled once; never freed before the process ends.
  struct Slot {
    std::once_flag once;
    std::unique_ptr<ModelDocument> document;
  };
  static std::array<Slot, 1> slots;
  static_assert(slots.size() == 1, "one slot per descriptor");
  const std::span<const ModelDescriptor> list = model_descriptors();
  if (position >= list.size()) program_fault("model document position out of range");
  Slot& slot = slots[position];
  // Threads that ask for the same document together wait here until one of them has loaded it, so
  // the dereference below finds it set.
  std::call_once(slot.once, [&] {
    slot.document = std::make_unique<ModelDocument>(load_model_document(list[position].json));
  });
  return *slot.document;
}

std::vector<IndexModel> load_model_index(std::string_view text) {
  std::vector<IndexModel> all;
  if (const MaybeFault fault = read_index_document(text, all)) program_fault("the bundled index is valid: " + *fault);
  std::vector<IndexModel> kept;
  for (IndexModel& model : all) {
    // An entry stays only if a descriptor has its id. Moving it spares copying its topics; `all`
    // is dropped afterwards.
    if (find_model_descriptor(model.id)) kept.push_back(std::move(model));
  }
  return kept;
}

// The language runs a static local's initialiser once even when several threads arrive together,
// so no lock is needed.
const std::vector<IndexModel>& model_index() {
  static const std::vector<IndexModel> index =
      load_model_index(embedded_text(qelmor_model_index, qelmor_model_index_size));
  return index;
}

// The pointer leads into the static list, which is const and never resized, so callers may keep
// it.
const IndexModel* find_index_model(std::string_view id) {
  for (const IndexModel& model : model_index()) {
    if (model.id == id) return &model;
  }
  return nullptr;
}

}  // namespace qelmor
