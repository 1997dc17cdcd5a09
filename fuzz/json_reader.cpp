// libFuzzer target for the JSON reader: any bytes must be read without a crash,
// and whatever is accepted must write, read back, and write again to the same
// text (and the same value).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const dwem::JsonParseResult first = dwem::parse_json(input);
  if (!first.ok()) {
    if (first.error().empty()) __builtin_trap();
    return 0;
  }
  const std::string written = dwem::write_json(first.value());
  const dwem::JsonParseResult second = dwem::parse_json(written);
  if (!second.ok()) __builtin_trap();
  if (dwem::write_json(second.value()) != written) __builtin_trap();
  if (!(second.value() == first.value())) __builtin_trap();
  return 0;
}
