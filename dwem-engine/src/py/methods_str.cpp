// The twelve methods of str. Positions, widths and lengths count code points;
// case mapping and white space come from ICU (root locale, full mappings).
#include <unicode/uchar.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/case_map.h"
#include "base/text_search.h"
#include "base/utf8.h"
#include "py/methods.h"

namespace dwem {
namespace {

using Args = std::span<const PyValue>;

// Byte offset of code point `count` (or the end of the text).
std::size_t byte_offset(std::string_view text, std::int64_t count) {
  std::size_t pos = 0;
  for (; count > 0 && pos < text.size(); --count) pos += utf8_width(text, pos);
  return pos;
}

// The code points of strip's argument, each looked up in constant time: a
// bitmap of the Basic Multilingual Plane as far as the highest one there,
// and those above it sorted.
class CodePointSet {
 public:
  explicit CodePointSet(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); i += utf8_width(text, i)) {
      const char32_t c = utf8_decode(text, i);
      if (c > 0xFFFF) {
        above_.push_back(c);
        continue;
      }
      if (c / 64 >= bits_.size()) bits_.resize(c / 64 + 1);
      bits_[c / 64] |= std::uint64_t{1} << (c % 64);
    }
    std::sort(above_.begin(), above_.end());
    above_.erase(std::unique(above_.begin(), above_.end()), above_.end());
  }

  bool contains(char32_t c) const {
    if (c > 0xFFFF) return std::binary_search(above_.begin(), above_.end(), c);
    return c / 64 < bits_.size() && (bits_[c / 64] >> (c % 64) & 1) != 0;
  }

 private:
  std::vector<std::uint64_t> bits_;
  std::vector<char32_t> above_;
};

// The padding methods build texts as wide as asked, within the size bound.
PyResult padded(std::string_view left, std::int64_t copies, std::string_view fill, std::string_view right) {
  const std::size_t kept = left.size() + right.size();
  if (static_cast<std::uint64_t>(copies) > (kMaxBuiltBytes - std::min(kept, kMaxBuiltBytes)) / fill.size())
    return too_large();
  std::string out;
  try {
    out.reserve(kept + static_cast<std::size_t>(copies) * fill.size());
  } catch (const std::bad_alloc&) {
    return too_large();
  }
  out += left;
  if (fill.size() == 1) {
    out.append(static_cast<std::size_t>(copies), fill[0]);
  } else {
    for (std::int64_t i = 0; i < copies; ++i) out += fill;
  }
  out += right;
  return py_str_new(out);
}

// A case-mapped text grows threefold at most: it is mapped piece by piece,
// and refused as soon as it passes the size bound.
PyResult case_mapped(std::string_view text, CaseMapping to) {
  std::string out;
  if (!append_case_mapped(out, text, to, kMaxBuiltBytes)) return too_large();
  return py_str_new(out);
}

PyResult upper(std::string_view text, Args) { return case_mapped(text, CaseMapping::Upper); }

PyResult lower(std::string_view text, Args) { return case_mapped(text, CaseMapping::Lower); }

// Words are cut at U+0020 only. The first code point of a word takes its
// full uppercase mapping; the rest of the word is lowered as one text, so
// Final_Sigma sees only that rest.
PyResult title(std::string_view text, Args) {
  std::string out;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find(' ', start), text.size());
    if (start < end) {
      std::size_t first = utf8_width(text, start);
      if (!append_case_mapped(out, text.substr(start, first), CaseMapping::Upper, kMaxBuiltBytes) ||
          !append_case_mapped(out, text.substr(start + first, end - start - first), CaseMapping::Lower,
                              kMaxBuiltBytes))
        return too_large();
    }
    if (end < text.size()) {
      if (!text_fits(out.size() + 1)) return too_large();
      out += ' ';
    }
    start = end + 1;
  }
  return py_str_new(out);
}

// Whether `at` starts one of the code points that utf8_width steps through
// from `from` (which starts one): no byte of the three before it starts one
// that reaches past it. Always so in well-formed UTF-8.
bool starts_code_point(std::string_view s, std::size_t from, std::size_t at) {
  for (std::size_t back = 1; back <= 3 && back <= at - from; ++back) {
    if (utf8_width(s, at - back) > back) return false;
  }
  return true;
}

// s without the code points at either end for which removed(pos) holds, the
// code points being those that utf8_width steps through from the start. Each
// end is read only as far as it is removed, the back stepping back over
// continuation bytes; where a malformed sequence leaves that step unsure,
// the rest is read forwards, so that a malformed text keeps its answer.
template <class Removed>
std::string_view strip_ends(std::string_view s, Removed removed) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && removed(begin)) begin += utf8_width(s, begin);
  while (begin < end) {
    std::size_t last = end - 1;
    while (last > begin && (static_cast<unsigned char>(s[last]) & 0xC0) == 0x80) --last;
    if (!starts_code_point(s, begin, last) || last + utf8_width(s, last) != end) {
      std::size_t kept = begin;
      for (std::size_t i = begin; i < end; i += utf8_width(s, i)) {
        if (!removed(i)) kept = i + utf8_width(s, i);
      }
      end = kept;
      break;
    }
    if (!removed(last)) break;
    end = last;
  }
  return s.substr(begin, end - begin);
}

PyResult strip(std::string_view text, Args args) {
  if (args.empty()) {
    return py_str_new(strip_ends(text, [text](std::size_t pos) { return is_white_space_at(text, pos); }));
  }
  DWEM_ASSIGN(std::string_view given, method_text_arg(args, 0));
  const CodePointSet chars(given);
  return py_str_new(
      strip_ends(text, [text, &chars](std::size_t pos) { return chars.contains(utf8_decode(text, pos)); }));
}

// Calls visit(piece) for each piece of the text cut at white space runs (no
// sep) or at the occurrences of a non-empty sep.
template <class Visit>
void each_piece(std::string_view text, std::optional<std::string_view> sep, Visit visit) {
  if (!sep) {
    std::optional<std::size_t> run;  // start of the current run of non-blanks
    for (std::size_t i = 0; i < text.size(); i += utf8_width(text, i)) {
      if (!is_white_space_at(text, i)) {
        if (!run) run = i;
      } else if (run) {
        visit(text.substr(*run, i - *run));
        run.reset();
      }
    }
    if (run) visit(text.substr(*run));
    return;
  }
  const TextSearch search(*sep);
  std::size_t start = 0;
  for (std::size_t hit; (hit = search.find(text, start)) != std::string_view::npos; start = hit + sep->size())
    visit(text.substr(start, hit - start));
  visit(text.substr(start));
}

// The pieces as a list of new strs. A text long enough for them to pass the
// size bound is measured first, so that they are refused before any is made.
PyResult split_pieces(std::string_view text, std::optional<std::string_view> sep) {
  if ((text.size() + 1) * new_str_item_bytes(0) + text.size() > kMaxBuiltBytes) {
    std::size_t bytes = 0;
    each_piece(text, sep, [&](std::string_view piece) { bytes += new_str_item_bytes(piece.size()); });
    if (!text_fits(bytes)) return too_large();
  }
  std::vector<PyValue> pieces;
  each_piece(text, sep, [&](std::string_view piece) { pieces.push_back(py_str_new(piece)); });
  return py_list_new(std::move(pieces));
}

PyResult split(std::string_view text, Args args) {
  if (args.empty()) return split_pieces(text, std::nullopt);
  DWEM_ASSIGN(std::string_view sep, method_text_arg(args, 0));
  if (sep.empty()) {
    // An empty sep occurs at every code-point boundary, both ends included.
    if ((utf8_length(text) + 1) * new_str_item_bytes(0) + new_str_item_bytes(text.size()) > kMaxBuiltBytes)
      return too_large();
    std::vector<PyValue> chars;
    chars.push_back(py_str_new(""));
    for (std::size_t i = 0; i < text.size(); i += utf8_width(text, i))
      chars.push_back(py_str_new(text.substr(i, utf8_width(text, i))));
    chars.push_back(py_str_new(""));
    return py_list_new(std::move(chars));
  }
  return split_pieces(text, sep);
}

// The search of find, index and count: sub and the window from code point s
// to the end of the text (absent when s is past the end). Every search of
// sub, split's and `in`'s too, is linear whatever sub holds (TextSearch).
struct Search {
  std::string_view sub;
  std::int64_t start = 0;
  std::optional<std::string_view> window;
};

Result<Search> read_search(std::string_view text, Args args) {
  Search search;
  DWEM_ASSIGN(search.sub, method_text_arg(args, 0));
  if (args.size() < 2 || args[1].is_none()) {
    search.window = text;
    return search;
  }
  DWEM_ASSIGN(std::int64_t e, py_to_i64(args[1]));
  auto n = static_cast<std::int64_t>(utf8_length(text));
  search.start = e < 0 ? std::max(n + e, std::int64_t{0}) : std::min(e, n + 1);
  if (search.start <= n) search.window = text.substr(byte_offset(text, search.start));
  return search;
}

// The code-point position of the first occurrence, or -1.
Result<std::int64_t> find_position(std::string_view text, Args args) {
  DWEM_ASSIGN(Search search, read_search(text, args));
  if (!search.window) return std::int64_t{-1};
  std::size_t hit = find_text(*search.window, search.sub);
  if (hit == std::string_view::npos) return std::int64_t{-1};
  return search.start + static_cast<std::int64_t>(utf8_length(search.window->substr(0, hit)));
}

PyResult find(std::string_view text, Args args) {
  DWEM_ASSIGN(std::int64_t position, find_position(text, args));
  return py_int_new(position);
}

PyResult index(std::string_view text, Args args) {
  DWEM_ASSIGN(std::int64_t position, find_position(text, args));
  if (position < 0) return PyError::value("substring not found");
  return py_int_new(position);
}

PyResult count(std::string_view text, Args args) {
  DWEM_ASSIGN(Search search, read_search(text, args));
  if (!search.window) return py_int_new(0);
  std::string_view window = *search.window;
  if (search.sub.empty()) return py_int_new(static_cast<std::int64_t>(utf8_length(window)) + 1);
  const TextSearch sub(search.sub);
  std::int64_t found = 0;
  for (std::size_t at = sub.find(window); at != std::string_view::npos; at = sub.find(window, at + sub.size()))
    ++found;
  return py_int_new(found);
}

PyResult zfill(std::string_view text, Args args) {
  if (args.empty()) return PyError::type("zfill");
  DWEM_ASSIGN(std::int64_t width, py_to_i64(args[0]));
  auto n = static_cast<std::int64_t>(utf8_length(text));
  if (width <= n) return py_str_new(text);
  std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-');
  return padded(text.substr(0, sign), width - n, "0", text.substr(sign));
}

template <bool kLeft>
PyResult justify(std::string_view text, Args args) {
  if (args.empty()) return PyError::type("width");
  DWEM_ASSIGN(std::int64_t width, py_to_i64(args[0]));
  std::string_view fill = " ";
  if (args.size() >= 2) {
    DWEM_ASSIGN(std::string_view given, method_text_arg(args, 1));
    if (!given.empty()) fill = given.substr(0, utf8_width(given, 0));
  }
  auto n = static_cast<std::int64_t>(utf8_length(text));
  if (width <= n) return py_str_new(text);
  return kLeft ? padded(text, width - n, fill, "") : padded("", width - n, fill, text);
}

// join over the code points of a str, read in place: a long text is never
// turned into one str value per code point.
PyResult join_code_points(std::string_view text, std::string_view s) {
  const std::size_t n = utf8_length(s);
  std::size_t size = 0;
  if (n > 0 && __builtin_mul_overflow(text.size(), n - 1, &size)) return too_large();
  if (!text_fits(size + s.size())) return too_large();
  std::string out;
  out.reserve(size + s.size());
  for (std::size_t i = 0; i < s.size(); i += utf8_width(s, i)) {
    if (i > 0) out += text;
    out += s.substr(i, utf8_width(s, i));
  }
  return py_str_new(out);
}

PyResult join(std::string_view text, Args args) {
  if (args.empty()) return PyError::type("join");
  if (args[0].is(Kind::Str)) return join_code_points(text, args[0].as_str());
  DWEM_ASSIGN(std::vector<PyValue> items, py_iter_list(args[0]));
  for (const PyValue& item : items)
    if (!item.is(Kind::Str)) return PyError::type("a str is required");
  // The size is known before anything is built: every item once, the text between each two.
  std::size_t size = 0;
  if (!items.empty() && __builtin_mul_overflow(text.size(), items.size() - 1, &size)) return too_large();
  for (const PyValue& item : items) size += item.as_str().size();
  if (!text_fits(size)) return too_large();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += text;
    out += items[i].as_str();
  }
  return py_str_new(out);
}

struct StrMethod {
  std::string_view name;
  PyResult (*run)(std::string_view text, Args args);
};

constexpr StrMethod kStrMethods[] = {
    {"upper", upper}, {"lower", lower}, {"title", title}, {"strip", strip},
    {"split", split}, {"find", find},   {"index", index}, {"count", count},
    {"zfill", zfill}, {"ljust", justify<true>}, {"rjust", justify<false>}, {"join", join},
};

}  // namespace

PyResult str_method(const PyValue& receiver, std::string_view name, std::span<const PyValue> args) {
  for (const StrMethod& method : kStrMethods)
    if (method.name == name) return method.run(receiver.as_str(), args);
  return method_refusal("str.", name);
}

}  // namespace dwem
