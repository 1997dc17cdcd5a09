// The figure font setup (see figure_fonts.h). Pango shapes text from a
// face's file, so each carried face is handed to fontconfig as an anonymous
// in-memory file (memfd) under /proc/self/fd; the files stay open for the
// life of the process.
#include "raster/figure_fonts.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <stdexcept>
#include <string>

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include "fonts.h"

namespace qelmor {

namespace {

constexpr const char* kAliases =
    "<?xml version=\"1.0\"?><fontconfig>"
    "<alias binding=\"same\"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>"
    "<alias binding=\"same\"><family>serif</family><prefer><family>DejaVu Sans</family></prefer></alias>"
    "<alias binding=\"same\"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>"
    "</fontconfig>";

// The face's bytes as a file of this process only.
std::string memory_font_file(FontId id) {
  const std::span<const std::uint8_t> data = font_data(id);
  const int fd = memfd_create(std::string(font_file_name(id)).c_str(), 0);
  if (fd < 0) throw std::runtime_error("memfd_create failed");
  std::size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n <= 0) throw std::runtime_error("writing a carried font failed");
    written += static_cast<std::size_t>(n);
  }
  return "/proc/self/fd/" + std::to_string(fd);
}

FcConfig* build_figure_font_config() {
  FcConfig* config = FcConfigCreate();
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAliases), FcTrue);
  for (const FontId id : {FontId::Sans, FontId::SansBold, FontId::SansMono}) {
    const std::string file = memory_font_file(id);
    FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str()));
  }
  FcConfigSetRescanInterval(config, 0);
  // Before any pango call, so that no font map ever sees the installed fonts.
  FcConfigSetCurrent(config);
  return config;
}

}  // namespace

FcConfig* figure_font_config() {
  static FcConfig* const config = build_figure_font_config();
  return config;
}

void use_figure_fonts_on_this_thread() {
  thread_local bool ready = false;
  if (ready) return;
  FcConfig* config = figure_font_config();
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(map));
  g_object_unref(map);
  ready = true;
}

}  // namespace qelmor
