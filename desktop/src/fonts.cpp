#include "fonts.h"

#include <imgui.h>
#include <imgui_internal.h>
// Before stb_truetype, whose packing takes its rectangles.
#include <stb_rect_pack.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <vector>

#include "base/font_tables.h"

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

std::vector<char32_t> font_characters(FontId id) {
  std::vector<char32_t> out;
  for (const dwem::CharacterGlyph& c : dwem::font_character_map(font_data(id))) out.push_back(c.character);
  return out;
}

namespace {

// What the atlas rasterises for formulas: Latin, Greek, punctuation and
// primes, super- and subscripts, letter-like symbols (ℓ), arrows, the
// mathematical operators, the ceiling and floor brackets, the sun and moon of
// the theme button (☀☾) and the angle brackets (⟨⟩⟪⟫). The interface's
// first atlas holds the same: all that its first frame can show.
const ImWchar kCommonRanges[] = {0x0020, 0x017F, 0x0370, 0x03FF, 0x2000, 0x206F, 0x2070, 0x209F,
                                 0x20AC, 0x20AC, 0x2100, 0x214F, 0x2190, 0x21FF, 0x2200, 0x22FF,
                                 0x2308, 0x230B, 0x2600, 0x2600, 0x263E, 0x263E, 0x27E6, 0x27EF, 0};

// The interface shows what a user types, so once its first frame is on the
// screen it holds every character its faces have: their character maps as
// glyph ranges. Dear ImGui's characters stop at U+FFFF, and control
// characters have nothing to show.
const ImWchar* face_ranges(FontId id) {
  static const auto ranges = [] {
    std::vector<std::vector<ImWchar>> all;
    for (FontId f : kAllFonts) {
      std::vector<ImWchar> r;
      for (char32_t c : font_characters(f)) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) continue;
        if (c > 0xFFFF) break;
        if (!r.empty() && r.back() + 1u == c) {
          r.back() = static_cast<ImWchar>(c);
        } else {
          r.push_back(static_cast<ImWchar>(c));
          r.push_back(static_cast<ImWchar>(c));
        }
      }
      r.push_back(0);
      all.push_back(std::move(r));
    }
    return all;
  }();
  return ranges[static_cast<std::size_t>(id)].data();
}

// Formulas are drawn at 11 to 37 points; text baked at this line height stays
// sharp when scaled down to them. The interface's text is smaller.
constexpr float kMathBakePixels = 32;
constexpr float kInterfaceBakePixels = 20;

// The families in the order they are added (the first is Dear ImGui's default
// font), each with its fonts in order. The interface's families show what a
// user types, so they carry every character of their faces once complete.
struct FamilyFaces {
  FontFamily family;
  float pixels;
  bool interface;
  std::initializer_list<FontId> fonts;
};
const FamilyFaces kFamilies[] = {
    {FontFamily::Proportional, kInterfaceBakePixels, true, {FontId::Sans}},
    {FontFamily::Monospace, kInterfaceBakePixels, true, {FontId::SansMono, FontId::Sans}},
    {FontFamily::Bold, kInterfaceBakePixels, true, {FontId::SansBold, FontId::Sans}},
    {FontFamily::Math, kMathBakePixels, false, {FontId::Serif, FontId::Sans}},
    {FontFamily::MathItalic, kMathBakePixels, false, {FontId::SerifItalic, FontId::Serif, FontId::Sans}},
    {FontFamily::MathBold, kMathBakePixels, false, {FontId::SerifBold, FontId::Serif, FontId::Sans}},
};

// (ascent - descent) / units per em from the font's hhea and head tables: the
// ratio between Dear ImGui's size (line height) and the em.
float line_per_em(FontId id) {
  const dwem::FontBytes head = dwem::font_table(font_data(id), "head"), hhea = dwem::font_table(font_data(id), "hhea");
  const auto units = static_cast<float>(dwem::font_number(head, 18, 2));
  const auto ascent = static_cast<std::int16_t>(dwem::font_number(hhea, 4, 2));
  const auto descent = static_cast<std::int16_t>(dwem::font_number(hhea, 6, 2));
  if (units <= 0 || ascent - descent <= 0) return 1;
  return static_cast<float>(ascent - descent) / units;
}

// One family: its first font, then each fallback merged in for the characters
// that the fonts before it lack, and Dear ImGui's default font last. Each font
// gives the characters of `ranges`, then, when `complete`, the rest of its own.
// Those are rare, and glyphs rasterised at twice the width for finer
// placement would double what they add to the atlas. Dear ImGui copies bytes
// that it does not own.
ImFont* add_family(ImFontAtlas& atlas, float pixels, const ImWchar* ranges, bool complete,
                   std::initializer_list<FontId> fonts) {
  ImFont* family = nullptr;
  for (FontId id : fonts) {
    auto bytes = font_data(id);
    for (bool rest : {false, true}) {
      if (rest && !complete) break;
      ImFontConfig cfg;
      cfg.FontDataOwnedByAtlas = false;
      cfg.MergeMode = family != nullptr;
      cfg.OversampleH = rest ? 1 : 2;
      ImFont* f = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                                             pixels, &cfg, rest ? face_ranges(id) : ranges);
      if (family == nullptr) family = f;
    }
  }
  ImFontConfig fallback;
  fallback.MergeMode = true;
  fallback.SizePixels = pixels;
  atlas.AddFontDefault(&fallback);
  return family;
}

}  // namespace

FontSet install_fonts(ImFontAtlas& atlas, FontCoverage coverage) {
  const bool complete = coverage == FontCoverage::Complete;
  FontSet set;
  for (const FamilyFaces& f : kFamilies) {
    const int i = static_cast<int>(f.family);
    set.fonts[i] = add_family(atlas, f.pixels, kCommonRanges, complete && f.interface, f.fonts);
    set.line_per_em[i] = line_per_em(*f.fonts.begin());
  }
  return set;
}

void release_font_copies(ImFontAtlas& atlas) {
  if (!atlas.IsBuilt()) return;
  for (ImFontConfig& cfg : atlas.ConfigData) {
    if (cfg.FontDataOwnedByAtlas && cfg.FontData != nullptr) {
      IM_FREE(cfg.FontData);
      cfg.FontData = nullptr;
      cfg.FontDataSize = 0;
    }
  }
}

struct RasterisedGlyphs {
  struct Glyph {
    FontFamily family;
    ImWchar c;
    // Its box in `pixels`, its offsets from the pen and its advance.
    stbtt_packedchar packed;
  };
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width * height coverage bytes
  std::vector<Glyph> glyphs;
};

namespace {

// What the rasterising thread is handed: all it needs, copied, so that it
// reads nothing of Dear ImGui's.
struct CompleteRequest {
  struct Family {
    FontFamily family;
    float pixels;
    std::vector<FontId> fonts;
    std::vector<bool> shown;  // by character: the family has its glyph already
  };
  int width = 0;    // of the atlas, which the glyphs' rows keep
  int padding = 0;  // between glyphs
  std::vector<Family> families;
};

// The tallest block of glyphs the texture may grow by, as Dear ImGui's own
// limit for a whole atlas.
constexpr int kMaxRasterisedRows = 32 * 1024;

// Glyphs rasterised between looks at the stop flag: a window closed during
// the work waits for no more than a few milliseconds of it.
constexpr std::size_t kGlyphsPerStep = 128;

// The glyphs of one font of one family: the characters it gives that the
// fonts before it in the family lack.
struct Source {
  FontFamily family;
  float pixels;
  stbtt_fontinfo info;
  std::vector<int> characters;
  std::vector<stbrp_rect> rects;
  std::vector<stbtt_packedchar> packed;
};

// The characters each font adds, as Dear ImGui picks them when it builds a
// family: in the family's order, each character from the first font that maps
// it, none that the family shows already. Rasterised as Dear ImGui
// rasterises the rest of a face (one sample across, with its padding), packed
// into rows as wide as the atlas. Empty when stopped or when nothing fits.
std::unique_ptr<RasterisedGlyphs> rasterise(const CompleteRequest& request, const std::atomic<bool>& stop,
                                            const CompleteAtlas::StepHook& step) {
  std::vector<Source> sources;
  for (const CompleteRequest::Family& family : request.families) {
    std::vector<bool> taken = family.shown;
    taken.resize(0x10000, false);
    for (FontId id : family.fonts) {
      const auto bytes = font_data(id);
      Source source{family.family, family.pixels, {}, {}, {}, {}};
      if (stbtt_InitFont(&source.info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)) == 0) continue;
      for (const ImWchar* r = face_ranges(id); r[0] != 0 && r[1] != 0; r += 2) {
        for (unsigned c = r[0]; c <= r[1]; ++c) {
          if (taken[c] || stbtt_FindGlyphIndex(&source.info, static_cast<int>(c)) == 0) continue;
          taken[c] = true;
          source.characters.push_back(static_cast<int>(c));
        }
      }
      if (!source.characters.empty()) sources.push_back(std::move(source));
    }
  }

  stbtt_pack_context pack;
  if (stbtt_PackBegin(&pack, nullptr, request.width, kMaxRasterisedRows, 0, request.padding, nullptr) == 0) return nullptr;
  struct PackEnd {
    stbtt_pack_context& pack;
    ~PackEnd() { stbtt_PackEnd(&pack); }
  } pack_end{pack};
  auto range_of = [](Source& s, std::size_t from, std::size_t count) {
    stbtt_pack_range range{};
    range.font_size = s.pixels;
    range.array_of_unicode_codepoints = s.characters.data() + from;
    range.num_chars = static_cast<int>(count);
    range.chardata_for_range = s.packed.data() + from;
    range.h_oversample = 1;
    range.v_oversample = 1;
    return range;
  };
  int height = 0;
  for (Source& s : sources) {
    s.rects.resize(s.characters.size());
    s.packed.resize(s.characters.size());
    stbtt_pack_range range = range_of(s, 0, s.characters.size());
    stbtt_PackFontRangesGatherRects(&pack, &s.info, &range, 1, s.rects.data());
    stbtt_PackFontRangesPackRects(&pack, s.rects.data(), static_cast<int>(s.rects.size()));
    for (const stbrp_rect& r : s.rects) {
      if (r.was_packed == 0) return nullptr;
      height = std::max(height, r.y + r.h);
    }
  }
  if (stop) return nullptr;

  auto out = std::make_unique<RasterisedGlyphs>();
  out->width = request.width;
  // A blank row below the last glyph, as Dear ImGui leaves one.
  out->height = height + 1;
  out->pixels.assign(static_cast<std::size_t>(out->width) * static_cast<std::size_t>(out->height), 0);
  pack.pixels = out->pixels.data();
  pack.height = out->height;
  std::size_t done = 0;
  for (Source& s : sources) {
    for (std::size_t from = 0; from < s.characters.size(); from += kGlyphsPerStep) {
      if (step) step(done, stop);
      if (stop) return nullptr;
      const std::size_t count = std::min(kGlyphsPerStep, s.characters.size() - from);
      stbtt_pack_range range = range_of(s, from, count);
      stbtt_PackFontRangesRenderIntoRects(&pack, &s.info, &range, 1, s.rects.data() + from);
      done += count;
    }
    for (std::size_t i = 0; i < s.characters.size(); ++i) {
      out->glyphs.push_back({s.family, static_cast<ImWchar>(s.characters[i]), s.packed[i]});
    }
  }
  return out;
}

// A texture row's coordinate in an atlas `rows` high, as stb_truetype
// computes it.
float row_coordinate(int row, int rows) { return static_cast<float>(row) * (1.0f / static_cast<float>(rows)); }

}  // namespace

CompleteAtlas::CompleteAtlas(const ImFontAtlas& shown, const FontSet& fonts, std::function<void()> ready,
                             StepHook step)
    : fonts_(fonts) {
  CompleteRequest request;
  request.width = shown.TexWidth;
  request.padding = shown.TexGlyphPadding;
  for (const FamilyFaces& f : kFamilies) {
    const ImFont* font = fonts.font(f.family);
    if (!f.interface || font == nullptr) continue;
    CompleteRequest::Family family{f.family, f.pixels, f.fonts, std::vector<bool>(0x10000, false)};
    for (const ImFontGlyph& g : font->Glyphs) {
      if (g.Codepoint < 0x10000) family.shown[g.Codepoint] = true;
    }
    request.families.push_back(std::move(family));
  }
  if (request.width <= 0) return;
  try {
    worker_ = std::thread([this, request = std::move(request), ready = std::move(ready), step = std::move(step)] {
      std::unique_ptr<RasterisedGlyphs> glyphs = rasterise(request, stop_, step);
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        rasterised_ = std::move(glyphs);
        ended_ = true;
      }
      if (ready) ready();
    });
  } catch (const std::system_error&) {
    // Without the thread the interface keeps its common characters.
  }
  // Nothing runs that could still add them.
  if (!worker_.joinable()) ended_ = true;
}

CompleteAtlas::~CompleteAtlas() {
  stop_ = true;
  if (worker_.joinable()) worker_.join();
}

CompleteAtlas::Taken CompleteAtlas::take_into(ImFontAtlas& shown) {
  std::unique_ptr<RasterisedGlyphs> glyphs;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!ended_) return Taken::Pending;
    glyphs = std::move(rasterised_);
  }
  if (glyphs == nullptr) return Taken::Never;
  const int width = shown.TexWidth, rows = shown.TexHeight;
  const int all_rows = rows + glyphs->height;
  // An atlas whose pixels went, or was built again, cannot take them.
  if (shown.TexPixelsAlpha8 == nullptr || width != glyphs->width || all_rows > 0xFFFF) return Taken::Never;

  // The pixels: the atlas's own, then the new glyphs' below them. Only the
  // one-channel copy is kept; a four-channel one is made from it on demand.
  const std::size_t row_bytes = static_cast<std::size_t>(width);
  auto* pixels = static_cast<unsigned char*>(IM_ALLOC(row_bytes * static_cast<std::size_t>(all_rows)));
  std::memcpy(pixels, shown.TexPixelsAlpha8, row_bytes * static_cast<std::size_t>(rows));
  std::memcpy(pixels + row_bytes * static_cast<std::size_t>(rows), glyphs->pixels.data(), glyphs->pixels.size());
  IM_FREE(shown.TexPixelsAlpha8);
  shown.TexPixelsAlpha8 = pixels;
  if (shown.TexPixelsRGBA32 != nullptr) {
    IM_FREE(shown.TexPixelsRGBA32);
    shown.TexPixelsRGBA32 = nullptr;
  }
  shown.TexHeight = all_rows;
  shown.TexUvScale = ImVec2(1.0f / static_cast<float>(width), 1.0f / static_cast<float>(all_rows));

  // The glyphs there were keep their rows, now of a taller texture.
  for (ImFont* font : shown.Fonts) {
    for (ImFontGlyph& g : font->Glyphs) {
      g.V0 = row_coordinate(static_cast<int>(std::lround(g.V0 * static_cast<float>(rows))), all_rows);
      g.V1 = row_coordinate(static_cast<int>(std::lround(g.V1 * static_cast<float>(rows))), all_rows);
    }
  }
  // The tab's glyph, a copy of the blank's, comes last: it is made again with
  // the lookup tables, and the glyph for characters the faces lack is chosen
  // again (the replacement character is there now). The ellipsis and the dot
  // are common characters, chosen already.
  for (const FamilyFaces& f : kFamilies) {
    ImFont* font = fonts_.font(f.family);
    if (!f.interface || font == nullptr) continue;
    if (!font->Glyphs.empty() && font->Glyphs.back().Codepoint == '\t') font->Glyphs.pop_back();
    font->FallbackChar = static_cast<ImWchar>(-1);
    font->DirtyLookupTables = true;
  }
  for (const RasterisedGlyphs::Glyph& g : glyphs->glyphs) {
    ImFont* font = fonts_.font(g.family);
    if (font == nullptr) continue;
    stbtt_packedchar packed = g.packed;
    packed.y0 = static_cast<unsigned short>(packed.y0 + rows);
    packed.y1 = static_cast<unsigned short>(packed.y1 + rows);
    stbtt_aligned_quad q;
    float x = 0, y = 0;
    stbtt_GetPackedQuad(&packed, width, all_rows, 0, &x, &y, &q, 0);
    // Placed below the family's ascent as Dear ImGui places every glyph.
    const float top = static_cast<float>(static_cast<int>(font->Ascent + 0.5f));
    font->AddGlyph(font->ConfigData, g.c, q.x0, q.y0 + top, q.x1, q.y1 + top, q.s0, q.t0, q.s1, q.t1, packed.xadvance);
  }
  // The white pixel's and the lines' coordinates, and the fonts' lookup
  // tables, as a build finishes them.
  ImFontAtlasBuildFinish(&shown);
  return Taken::Added;
}

}  // namespace qelmor
