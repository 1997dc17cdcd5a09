// libFuzzer target for the figure builder: random requests of random
// capabilities of the physiology model and of the test model of other answer
// shapes (truth values, formulas, genotypes, graphs, points, vectors, complex
// roots, lists, words, matrices), with values of every magnitude and sign,
// NaN and infinities, texts, missing inputs, budgets and times, are solved
// and filed as the answer pipeline does, then drawn by figures_json. No
// crash, no hang (a clock that moves 0.5 ms a reading ends every build), and
// every figure is a well-formed XML document whose attributes hold no
// non-finite number, whose axis texts and marker note lie inside the canvas,
// and whose marker texts on the canvas each stand on a backing written before
// them that covers their box. Bytes that start with "{" are also read as a
// figure request as they stand.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cmath>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/solve.h"
#include "figures/build.h"
#include "figures/last_solve.h"
#include "figures/text.h"
#include "lib.h"
#include "../dwem-engine/tests/figure_shapes_support.h"
#include "py/value.h"

namespace {

// A cursor over the fuzz input that the request builders draw their choices from. It borrows the
// bytes, so the input must outlive it.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Past the end it gives 0 instead of failing, so a short input still builds a whole request.
  // Each choice then falls to its case 0: the first table entry, the first procedure, a budget of
  // 0.
  std::uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Takes eight bytes as the bit pattern of a double, the first byte highest, so NaN, infinities
  // and subnormals all occur. The bytes 3F F0 followed by zeros, or by the end of the input, give
  // 1.0.
  double number() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | next();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // One byte gives the length, 0 to `most`, and that many raw bytes follow. They may be control
  // characters or stray UTF-8, so json_text has to escape them before they enter a request.
  std::string text(std::size_t most) {
    std::string out;
    const std::size_t n = next() % (most + 1);
    for (std::size_t i = 0; i < n; ++i) out += static_cast<char>(next());
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Spliced into requests as they stand. "nan", "inf" and "-inf" are no JSON numbers, so a caller
// must put them in quotes, as number_json does and as random_request does with all its values.
constexpr const char* kNumbers[] = {"0",    "1",      "-1",    "0.21",   "37",    "101325", "5332.9", "1e-300",
                                    "1e300", "-5e-7", "nan",   "inf",    "-inf",  "2.5",    "40",     "1e15",
                                    "16",   "0.5",    "7.5e3", "-1e308", "3",     "100",    "12",     "0.999999"};

std::string json_text(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      // Six characters and the final zero take 7 of the 8 bytes, since an unsigned char needs no
      // more than four hex digits.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Samples of several notations: assignments, logic formulas, genotypes, words and edge lists.
// shape_value picks among them without regard to what the input expects, so an edge list also
// lands where a formula belongs.
constexpr const char* kTexts[] = {
    "a = 1, b = 0",  "A=TRUE;b=f c=1 d=0 e=1", "a=1 b=0 c=1 d=0 e=1 f=1", "(a and b) -> c", "not a",
    "a & b & c & d & e | f", "a xor A", "AaBb",  "aabb",     "Aa",         "aA",        "heart rate",
    "lung",          "blood",  "A-B 4; B-C 2",  "0-1; 1-2; 2-0", "A B", "x-y 1e308; y-z -1e308", "",  "a <=> (b -> !c)",
    "\u00d6dem",     "1 & 0"};

// A JSON number text from the table or from the bytes.
std::string number_json(Bytes& bytes) {
  const std::uint8_t mode = bytes.next();
  if (mode % 3 == 0) {
    const double d = bytes.number();
    // JSON has no way to write NaN or an infinity as a number, so such bit patterns become 0 here;
    // the quoted table entries below cover them instead.
    if (!std::isfinite(d)) return "0";
    char buf[40];
    // 17 significant digits read back as the same double. The longest such text, as for
    // -1.7976931348623157e+308, has 24 characters and fits the buffer.
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
  }
  const char* n = kNumbers[bytes.next() % std::size(kNumbers)];
  return std::strcmp(n, "nan") == 0 || std::strcmp(n, "inf") == 0 || std::strcmp(n, "-inf") == 0 ? "\"" + std::string(n) + "\""
                                                                                                      : std::string(n);
}

std::string number_list(Bytes& bytes, std::size_t n) {
  std::string out = "[";
  for (std::size_t i = 0; i < n; ++i) out += (i ? "," : "") + number_json(bytes);
  return out + "]";
}

// A value for an input of the shapes model by its declared type.
std::string shape_value(const dwem::InputSpec& input, Bytes& bytes) {
  // One byte steers several choices through different remainders, which keeps inputs short: 10
  // gives a vector of 0 to 5 numbers (10 % 5 is 0), while 11 gives one of exactly 2.
  const std::uint8_t mode = bytes.next();
  // Tested before the type, so that an input of whatever type sometimes gets a text it did not ask
  // for: 28 of the 256 byte values do this.
  if (mode % 9 == 8) return json_text(bytes.text(16));
  if (input.type == "text" || input.type == "edges") return json_text(kTexts[bytes.next() % std::size(kTexts)]);
  if (input.type == "vector") return number_list(bytes, mode % 5 == 0 ? bytes.next() % 6 : 2);
  if (input.type == "matrix") {
    // Rows number 0 to 23. The column count is drawn once for the whole matrix, so its rows are
    // equally long; it is 2 unless mode is a multiple of 4, when it is 0 to 3, and 0 gives empty
    // rows.
    const std::size_t rows = bytes.next() % 24, columns = mode % 4 == 0 ? bytes.next() % 4 : 2;
    std::string out = "[";
    for (std::size_t r = 0; r < rows; ++r) out += (r ? "," : "") + number_list(bytes, columns);
    return out + "]";
  }
  // Covers -4 to 59, so that negative numbers and zero turn up often.
  if (input.type == "integer") return std::to_string(static_cast<int>(bytes.next() % 64) - 4);
  return number_json(bytes);
}

// Gives each input a JSON value shaped by its declared type, where random_request writes every
// value as a text. The model must have at least one procedure, as the remainder is taken by their
// number.
std::string random_shape_request(const dwem::ModelData& model, Bytes& bytes) {
  const dwem::Capability& capability = model.procedures[bytes.next() % model.procedures.size()];
  std::string request = "{\"key\":" + json_text(capability.key) + ",\"inputs\":{";
  bool first = true;
  for (const dwem::InputSpec& input : capability.inputs) {
    if (bytes.next() % 8 == 7) continue;  // left out
    request += (first ? "" : ",") + json_text(input.symbol) + ":" + shape_value(input, bytes);
    // Set only after a value is written, so that leaving out the first input does not leave a
    // leading comma.
    first = false;
  }
  request += "}";
  // A quarter of the byte values add a budget of 0 to 255, small enough that running out of it is
  // a common case.
  if (bytes.next() % 4 == 0) request += ",\"budget\":" + std::to_string(bytes.next());
  return request + "}";
}

// Writes the values as texts, the way a person may type them: a bare number, a number with its
// unit, stray bytes, a choice or a list.
std::string random_request(const dwem::ModelData& model, Bytes& bytes) {
  const dwem::Capability& capability = model.procedures[bytes.next() % model.procedures.size()];
  std::string request = "{\"key\":" + json_text(capability.key) + ",\"inputs\":{";
  bool first = true;
  for (const dwem::InputSpec& input : capability.inputs) {
    const std::uint8_t mode = bytes.next();
    if (mode % 8 == 7) continue;  // left out
    std::string value;
    // Empty when the input declares no unit; cases 1 and 2 then leave out the space as well.
    const std::string unit = input.kind_unit ? input.kind_unit->text : "";
    switch (mode % 8) {
      case 0: value = kNumbers[bytes.next() % std::size(kNumbers)]; break;
      case 1: value = std::string(kNumbers[bytes.next() % std::size(kNumbers)]) + (unit.empty() ? "" : " " + unit); break;
      // std::to_string writes six decimals and no exponent, so 1e300 becomes a text of over 300
      // characters and 1e-300 becomes 0.000000. NaN and infinities pass as words, which json_text
      // quotes below.
      case 2: value = std::to_string(bytes.number()) + (unit.empty() ? "" : " " + unit); break;
      case 3: value = bytes.text(12); break;
      case 4: value = input.choices.empty() ? "true" : input.choices[bytes.next() % input.choices.size()]; break;
      // Remainders 5 and 6 arrive here and give a list such as "37, 2, 3", whether or not the
      // input takes one.
      default: value = std::string(kNumbers[bytes.next() % std::size(kNumbers)]) + ", 2, 3"; break;
    }
    request += (first ? "" : ",") + json_text(input.symbol) + ":" + json_text(value);
    first = false;
  }
  request += "}";
  if (bytes.next() % 4 == 0) request += ",\"budget\":" + std::to_string(bytes.next());
  // These go into the request without quotes, so each must be a valid JSON number.
  constexpr const char* kTimes[] = {"0", "-5", "1e-300", "0.01", "3", "250", "1e300"};
  if (bytes.next() % 4 == 0) request += ",\"ms\":" + std::string(kTimes[bytes.next() % std::size(kTimes)]);
  return request + "}";
}

// "nan" or "inf" as a word of an attribute value ("-inf", "1e5 nan"), not
// inside a name such as "hp-gibbs-donnan".
bool holds_non_finite(std::string_view v) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (std::string_view word : {"nan", "inf"}) {
    for (std::size_t at = v.find(word); at != std::string_view::npos; at = v.find(word, at + 1)) {
      // In "donnan" the match follows a letter and is passed over; in "-inf" it follows a sign and
      // counts.
      const bool before = at > 0 && letter(v[at - 1]);
      const bool after = at + word.size() < v.size() && letter(v[at + word.size()]);
      if (!before && !after) return true;
    }
  }
  return false;
}

// Well-formed XML: one root, balanced tags, quoted attributes, known entities,
// and no "nan" or "inf" inside an attribute value.
bool well_formed(std::string_view x) {
  // The names of the elements still open, innermost last, as views into x. The check is stricter
  // than XML: comments, declarations and spaces before "/>" or ">" are refused, since the
  // builder's documents are expected to do without them.
  std::vector<std::string_view> open;
  bool root_done = false;
  // On success the index is left on the entity's semicolon, so that the caller's own increment
  // steps past it. On failure it stays where it was.
  auto entity_ok = [&](std::size_t& i) {
    for (std::string_view e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (x.substr(i, e.size()) == e) {
        i += e.size() - 1;
        return true;
      }
    }
    return false;
  };
  auto name_char = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
           c == '_';
  };
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] == '&') {
      if (!entity_ok(i)) return false;
      continue;
    }
    if (x[i] != '<') {
      // This holds for blanks too: a line feed after the closing root tag fails the document.
      if (open.empty()) return false;  // text outside the root
      continue;
    }
    // A tag after the root has closed would begin a second root or close nothing.
    if (root_done) return false;
    const bool closing = i + 1 < x.size() && x[i + 1] == '/';
    std::size_t j = i + (closing ? 2 : 1);
    const std::size_t name_start = j;
    while (j < x.size() && name_char(x[j])) ++j;
    const std::string_view name = x.substr(name_start, j - name_start);
    if (name.empty()) return false;
    if (closing) {
      if (j >= x.size() || x[j] != '>' || open.empty() || open.back() != name) return false;
      open.pop_back();
      // The root is done when its closing tag empties the stack; closing an inner element leaves
      // it open.
      root_done = open.empty();
      i = j;
      continue;
    }
    for (;;) {
      if (j >= x.size()) return false;
      if (x[j] == '>') {
        open.push_back(name);
        break;
      }
      if (x.substr(j, 2) == "/>") {
        ++j;
        // An element that closes itself is never pushed, so an empty stack here means that it was
        // the root itself.
        root_done = open.empty();
        break;
      }
      if (x[j] != ' ') return false;
      ++j;
      const std::size_t attr = j;
      while (j < x.size() && name_char(x[j])) ++j;
      if (j == attr || x.substr(j, 2) != "=\"") return false;
      j += 2;
      const std::size_t value = j;
      while (j < x.size() && x[j] != '"') {
        if (x[j] == '<') return false;
        if (x[j] == '&' && !entity_ok(j)) return false;
        ++j;
      }
      if (j >= x.size()) return false;
      const std::string_view v = x.substr(value, j - value);
      if (holds_non_finite(v)) return false;
      ++j;
    }
    i = j;
  }
  // An empty text fails here, as no root was ever finished.
  return open.empty() && root_done;
}

// The clock's time in microseconds. It is not reset between inputs, so a later input starts from a
// later time.
std::uint64_t g_now = 0;
// Time passes by readings instead of by the wall, so a time limit runs out after the same number
// of readings on a slow machine as on a fast one: six readings move it by 3 ms.
std::uint64_t moving_clock() { return g_now += 500; }

// Prints the reason and the text at fault, then traps so that the fuzzer keeps the input. The
// length goes to the format because a string_view need not end in a zero byte.
[[noreturn]] void fail(const char* why, std::string_view what) {
  std::fprintf(stderr, "figures: %s\n%.*s\n", why, static_cast<int>(what.size()), what.data());
  __builtin_trap();
}

// The texts whose place depends on their length, measured with the faces'
// advances: tick and category labels under the plot (centred at y 298), the
// axis label (y 326) and the marker note (from x 96) lie inside the canvas.
// The content of the text element whose start tag ends at `open_end`, unescaped.
std::string text_content(const std::string& svg, std::size_t open_end) {
  // Relies on the closing tag being there, which check_figures makes sure of by running
  // well_formed first.
  const std::size_t close = svg.find("</text>", open_end);
  std::string content = svg.substr(open_end + 1, close - open_end - 1);
  // The ampersand comes last: the written "&amp;lt;" stands for the text "&lt;", and undoing
  // "&amp;" first would turn it into "<" and measure the wrong width.
  for (const auto& [entity, c] : {std::pair<std::string_view, char>{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'},
                                  {"&amp;", '&'}}) {
    for (std::size_t e = content.find(entity); e != std::string::npos; e = content.find(entity, e + 1)) {
      content.replace(e, entity.size(), 1, c);
    }
  }
  return content;
}

double number_attribute(std::string_view tag, std::string_view name) {
  // The space before the name keeps "x" from matching the end of a longer name such as "rx". An
  // absent attribute gives 0.
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string_view::npos) return 0;
  double x = 0;
  std::from_chars(tag.data() + at + key.size(), tag.data() + tag.size(), x);
  return x;
}

// Every marker text whose anchor lies on the canvas has a backing before it
// that covers its box, as far as the canvas goes.
bool marker_texts_backed(const std::string& svg) {
  struct Area {
    double left, top, right, bottom;
  };
  // Filled in document order during the walk, so a text sees only the backings written before it.
  // SVG paints later elements on top, and a later rectangle would cover the text instead of
  // backing it.
  std::vector<Area> backings;
  constexpr std::string_view kBacking = "<rect class=\"dwemp-mb\"", kText = "<text class=\"dwemp-mt\"";
  for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    const std::string_view rest = std::string_view(svg).substr(at);
    const std::size_t open_end = svg.find('>', at);
    const std::string_view tag = std::string_view(svg).substr(at, open_end - at);
    if (rest.starts_with(kBacking)) {
      const double x = number_attribute(tag, "x"), y = number_attribute(tag, "y");
      backings.push_back({x, y, x + number_attribute(tag, "width"), y + number_attribute(tag, "height")});
    } else if (rest.starts_with(kText)) {
      const double x = number_attribute(tag, "x"), y = number_attribute(tag, "y");
      if (!(x >= 0 && x <= 520 && y >= 0 && y <= 340)) continue;
      const std::size_t anchor_at = tag.find("text-anchor=\"");
      // 13 is the length of text-anchor=" with its opening quote; the value runs to the next
      // quote. Without the attribute SVG starts the text at x.
      const std::string_view anchor =
          anchor_at == std::string_view::npos ? "start" : tag.substr(anchor_at + 13, tag.find('"', anchor_at + 13) - anchor_at - 13);
      const double w = dwem::text_width(text_content(svg, open_end), dwem::TextFace::Mono, 15);
      // A text 100 wide with its anchor at x 260 begins at 160 for "end", at 210 for "middle" and
      // at 260 otherwise.
      const double left = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
      // The box as written, one decimal each: a tenth of a pixel of slack.
      const Area box{std::max(left, 0.0) + 0.1, std::max(y - 11.4, 0.0) + 0.1, std::min(left + w, 520.0) - 0.1,
                     std::min(y + 3.6, 340.0) - 0.1};
      // A single backing has to cover the whole box; two that cover it between them do not count.
      const bool backed = std::any_of(backings.begin(), backings.end(), [&](const Area& b) {
        return b.left <= box.left && b.top <= box.top && b.right >= box.right && b.bottom >= box.bottom;
      });
      if (!backed) return false;
    }
  }
  return true;
}

bool texts_inside(const std::string& svg) {
  // Elements are found by the exact start of their tag, so the order of the attributes matters: if
  // the builder wrote x before class, nothing would match and the check would pass without
  // looking.
  struct Kind {
    std::string_view start;
    dwem::TextFace face;
    double size;
  } kinds[] = {{"<text class=\"dwemp-t\" x=\"", dwem::TextFace::Mono, 14},
               {"<text class=\"dwemp-l\" x=\"", dwem::TextFace::SansBold, 15},
               {"<text class=\"dwemp-mt\" x=\"96\" y=\"20\"", dwem::TextFace::Mono, 15}};
  for (const Kind& k : kinds) {
    for (std::size_t at = svg.find(k.start); at != std::string::npos; at = svg.find(k.start, at + 1)) {
      const std::size_t open_end = svg.find('>', at);
      const std::string_view tag = std::string_view(svg).substr(at, open_end - at);
      const double width = dwem::text_width(text_content(svg, open_end), k.face, k.size);
      if (tag.find("text-anchor") == std::string_view::npos) {
        // The start is taken as x 96, which leaves 424 of the canvas's 520 units for the text.
        if (96 + width > 520) return false;
      } else if (tag.find("y=\"298\" text-anchor=\"middle\"") != std::string_view::npos ||
                 tag.find("y=\"326\" text-anchor=\"middle\"") != std::string_view::npos) {
        const std::string_view from = tag.substr(tag.find("x=\"") + 3);
        double x = 0;
        std::from_chars(from.data(), from.data() + from.size(), x);
        // A label centred at x 500 may be at most 40 wide. Anchored texts at other heights are not
        // measured here.
        if (x - width / 2 < 0 || x + width / 2 > 520) return false;
      }
    }
  }
  return true;
}

void check_figures(const std::string& request, const std::string& list_text) {
  const dwem::JsonParseResult list = dwem::parse_json(list_text);
  // An empty list passes, as a request may have nothing to draw; more than four figures do not.
  if (!list.ok() || !list.value().is_array() || list.value().items().size() > 4) fail("not a figure list", request);
  for (const dwem::JsonValue& figure : list.value().items()) {
    const dwem::JsonValue* svg = figure.find("svg");
    if (svg == nullptr || !svg->is_string()) fail("a figure without its document", request);
    // Comes before the two checks below, which search for the ends of tags and would misread a
    // broken document. Here the request is printed as the reason and the document as the text.
    if (!well_formed(svg->as_string())) fail(request.c_str(), svg->as_string());
    if (!texts_inside(svg->as_string())) fail("a text runs off the canvas", request + "\n" + svg->as_string());
    if (!marker_texts_backed(svg->as_string())) fail("a marker text without its backing", request + "\n" + svg->as_string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const dwem::ModelData& model = dwem::physiology_model();
  if (size > 0 && data[0] == '{') {
    // The remembered solve outlives a call, so without this the figures could depend on the input
    // that ran before and a crash might not repeat from its file alone.
    dwem::clear_last_solve();
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_figures(text, dwem::figures_json(model, text, moving_clock));
    return 0;
  }
  // Loaded at the first input that gets this far and kept for the rest of the process.
  static const dwem::ModelData shapes =
      dwem::shapes::load_model(DWEM_SOURCE_DIR "/dwem-engine/tests/data/packs/figure_shapes.json");
  Bytes bytes(data, size);
  const bool shaped = bytes.next() % 2 == 0;
  const dwem::ModelData& used = shaped ? shapes : model;
  const std::string request = shaped ? random_shape_request(shapes, bytes) : random_request(model, bytes);
  // Tests the builders above rather than the engine: a request that is not JSON would be turned
  // away early and exercise nothing.
  const dwem::JsonParseResult parsed = dwem::parse_json(request);
  if (!parsed.ok()) fail("the request is not JSON", request);
  if (bytes.next() % 2 == 0) {
    const dwem::SolveRequest solve = dwem::read_solve_request(parsed.value());
    // The counter runs on over solves, so the work of this one is the difference between its
    // readings before and after.
    const std::uint64_t before = dwem::work_meter().counter;
    const dwem::SolveResult result = dwem::solve_capability(used, solve.key, solve.inputs, solve.target);
    // Files the solve under the same model and request that figures_json gets below, so that the
    // build can meet a matching remembered solve.
    dwem::remember_last_solve(used, parsed.value(), result, dwem::work_meter().counter - before);
  } else {
    dwem::clear_last_solve();
  }
  check_figures(request, dwem::figures_json(used, request, moving_clock));
  // The work meter is shared state: a limit or a tripped mark left behind by the figure build
  // would cut short the solves of later inputs.
  if (dwem::work_meter().limit != UINT64_MAX || dwem::work_meter().tripped) fail("the work limit stayed", request);
  return 0;
}
