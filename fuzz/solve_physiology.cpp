// libFuzzer target for the physiology model's procedures: any bytes, taken as
// one request line of `dwem-eval solve`, are answered by the real model (its
// pack, its dispatcher, every procedure and the second run) without a crash, a
// hang or a sanitizer report, and the answer reads back as JSON with its four
// leading members. Seed it with the worked examples:
//   fuzz-solve_physiology fuzz/seeds/physiology
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/answer.h"
#include "json/json.h"
#include "lib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::string answer = dwem::answer_request_text(dwem::physiology_model(), line);
  const dwem::JsonParseResult parsed = dwem::parse_json(answer);
  if (!parsed.ok() || !parsed.value().is_object()) __builtin_trap();
  const dwem::JsonValue::Object& members = parsed.value().members();
  if (members.size() < 4 || members[0].first != "outcome" || members[1].first != "message" ||
      members[2].first != "value" || members[3].first != "unit") {
    __builtin_trap();
  }
  return 0;
}
