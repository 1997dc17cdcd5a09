// The figure step of the compute worker, until the figure pipeline lands: the
// records the worker's messages carry, and a figure step that draws nothing.
// The figure pipeline brings its own FigureView, FigureBitmap,
// compute_figures and render_figure_svg in place of these.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/model_document.h"

namespace qelmor {

// A rasterised figure: straight RGBA rows from the top; width * height * 4 bytes.
struct FigureBitmap {
  std::vector<std::uint8_t> pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct FigureView {
  std::string slug;
  std::string title;
  std::string caption;
  std::string svg;
  std::shared_ptr<const FigureBitmap> bitmap;  // none when rasterising failed
};

// The figures of a solved request (at most four); none yet.
std::vector<FigureView> compute_figures(const dwem::ModelData& (*engine)(), std::string_view request_text, bool dark,
                                        float scale);

// A figure's SVG drawn for a palette and scale; none yet.
std::optional<FigureBitmap> render_figure_svg(std::string_view svg, bool dark, float scale);

}  // namespace qelmor
