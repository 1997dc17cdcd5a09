/*
 * Both functions ignore their arguments and return at once, with an empty list or no bitmap.
 */
#include "compute/figure_seam.h"

namespace qelmor {

std::vector<FigureView> compute_figures(const dwem::ModelData& (*)(), std::string_view, bool, float) { return {}; }

std::optional<FigureBitmap> render_figure_svg(std::string_view, bool, float) { return std::nullopt; }

}  // namespace qelmor
