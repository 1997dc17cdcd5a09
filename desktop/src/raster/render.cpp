// Rasterising figures with librsvg and cairo (see render.h).
#include "raster/render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "figures/build.h"
#include "raster/figure_fonts.h"
#include "raster/svg_geometry.h"
#include "json/json.h"

namespace qelmor {

namespace {

// Straight channel of every (premultiplied channel, alpha) pair.
const std::array<std::uint8_t, 256 * 256>& unpremultiply_table() {
  // Filled on the first call and then only read; the language makes other threads wait while a
  // function's static is being initialised.
  static const auto table = [] {
    std::array<std::uint8_t, 256 * 256> t{};
    for (int a = 0; a < 256; ++a) {
      for (int c = 0; c < 256; ++c) {
        std::uint8_t v = 0;
        // Full alpha keeps the channel as it is. Zero alpha leaves v at 0, which also avoids a
        // division by zero below.
        if (a == 255) {
          v = static_cast<std::uint8_t>(c);
        } else if (a != 0) {
          // Adding 0.5 before the truncating cast rounds to nearest: c 50 at alpha 128 is about
          // 99.6, plus 0.5 is 100.1, stored as 100. A channel larger than its alpha would exceed
          // 255 and is capped.
          const double straight = static_cast<double>(c) / (static_cast<double>(a) / 255.0) + 0.5;
          v = static_cast<std::uint8_t>(std::min(255.0, std::max(0.0, straight)));
        }
        t[static_cast<std::size_t>(a * 256 + c)] = v;
      }
    }
    return t;
  }();
  return table;
}

// Rounds up so that a partly covered last row or column still gets a pixel: 100.2 at scale 2 gives
// 201. The result lies within 1 to 4096 for every input.
std::uint32_t pixel_size(double length, float scale) {
  const float scaled = std::ceil(static_cast<float>(length) * scale);
  std::uint32_t n = 0;
  // Written as a negated test so that NaN lands here too. This case and the next keep the cast
  // below in range, because converting an out-of-range float to an integer is undefined.
  if (!(scaled > 0)) {
    n = 0;
  } else if (scaled >= 4294967295.0f) {
    n = UINT32_MAX;
  } else {
    n = static_cast<std::uint32_t>(scaled);
  }
  return std::clamp<std::uint32_t>(n, 1, 4096);
}

// Drops the handle's reference on every way out of render_figure_svg, including the early returns.
struct HandleOwner {
  RsvgHandle* handle = nullptr;
  ~HandleOwner() {
    if (handle != nullptr) g_object_unref(handle);
  }
};

}  // namespace

std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) { return unpremultiply_table()[a * 256u + c]; }

std::optional<FigureBitmap> render_figure_svg(std::string_view svg, bool dark, float scale) {
  if (svg.empty()) return std::nullopt;
  std::string text = bound_figure_geometry(svg);
  if (dark) text = dark_figure_greys(std::move(text));
  try {
    // Has to come before librsvg lays out any text, and on this same thread, since the font map is
    // set per thread.
    use_figure_fonts_on_this_thread();
  } catch (const std::exception&) {  // the carried fonts could not be handed over: no bitmap
    return std::nullopt;
  }

  GError* error = nullptr;
  HandleOwner owner;
  owner.handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
  if (owner.handle == nullptr) {
    if (error != nullptr) g_error_free(error);
    return std::nullopt;
  }
  gdouble width = 0, height = 0;
  // Fails when the document's size cannot be expressed in pixels, for example when it is given in
  // percentages.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(owner.handle, &width, &height)) return std::nullopt;
  const std::uint32_t w = pixel_size(width, scale), h = pixel_size(height, scale);

  // Cairo draws straight into the bitmap's bytes (a row of ARGB32 is exactly
  // width * 4 bytes), which are then turned into straight RGBA in place.
  FigureBitmap bitmap;
  bitmap.width = w;
  bitmap.height = h;
  // resize also fills the bytes with zeros. Cairo draws over what the buffer already holds, so
  // this is what makes the canvas start transparent.
  bitmap.pixels.resize(static_cast<std::size_t>(w) * h * 4);
  // The surface borrows this memory, so the vector must not be resized or freed until the surface
  // is destroyed. The 4096 limit on both sides keeps the int casts in range.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(bitmap.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                                 static_cast<int>(w), static_cast<int>(h),
                                                                 static_cast<int>(w * 4));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return std::nullopt;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  // The viewport is in unscaled document units; cairo_scale has already set the enlargement.
  const RsvgRectangle viewport{0, 0, width, height};
  const bool drawn = rsvg_handle_render_document(owner.handle, cr, &viewport, &error);
  cairo_destroy(cr);
  // Pending drawing must reach the buffer before the loop below reads it directly.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  // Tested only after the cairo objects are released, so a failed drawing does not leak them.
  if (!drawn) {
    if (error != nullptr) g_error_free(error);
    return std::nullopt;
  }

  const auto& table = unpremultiply_table();
  std::uint8_t* const bytes = bitmap.pixels.data();
  const std::size_t count = static_cast<std::size_t>(w) * h;
  const std::uint32_t card = kFigureCard[dark ? 1 : 0];
  const std::uint8_t clear[4] = {static_cast<std::uint8_t>(card >> 16), static_cast<std::uint8_t>(card >> 8),
                                 static_cast<std::uint8_t>(card), 0};
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t p;  // native-endian premultiplied ARGB
    // Reading the pixel as one native integer lets the shifts below pick the channels whatever the
    // byte order of the machine; memcpy avoids alignment and aliasing trouble.
    std::memcpy(&p, bytes + 4 * i, 4);
    if (p == 0) {  // transparent, and most of a figure is
      std::memcpy(bytes + 4 * i, clear, 4);
      continue;
    }
    const std::uint32_t a = p >> 24;
    const std::size_t base = a * 256;
    // All four bytes are worked out from p before the pixel is overwritten, which makes the
    // in-place conversion possible.
    const std::uint8_t rgba[4] = {table[base + ((p >> 16) & 0xFF)], table[base + ((p >> 8) & 0xFF)],
                                  table[base + (p & 0xFF)], static_cast<std::uint8_t>(a)};
    std::memcpy(bytes + 4 * i, rgba, 4);
  }
  return bitmap;
}

// Views keep the order of the engine's list. A figure that cannot be rasterised stays in the
// result with a null bitmap, while a list that does not parse or is not an array gives no views.
std::vector<FigureView> compute_figures(const dwem::ModelData& (*engine)(), std::string_view request_text, bool dark,
                                        float scale) {
  const std::string list_text = dwem::figures_json(engine(), request_text);
  const dwem::JsonParseResult list = dwem::parse_json(list_text);
  std::vector<FigureView> views;
  if (!list.ok() || !list.value().is_array()) return views;
  auto text_of = [](const dwem::JsonValue& object, std::string_view key) {
    const dwem::JsonValue* value = object.find(key);
    return value != nullptr && value->is_string() ? value->as_string() : std::string();
  };
  for (const dwem::JsonValue& item : list.value().items()) {
    FigureView view;
    view.svg = text_of(item, "svg");
    view.slug = text_of(item, "slug");
    view.title = text_of(item, "title");
    view.caption = text_of(item, "caption");
    // The renderer changes its own copy of the text, so view.svg remains the source for a later
    // redraw in the other theme.
    if (std::optional<FigureBitmap> bitmap = render_figure_svg(view.svg, dark, scale)) {
      view.bitmap = std::make_shared<const FigureBitmap>(std::move(*bitmap));
    }
    views.push_back(std::move(view));
  }
  return views;
}

}  // namespace qelmor
