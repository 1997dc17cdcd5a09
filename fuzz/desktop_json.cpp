// The desktop's readers of JSON on any bytes: the record reader of the model
// document and the model index, the router's reading of an engine answer and
// the answer pipeline's reading of an answer text. None may fail, crash or
// hang, whatever the text holds.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "compute/answer.h"
#include "data/model_document.h"
#include "data/model_index.h"
#include "route/router.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qelmor::ModelDocument document;
  (void)qelmor::read_model_document(text, document);
  std::vector<qelmor::IndexModel> index;
  (void)qelmor::read_index_document(text, index);

  const dwem::JsonParseResult parsed = dwem::parse_json(text);
  if (parsed.ok()) {
    (void)qelmor::route_answer(parsed.value(), text, [] { return std::vector<qelmor::CapabilityHit>(); });
    qelmor::CapabilityForm form;
    form.key = "k";
    (void)qelmor::read_answer_view(text, form, &document, dwem::JsonValue::object());
  }
  return 0;
}
