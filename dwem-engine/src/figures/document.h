// The SVG document of a figure: the fixed 520 by 340 canvas, the one style
// sheet every figure shares, its accessible title and description, and an id
// unique within the build. Figure kinds write only bodies (FigureDraft);
// svg_document frames them and keeps the first four of a build.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dwem {

// What a figure kind produces: plain title and description, and the body's
// markup, which may hold "CLIPID" where the figure needs its clip-path id.
struct FigureDraft {
  std::string title;
  std::string body;
  std::string desc;
};

// One finished figure.
struct Figure {
  std::string slug;   // "{key slug}-live-{n}"
  std::string title;  // unescaped
  std::string svg;
  std::string desc;   // the draft's desc and the caption suffix, unescaped
};

extern const std::string_view kFigureStyleSheet;

// Frames the draft as figure n + 1 of the list, unless it is absent or the
// list holds 4 figures already.
void svg_document(std::string_view caption_suffix, std::string_view key_slug, std::vector<Figure>& figures,
                  std::optional<FigureDraft> draft);

}  // namespace dwem
