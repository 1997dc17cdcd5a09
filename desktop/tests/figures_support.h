// Helpers of the figure tests: solving a request as the answer pipeline does
// (filing it for the figures), a clock that never moves, and PNG files of
// bitmaps to look at (written when QELMOR_FIGURE_PNG_DIR names a folder).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "engine/solve.h"
#include "figures/last_solve.h"
#include "raster/render.h"
#include "json/json.h"
#include "lib.h"
#include "py/value.h"

namespace qelmor::testing {

// Solves the request on this thread and files it, as compute_answer does.
inline dwem::SolveResult solve_and_remember(std::string_view request_text) {
  const dwem::JsonParseResult parsed = dwem::parse_json(request_text);
  const dwem::SolveRequest request = dwem::read_solve_request(parsed.value());
  const std::uint64_t before = dwem::work_meter().counter;
  dwem::SolveResult result =
      dwem::solve_capability(dwem::physiology_model(), request.key, request.inputs, request.target);
  dwem::remember_last_solve(dwem::physiology_model(), parsed.value(), result, dwem::work_meter().counter - before);
  return result;
}

// A clock standing at 0: no build ever runs out of time.
inline std::uint64_t still_clock() { return 0; }

// The bitmap as it is (transparent where nothing is drawn), or laid on an
// opaque card colour (0xRRGGBB) as the page shows it.
inline void write_png(const FigureBitmap& bitmap, const std::string& name, std::optional<std::uint32_t> card = {}) {
  const char* dir = std::getenv("QELMOR_FIGURE_PNG_DIR");
  if (dir == nullptr) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(bitmap.width),
                                                        static_cast<int>(bitmap.height));
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (std::uint32_t y = 0; y < bitmap.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (std::uint32_t x = 0; x < bitmap.width; ++x) {
      const std::uint8_t* p = &bitmap.pixels[(static_cast<std::size_t>(y) * bitmap.width + x) * 4];
      const std::uint32_t a = p[3];
      auto pre = [&](std::uint8_t c, int shift) {
        const std::uint32_t under = card ? (*card >> shift & 0xFF) * (255 - a) / 255 : 0;
        return static_cast<std::uint32_t>(c) * a / 255 + under;
      };
      row[x] = (card ? 0xFFu : a) << 24 | pre(p[0], 16) << 16 | pre(p[1], 8) << 8 | pre(p[2], 0);
    }
  }
  cairo_surface_mark_dirty(surface);
  cairo_surface_write_to_png(surface, (std::string(dir) + "/" + name + ".png").c_str());
  cairo_surface_destroy(surface);
}

}  // namespace qelmor::testing
