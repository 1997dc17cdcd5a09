// The SVG document of a figure (see document.h).
#include "figures/document.h"

#include "figures/text.h"

namespace dwem {

// The text colours are inks of their own, not the series colours: each reads
// at 4.5:1 or more on the light card and on the fills it is drawn on (shades,
// bars, cells), and the desktop's dark theme swaps each for a light ink. Node
// names sit on opaque series colours and are black in both themes. The
// texts that may stand where a grid line, curve or edge runs (marker texts,
// bar and legend texts, value texts) are painted over a halo of the card's
// colour, so that no line runs through a digit; the dark theme swaps it too.
// Marker texts also stand on a backing of the card's colour (dwemp-mb), since
// a halo leaves the room between glyphs open.
const std::string_view kFigureStyleSheet =
    ".dwemp-g{stroke:#8a879455;stroke-width:1}"
    ".dwemp-f{fill:none;stroke:#8a8794}"
    ".dwemp-t{fill:#6b6878;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:14px}"
    ".dwemp-l{fill:#57545f;font-size:15px;font-weight:600}"
    ".dwemp-c{fill:none;stroke:#e0306f;stroke-width:2.6;stroke-linejoin:round;stroke-linecap:round}"
    ".dwemp-c2,.dwemp-c3,.dwemp-c4{fill:none;stroke-width:2.4;stroke-linejoin:round;stroke-linecap:round}"
    ".dwemp-c2{stroke:#18a874}"
    ".dwemp-c3{stroke:#7a5cf0}"
    ".dwemp-c4{stroke:#8a8794;stroke-width:1.8}"
    ".dwemp-m{fill:#18a874;stroke:#8a8794;stroke-width:1}"
    ".dwemp-mt{fill:#06633f;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:15px;font-weight:600;"
    "stroke:#ffffff;stroke-width:3px;stroke-linejoin:round;paint-order:stroke}"
    ".dwemp-mb{fill:#ffffff}"
    ".dwemp-d{fill:#e0306f}"
    ".dwemp-d2{fill:#18a874}"
    ".dwemp-d3{fill:#7a5cf0}"
    ".dwemp-d4{fill:#8a8794}"
    ".dwemp-b{fill:#e0306f99}"
    ".dwemp-b2{fill:#18a87499}"
    ".dwemp-b3{fill:#7a5cf099}"
    ".dwemp-b4{fill:#8a879473}"
    ".dwemp-s{fill:#e0306f40}"
    ".dwemp-s2{fill:#18a87440}"
    ".dwemp-s3{fill:#7a5cf040}"
    ".dwemp-s4{fill:#8a879440}"
    ".dwemp-bt{fill:#2e2c38;font-size:13px;font-weight:600;"
    "stroke:#ffffff;stroke-width:3px;stroke-linejoin:round;paint-order:stroke}"
    ".dwemp-lt{fill:#57545f;font-size:13px;"
    "stroke:#ffffff;stroke-width:3px;stroke-linejoin:round;paint-order:stroke}"
    ".dwemp-k{fill:none;stroke:#8a8794;stroke-width:2}"
    ".dwemp-vt{fill:#06633f;font-family:ui-monospace,Menlo,Consolas,monospace;font-size:13px;"
    "stroke:#ffffff;stroke-width:3px;stroke-linejoin:round;paint-order:stroke}"
    ".dwemp-hp{fill:#e0306f}"
    ".dwemp-hn{fill:#7a5cf0}"
    ".dwemp-ht{fill:#141319;font-family:ui-monospace,Menlo,Consolas,monospace}"
    ".dwemp-nt{fill:#000000;font-size:13px;font-weight:600}";

void svg_document(std::string_view caption_suffix, std::string_view key_slug, std::vector<Figure>& figures,
                  std::optional<FigureDraft> draft) {
  if (!draft) return;
  std::string caption = draft->desc;
  caption += caption_suffix;
  if (figures.size() >= 4) return;
  const std::string n = std::to_string(figures.size() + 1);
  const std::string id = "dwemr-" + std::string(key_slug) + "-" + n;
  std::string body;
  body.reserve(draft->body.size());
  const std::string clip = id + "-k";
  for (std::size_t pos = 0;;) {
    const std::size_t at = draft->body.find("CLIPID", pos);
    if (at == std::string::npos) {
      body.append(draft->body, pos);
      break;
    }
    body.append(draft->body, pos, at - pos);
    body += clip;
    pos = at + 6;
  }
  std::string svg;
  svg.reserve(body.size() + kFigureStyleSheet.size() + 600);
  svg += "<svg class=\"dwemp\" viewBox=\"0 0 520 340\" role=\"img\" aria-labelledby=\"";
  svg += id + "-t\" aria-describedby=\"" + id + "-d\" xmlns=\"http://www.w3.org/2000/svg\" ";
  svg += "font-family=\"system-ui, sans-serif\" font-size=\"12\" width=\"520\" height=\"340\"><style>";
  svg += kFigureStyleSheet;
  svg += "</style><title id=\"" + id + "-t\">" + xml_escape(draft->title) + "</title>";
  svg += "<desc id=\"" + id + "-d\">" + xml_escape(caption) + "</desc>";
  svg += body;
  svg += "</svg>";
  figures.push_back({std::string(key_slug) + "-live-" + n, std::move(draft->title), std::move(svg), std::move(caption)});
}

}  // namespace dwem
