// libFuzzer target for formula trees: any JSON must either fail to read with a
// message or read and lay out (and measure) without a crash, at the page's
// sizes in both styles; a tree that reads gives the same verdict when checked
// alone.
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fonts.h"
#include "json/json.h"
#include "math/layout.h"
#include "math/math_node.h"
#include "math/paint.h"

namespace {

const qelmor::FontSet& fonts() {
  static const qelmor::FontSet set = [] {
    auto* atlas = new ImFontAtlas();
    qelmor::FontSet s = qelmor::install_fonts(*atlas);
    atlas->Build();
    return s;
  }();
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qelmor::math;
  const dwem::JsonParseResult parsed = dwem::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!parsed.ok()) return 0;
  const MathRead read = read_math_node(parsed.value());
  if (!read.ok()) {
    if (read.error().empty() || validate_math_node(parsed.value()) != read.error()) __builtin_trap();
    return 0;
  }
  const MathContext ctx{&fonts(), 0xFFFFFFFF, 0xFFFFFFFF};
  for (float s : {21.0f, 15.5f}) {
    for (bool display : {true, false}) {
      const MathBox box = layout_math_node(ctx, read.node(), MathStyle{s, s, display});
      (void)box;
    }
  }
  const FormulaMeasure m = measure_formula(fonts(), parsed.value(), 21);
  if (!m.ok() && m.error().empty()) __builtin_trap();
  return 0;
}
