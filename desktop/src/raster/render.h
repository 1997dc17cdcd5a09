// Rasterising figures: an SVG document of the figure builder becomes a
// straight (not premultiplied) RGBA bitmap, in the light or the dark theme,
// at a scale, drawn with the figure fonts only; and the figure pipeline that
// asks the engine for the figures of a solved request and rasterises them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dwem {
struct ModelData;
}

namespace qelmor {

struct FigureBitmap {
  std::vector<std::uint8_t> pixels;  // RGBA, rows top to bottom, width * 4 bytes a row
  std::uint32_t width = 0;           // 1 to 4096
  std::uint32_t height = 0;          // 1 to 4096
};

// One figure as a page holds it; the bitmap is shared by cloned views.
struct FigureView {
  std::string slug;
  std::string title;
  std::string caption;
  std::string svg;  // as the figure list carried it; a redraw starts from it
  std::shared_ptr<const FigureBitmap> bitmap;  // null when rasterising failed
};

// The card colour (0xRRGGBB) the page lays figures on, light and dark theme.
inline constexpr std::uint32_t kFigureCard[2] = {0xffffff, 0x1d1c25};

// None for an empty text or one that does not read as an SVG document. Fully
// transparent pixels carry the theme's card colour: the page filters the
// bitmap linearly, and an edge of an opaque shape (a marker text's backing)
// then blends towards the card instead of towards black.
std::optional<FigureBitmap> render_figure_svg(std::string_view svg, bool dark, float scale);

// The figures of a request just solved on this thread (the request text of
// the answer pipeline), each rasterised; `engine` gives the model. Must run
// on the thread that solved it, which filed the result (file_last_solve).
std::vector<FigureView> compute_figures(const dwem::ModelData& (*engine)(), std::string_view request_text, bool dark,
                                        float scale);

// Premultiplied (r, g, b, a) to straight colour, as the lookup table does it.
std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a);

}  // namespace qelmor
