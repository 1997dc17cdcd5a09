// Reading a unit text: normalising, tokenizing and a recursive-descent parse of
// products, quotients and powers of unit symbols, with SI prefixes and the
// Celsius offset. Nesting needs no depth bound of its own: a text is at most
// 60 characters, so at most 60 parentheses deep.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <unicode/uchar.h>

#include "base/ascii.h"
#include "base/abort.h"
#include "base/utf8.h"
#include "units/unit_text.h"
#include "units/units.h"

namespace dwem {

namespace {

using units_detail::is_white_space;

// Counted in code points after normalising, so ² weighs two, as ^2.
constexpr std::size_t kMaxUnitLength = 60;

constexpr Dimension dim(int kg, int m, int s, int A = 0, int K = 0, int mol = 0, int cd = 0, int rad = 0) {
  Dimension d;
  const int exps[kDimensionCount] = {kg, m, s, A, K, mol, cd, rad};
  for (std::size_t i = 0; i < kDimensionCount; ++i) d.exps[i] = {exps[i], 1};
  return d;
}

constexpr Dimension kOne = dim(0, 0, 0);
constexpr Dimension kMassDim = dim(1, 0, 0);
constexpr Dimension kLengthDim = dim(0, 1, 0);
constexpr Dimension kTimeDim = dim(0, 0, 1);
constexpr Dimension kTemperatureDim = dim(0, 0, 0, 0, 1);
constexpr Dimension kAngleDim = dim(0, 0, 0, 0, 0, 0, 0, 1);
constexpr Dimension kEnergy = dim(1, 2, -2);
constexpr Dimension kPower = dim(1, 2, -3);
constexpr Dimension kPressure = dim(1, -1, -2);
// Volt per ampere: (1, 2, -3, -1) less one A gives (1, 2, -3, -2). Conductance is the reciprocal,
// with the signs turned.
constexpr Dimension kResistance = dim(1, 2, -3, -2);
constexpr Dimension kConductance = dim(-1, -2, 3, 2);

// Each row holds the symbol, the factor to SI base units, the dimension and whether a prefix may
// stand before it. Mass is based on kg, hence g at 0.001 and kg as a row of its own without
// prefixes. Factor and dimension must agree: rpm is 2 pi/60 rad/s, mph is 1609.344/3600 m/s.
// Symbols must be unique, since unit_table finds one row per key. A row also wins over a prefixed
// reading: one named mm would replace the millimetre.
constexpr UnitEntry kUnits[] = {
    {"%", 0.01, kOne, false},
    {"A", 1, dim(0, 0, 0, 1), true},
    {"C", 1, dim(0, 0, 1, 1), true},
    {"F", 1, dim(-1, -2, 4, 2), true},
    {"H", 1, dim(1, 2, -2, -2), true},
    {"J", 1, kEnergy, true},
    {"K", 1, kTemperatureDim, true},
    {"L", 0.001, dim(0, 3, 0), true},
    {"N", 1, dim(1, 1, -2), true},
    {"S", 1, kConductance, true},
    {"T", 1, dim(1, 0, -2, -1), true},
    {"V", 1, dim(1, 2, -3, -1), true},
    {"W", 1, kPower, true},
    {"g", 0.001, kMassDim, true},
    {"h", 3600, kTimeDim, false},
    {"m", 1, kLengthDim, true},
    {"s", 1, kTimeDim, true},
    {"t", 1000, kMassDim, false},
    {"kg", 1, kMassDim, false},
    {"cd", 1, dim(0, 0, 0, 0, 0, 0, 1), false},
    {"hr", 3600, kTimeDim, false},
    {"Pa", 1, kPressure, true},
    {"Hz", 1, dim(0, 0, -1), true},
    {"Ω", 1, kResistance, true},
    {"Wb", 1, dim(1, 2, -2, -1), true},
    {"eV", 1.602176634e-19, kEnergy, true},
    {"Wh", 3600, kEnergy, true},
    {"Nm", 1, kEnergy, false},
    {"ft", 0.3048, kLengthDim, false},
    {"mi", 1609.344, kLengthDim, false},
    {"yd", 0.9144, kLengthDim, false},
    {"hp", 745.6998715822702, kPower, false},
    {"yr", 31557600, kTimeDim, false},
    {"VA", 1, kPower, true},
    {"mol", 1, dim(0, 0, 0, 0, 0, 1), true},
    {"rad", 1, kAngleDim, true},
    {"min", 60, kTimeDim, false},
    {"day", 86400, kTimeDim, false},
    {"atm", 101325, kPressure, false},
    {"bar", 100000, kPressure, true},
    {"ohm", 1, kResistance, true},
    {"mph", 0.44704, dim(0, 1, -1), false},
    {"cal", 4.184, kEnergy, true},
    {"Cal", 4184, kEnergy, false},
    {"rpm", 0.10471975511965977, dim(0, 0, -1, 0, 0, 0, 0, 1), false},
    {"var", 1, kPower, true},
    {"VAr", 1, kPower, true},
    {"mho", 1, kConductance, false},
    {"mmHg", 133.322387415, kPressure, false},
};

// Symbols outside the table; they take no prefix.
struct SpecialUnit {
  std::string_view symbol;
  ParsedUnit unit;
};

constexpr double kDegree = 0.017453292519943295;  // pi/180

// A nonzero third value, the offset in kelvin, is what UnitParser tests to refuse products and
// powers. Prefixes are tried on the table alone, so mrev is unknown.
const SpecialUnit kSpecialUnits[] = {
    {"°", {kAngleDim, kDegree, 0.0}},
    {"deg", {kAngleDim, kDegree, 0.0}},
    {"rev", {kAngleDim, 6.283185307179586, 0.0}},
    {"°C", {kTemperatureDim, 1.0, 273.15}},
    {"degC", {kTemperatureDim, 1.0, 273.15}},
};

struct Prefix {
  char32_t symbol;
  double value;
};

// Case matters: M is 1e6 and m is 1e-3. Micro has three spellings, the letter u, the micro sign
// and the Greek mu; the last two look alike but are different code points.
constexpr Prefix kPrefixes[] = {
    {U'G', 1e9},  {U'M', 1e6},  {U'k', 1e3},  {U'c', 1e-2}, {U'm', 1e-3}, {U'u', 1e-6},
    {U'µ', 1e-6}, {U'μ', 1e-6}, {U'n', 1e-9}, {U'p', 1e-12}, {U'f', 1e-15},
};

const char* const kOversized = "empty or oversized unit";
const char* const kUnbalanced = "unbalanced parenthesis";
const char* const kOffsetCombined = "an offset unit cannot be combined with another unit";
const char* const kOffsetPower = "an offset unit cannot be raised to a power";


// The degree sign belongs here so that °C is one token and not ° followed by C. The percent sign
// does not, so it forms a token of its own.
bool is_symbol_char(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || c == U'°' || c == U'µ' || c == U'Ω' || c == U'μ';
}

// Unicode alphabetic or numeric (the general categories Nd, Nl and No).
bool is_alphanumeric(char32_t c) {
  const auto cp = static_cast<UChar32>(c);
  return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(cp) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK));
}

// Steps 1 to 3: the superscripts and dots as plain operators, "**" as "^",
// white space trimmed.
std::u32string normalize_unit_text(std::u32string_view text) {
  std::u32string mapped;
  mapped.reserve(text.size());
  for (char32_t c : text) {
    switch (c) {
      case U'²': mapped += U"^2"; break;
      case U'³': mapped += U"^3"; break;
      case U'·':
      case U'⋅': mapped += U'*'; break;
      case U'−': mapped += U'-'; break;
      default: mapped += c;
    }
  }
  // A second pass over the mapped text, since ** takes two characters. Both m**2 and m² come out
  // as m^2.
  std::u32string out;
  out.reserve(mapped.size());
  for (std::size_t i = 0; i < mapped.size(); ++i) {
    const bool power = mapped[i] == U'*' && i + 1 < mapped.size() && mapped[i + 1] == U'*';
    out += power ? U'^' : mapped[i];
    i += power ? 1 : 0;
  }
  // Copied, because the trimmed view points into the local `out`.
  return std::u32string(units_detail::trim_white_space(out));
}

enum class TokenKind : std::uint8_t { Open, Close, Times, Divide, One, Symbol, Exponent };

struct Token {
  TokenKind kind;
  std::u32string_view text;  // for a symbol its letters, for an exponent from "^" on
};

// The length of the exponent token at text[0] == '^', or 0 when it fits
// neither "^(-n / d)" nor "^-n.f".
std::size_t exponent_length(std::u32string_view text) {
  std::size_t i = 1;
  auto skip_blanks = [&] {
    while (i < text.size() && is_white_space(text[i])) ++i;
  };
  auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && is_ascii_digit(text[i])) ++i;
    return i > start;
  };
  auto take = [&](char32_t c) {
    if (i >= text.size() || text[i] != c) return false;
    ++i;
    return true;
  };
  // Blanks and a fraction are allowed only inside parentheses, a decimal only outside: ^(-1 / 2)
  // has length 9, ^(0.5) gives 0. Written bare, m^1/2 ends its exponent at 1, and the 2 after the
  // slash is then refused by tokenize.
  if (take(U'(')) {
    skip_blanks();
    take(U'-');
    if (!digits()) return 0;
    skip_blanks();
    if (take(U'/')) {
      skip_blanks();
      if (!digits()) return 0;
      skip_blanks();
    }
    return take(U')') ? i : 0;
  }
  take(U'-');
  if (!digits()) return 0;
  if (i + 1 < text.size() && text[i] == U'.' && is_ascii_digit(text[i + 1])) {
    ++i;
    digits();
  }
  return i;
}

// Step 5; none when a character or a "^" fits no token.
std::optional<std::vector<Token>> tokenize(std::u32string_view text) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = text[i];
    std::size_t length = 1;
    TokenKind kind = TokenKind::Symbol;
    switch (c) {
      case U'(': kind = TokenKind::Open; break;
      case U')': kind = TokenKind::Close; break;
      case U'*': kind = TokenKind::Times; break;
      case U'/': kind = TokenKind::Divide; break;
      case U'%': break;
      case U'1': {
        // Outside exponents 1 is the only number a unit text may hold, as in 1/s. It must stand
        // alone: 10, 1.5 and 1m are refused here. The end of the text reads as a blank.
        const char32_t next = i + 1 < text.size() ? text[i + 1] : U' ';
        if (is_alphanumeric(next) || next == U'.' || next == U'_') return std::nullopt;
        kind = TokenKind::One;
        break;
      }
      case U'^':
        kind = TokenKind::Exponent;
        length = exponent_length(text.substr(i));
        if (length == 0) return std::nullopt;
        break;
      default:
        if (is_white_space(c)) {
          // Blanks separate tokens but do not multiply: N m gives two symbols, which the parser
          // refuses, while Nm is a table unit.
          ++i;
          continue;
        }
        // From here the longest run of symbol characters is taken, so kgm is one unknown symbol
        // and not kg times m.
        if (!is_symbol_char(c)) return std::nullopt;
        while (i + length < text.size() && is_symbol_char(text[i + length])) ++length;
    }
    tokens.push_back({kind, text.substr(i, length)});
    i += length;
  }
  return tokens;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) utf8_append(out, c);
  return out;
}

// A symbol by its UTF-8 name: the table, then the special symbols, then a
// prefix (one code point) before a prefixable table symbol.
UnitResult resolve_name(std::string_view name) {
  // The whole name goes first: kg hits its own row before k and g could be tried, and a prefix is
  // split off only when nothing else matches.
  if (const UnitEntry* entry = unit_table(name)) return ParsedUnit{entry->dim, entry->factor, 0.0};
  for (const SpecialUnit& special : kSpecialUnits) {
    if (special.symbol == name) return special.unit;
  }
  const std::size_t first_width = utf8_width(name, 0);
  if (first_width < name.size()) {
    const UnitEntry* entry = unit_table(name.substr(first_width));
    const char32_t first = utf8_decode(name, 0);
    // kWh splits into k and Wh: 1e3 * 3600 = 3.6e6 J. One prefix at most, since the rest must be a
    // table row; kkg fails because kg is not prefixable.
    for (const Prefix& prefix : kPrefixes) {
      if (prefix.symbol == first && entry != nullptr && entry->prefixable)
        return ParsedUnit{entry->dim, prefix.value * entry->factor, 0.0};
    }
  }
  return "unknown unit: " + std::string(name);
}

UnitResult resolve_symbol(std::u32string_view symbol) { return resolve_name(to_utf8(symbol)); }

// A text of ASCII letters alone is one symbol token whatever the tokenizer
// would do with it, which is how most units are written ("Pa", "mmHg").
bool is_plain_symbol(std::string_view text) {
  return !text.empty() && text.size() <= kMaxUnitLength &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// The exponent after "^": parentheses and blanks dropped, then read exactly.
std::optional<Rational64> exponent_value(std::u32string_view token) {
  // Drops the ^ itself. For ^(-1 / 2) the ends are stripped to -1 / 2, the last loop removes the
  // inner blanks and parse_rational reads -1/2; ^0.5 is read as 5/10 and reduced to 1/2. A zero
  // denominator gives none, which `factor` reports as not a unit.
  std::u32string_view body = token.substr(1);
  auto strippable = [](char32_t c) { return c == U'(' || c == U')' || is_white_space(c); };
  while (!body.empty() && strippable(body.front())) body.remove_prefix(1);
  while (!body.empty() && strippable(body.back())) body.remove_suffix(1);
  std::u32string text;
  for (char32_t c : body) {
    if (!is_white_space(c)) text += c;
  }
  return units_detail::parse_rational(text);
}

// Recursive descent over the tokens; every failure is returned at once, so
// the first one met from the left wins.
class UnitParser {
 public:
  UnitParser(std::string_view original, const std::vector<Token>& tokens) : original_(original), tokens_(tokens) {}

  UnitResult parse() {
    UnitResult unit = product();
    // Tokens left over mean two units side by side, a second exponent as in m^2^3, or a surplus
    // closing parenthesis.
    if (unit.ok() && pos_ != tokens_.size()) return not_a_unit();
    return unit;
  }

 private:
  bool at(TokenKind kind) const { return pos_ < tokens_.size() && tokens_[pos_].kind == kind; }

  UnitResult not_a_unit() const { return "not a unit: " + std::string(original_); }

  // Products and quotients have equal rank and group from the left: J/kg*K is (J/kg)*K. The
  // factors follow the same steps, so km/h gives 1000/3600.
  UnitResult product() {
    UnitResult left = factor();
    if (!left.ok()) return left;
    ParsedUnit acc = left.value();
    while (at(TokenKind::Times) || at(TokenKind::Divide)) {
      const bool divide = tokens_[pos_++].kind == TokenKind::Divide;
      const UnitResult right = factor();
      if (!right.ok()) return right;
      const ParsedUnit& r = right.value();
      // One offset is enough to refuse, even in °C*1. A lone °C or (°C) does not enter the loop
      // and keeps its offset.
      if (acc.offset != 0.0 || r.offset != 0.0) return std::string(kOffsetCombined);
      const auto dim = divide ? dimension_quotient(acc.dim, r.dim) : dimension_product(acc.dim, r.dim);
      if (!dim) return not_a_unit();
      acc = {*dim, divide ? acc.factor / r.factor : acc.factor * r.factor, 0.0};
    }
    return acc;
  }

  UnitResult factor() {
    UnitResult base_unit = base();
    // The exponent applies to the symbol with its prefix: cm^2 has the factor 0.01^2 = 1e-4. At
    // most one exponent is consumed.
    if (!base_unit.ok() || !at(TokenKind::Exponent)) return base_unit;
    const std::optional<Rational64> e = exponent_value(tokens_[pos_++].text);
    if (!e) return not_a_unit();
    const ParsedUnit& b = base_unit.value();
    if (b.offset != 0.0) return std::string(kOffsetPower);
    const std::optional<Dimension> dim = scale_dimension(b.dim, *e);
    if (!dim) return not_a_unit();
    // The dimension stays an exact fraction while the factor goes through floating point. The
    // denominator is not 0, as parse_rational refuses that.
    return ParsedUnit{*dim, std::pow(b.factor, static_cast<double>(e->num) / static_cast<double>(e->den)), 0.0};
  }

  UnitResult base() {
    if (pos_ == tokens_.size()) return not_a_unit();
    const Token& token = tokens_[pos_++];
    switch (token.kind) {
      case TokenKind::One: return ParsedUnit{};
      case TokenKind::Symbol: return resolve_symbol(token.text);
      case TokenKind::Open: {
        UnitResult inner = product();
        if (!inner.ok()) return inner;
        // `product` stops at the first token that is no operator, so (m s) gets this message as
        // well as (m.
        if (!at(TokenKind::Close)) return std::string(kUnbalanced);
        ++pos_;
        return inner;
      }
      // An operator or bracket stands where a unit must begin, as in *m or ().
      case TokenKind::Close:
      case TokenKind::Times:
      case TokenKind::Divide:
      case TokenKind::Exponent: break;
    }
    return not_a_unit();
  }

  std::string_view original_;
  const std::vector<Token>& tokens_;
  std::size_t pos_ = 0;
};

// A symbol of at most kMaxSymbolBytes bytes as one integer: its length in the
// top byte, its bytes below it, so that equal keys are equal texts.
constexpr std::size_t kMaxSymbolBytes = 7;

// Pa becomes 2 in the top byte and 0x5061 at the bottom. An eighth byte of text would run into the
// length, so the size has to be checked before a key is relied on.
constexpr std::uint64_t symbol_key(std::string_view symbol) {
  std::uint64_t bytes = 0;
  for (char c : symbol) bytes = bytes << 8 | static_cast<unsigned char>(c);
  return static_cast<std::uint64_t>(symbol.size()) << 56 | bytes;
}

static_assert(std::all_of(std::begin(kUnits), std::end(kUnits),
                          [](const UnitEntry& entry) { return entry.symbol.size() <= kMaxSymbolBytes; }));

}  // namespace

// The exact, case-sensitive row for `symbol`, or null; prefixes and special units are left to
// resolve_name. The pointer is into the static table and stays valid.
const UnitEntry* unit_table(std::string_view symbol) {
  // The table's keys in order with each entry's position, for a binary search
  // of integer comparisons; the table itself stays grouped by kind.
  struct Keyed {
    std::uint64_t key;
    // One byte holds positions up to 255, so the table can have at most 256 rows.
    std::uint8_t at;
  };
  // Computed at compile time from kUnits, so a new row needs no sorting by hand.
  static constexpr auto kByKey = [] {
    std::array<Keyed, std::size(kUnits)> keyed{};
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      keyed[i] = {symbol_key(kUnits[i].symbol), static_cast<std::uint8_t>(i)};
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    return keyed;
  }();
  if (symbol.size() > kMaxSymbolBytes) return nullptr;
  const std::uint64_t key = symbol_key(symbol);
  const auto* at = std::lower_bound(kByKey.begin(), kByKey.end(), key,
                                    [](const Keyed& entry, std::uint64_t k) { return entry.key < k; });
  return at != kByKey.end() && at->key == key ? &kUnits[at->at] : nullptr;
}

// Check ok() first: a result holds either a unit or a message, and asking for the wrong one
// aborts. The reference points into this result and must not outlive it.
const ParsedUnit& UnitResult::value() const {
  const auto* unit = std::get_if<ParsedUnit>(&r_);
  if (unit == nullptr) abort_computation("the unit did not parse; there is no value");
  return *unit;
}

const std::string& UnitResult::error() const {
  const auto* message = std::get_if<std::string>(&r_);
  if (message == nullptr) abort_computation("the unit parsed; there is no error");
  return *message;
}

// Plain words go straight to resolve_name. Any other text is decoded, normalised, cut into tokens
// and parsed, and a "not a unit" message quotes it as it was given. `normalized` must live until
// the parse is done, as the tokens are views into it.
UnitResult parse_unit(std::string_view text) {
  if (is_plain_symbol(text)) return resolve_name(text);
  const std::u32string normalized = normalize_unit_text(decode_utf8(text));
  if (normalized.empty() || normalized.size() > kMaxUnitLength) return std::string(kOversized);
  const std::optional<std::vector<Token>> tokens = tokenize(normalized);
  if (!tokens) return "not a unit: " + std::string(text);
  return UnitParser(text, *tokens).parse();
}

}  // namespace dwem
