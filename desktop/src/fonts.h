// The DejaVu fonts carried inside the program: nothing is read from disk.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qelmor {

enum class FontId { Sans, SansBold, SansMono, Serif, SerifItalic, SerifBold };
inline constexpr FontId kAllFonts[] = {FontId::Sans,  FontId::SansBold,    FontId::SansMono,
                                       FontId::Serif, FontId::SerifItalic, FontId::SerifBold};

// The font file's bytes, linked into the binary at build time.
std::span<const std::uint8_t> font_data(FontId id);

// The file name the bytes came from ("DejaVuSans.ttf"), which font databases key on.
std::string_view font_file_name(FontId id);

}  // namespace qelmor
