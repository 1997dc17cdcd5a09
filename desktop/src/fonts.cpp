#include "fonts.h"

#define DWEM_EMBEDDED(sym)                       \
  extern "C" const std::uint8_t sym[];           \
  extern "C" const unsigned long long sym##_size;
DWEM_EMBEDDED(dejavu_sans)
DWEM_EMBEDDED(dejavu_sans_bold)
DWEM_EMBEDDED(dejavu_sans_mono)
DWEM_EMBEDDED(dejavu_serif)
DWEM_EMBEDDED(dejavu_serif_italic)
DWEM_EMBEDDED(dejavu_serif_bold)
#undef DWEM_EMBEDDED

namespace qelmor {

namespace {
struct FontEntry {
  const std::uint8_t* data;
  const unsigned long long* size;
  std::string_view file;
};
const FontEntry kFonts[] = {
    {dejavu_sans, &dejavu_sans_size, "DejaVuSans.ttf"},
    {dejavu_sans_bold, &dejavu_sans_bold_size, "DejaVuSans-Bold.ttf"},
    {dejavu_sans_mono, &dejavu_sans_mono_size, "DejaVuSansMono.ttf"},
    {dejavu_serif, &dejavu_serif_size, "DejaVuSerif.ttf"},
    {dejavu_serif_italic, &dejavu_serif_italic_size, "DejaVuSerif-Italic.ttf"},
    {dejavu_serif_bold, &dejavu_serif_bold_size, "DejaVuSerif-Bold.ttf"},
};
}  // namespace

std::span<const std::uint8_t> font_data(FontId id) {
  const FontEntry& f = kFonts[static_cast<int>(id)];
  return {f.data, static_cast<std::size_t>(*f.size)};
}

std::string_view font_file_name(FontId id) { return kFonts[static_cast<int>(id)].file; }

}  // namespace qelmor
