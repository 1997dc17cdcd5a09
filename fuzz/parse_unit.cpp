// libFuzzer target for the unit reader: any bytes, taken as a unit text, must
// read without a crash, a hang or a sanitizer report, and the answer must be
// one the reader can give: a unit with offset 0 or 273.15 and reduced
// exponents, or one of its six messages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "units/units.h"

namespace {

bool is_known_message(const std::string& message, std::string_view input) {
  if (message == "empty or oversized unit" || message == "unbalanced parenthesis" ||
      message == "an offset unit cannot be combined with another unit" ||
      message == "an offset unit cannot be raised to a power")
    return true;
  const std::string_view m(message);
  if (m.substr(0, 12) == "not a unit: ") return m.substr(12) == input;
  return m.substr(0, 14) == "unknown unit: " && m.size() > 14;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const dwem::UnitResult result = dwem::parse_unit(input);
  if (!result.ok()) {
    if (!is_known_message(result.error(), input)) __builtin_trap();
    return 0;
  }
  const dwem::ParsedUnit& unit = result.value();
  if (unit.offset != 0.0 && unit.offset != 273.15) __builtin_trap();
  for (const dwem::Rational64& e : unit.dim.exps) {
    if (e.den <= 0 || (e.num == 0 && e.den != 1)) __builtin_trap();
  }
  return 0;
}
