// The strict RFC 8259 reader. Any bytes may arrive here (questions come from
// outside), so it validates UTF-8, bounds nesting, and reports every failure as
// a message instead of throwing.
//
// Positions in messages: "line L column C", both counted from 1. Lines end at
// LF only (CRLF counts once; a lone CR is plain whitespace). Columns count
// characters (UTF-8 code points), not bytes. The position is that of the first
// character that cannot be accepted, or one past the last character when the
// input ends too early (so empty input is at line 1 column 1).
#include <new>
#include <string>

#include "json/json.h"
#include "base/ascii.h"
#include "base/utf8.h"
#include "json/scan.h"

namespace dwem {

class JsonReader {
 public:
  explicit JsonReader(std::string_view text)
      : p_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()) {}

  JsonParseResult run() {
    skip_blanks();
    JsonValue v;
    if (!read_value(v, 0)) return JsonParseResult::failure(std::move(error_));
    skip_blanks();
    if (i_ != n_) return JsonParseResult::failure("trailing characters");
    return JsonParseResult::success(std::move(v));
  }

 private:
  // Each read_* returns false after recording the first error; callers just
  // pass the false up, so the first error is the one reported.
  bool fail(const char* what, std::size_t at) {
    std::size_t line = 1, col = 1;
    for (std::size_t k = 0; k < at; ++k) {
      if (p_[k] == '\n') {
        ++line;
        col = 1;
      } else if ((p_[k] & 0xC0) != 0x80) {  // bytes before `at` are valid UTF-8
        ++col;
      }
    }
    error_ = std::string(what) + " at line " + std::to_string(line) + " column " + std::to_string(col);
    return false;
  }
  bool fail(const char* what) { return fail(what, i_); }
  bool fail_limit() {
    error_ = "recursion limit exceeded";
    return false;
  }

  void skip_blanks() {
    while (i_ < n_ && (p_[i_] == ' ' || p_[i_] == '\t' || p_[i_] == '\n' || p_[i_] == '\r')) ++i_;
  }

  bool read_value(JsonValue& out, int depth) {
    if (i_ == n_) return fail("unexpected end of input");
    switch (p_[i_]) {
      case '{': return read_object(out, depth + 1);
      case '[': return read_array(out, depth + 1);
      case '"': return read_string(out.v_.emplace<std::string>());
      case 't': return read_literal("true", JsonValue::boolean(true), out);
      case 'f': return read_literal("false", JsonValue::boolean(false), out);
      case 'n': return read_literal("null", JsonValue(), out);
      default:
        if (p_[i_] == '-' || is_ascii_digit(p_[i_])) return read_number(out);
        return fail("expected value");
    }
  }

  bool read_literal(std::string_view word, JsonValue v, JsonValue& out) {
    for (char c : word) {
      if (i_ == n_) return fail("unexpected end of input");
      if (p_[i_] != static_cast<unsigned char>(c)) return fail("invalid literal");
      ++i_;
    }
    out = std::move(v);
    return true;
  }


  bool expect_digit() {
    if (i_ == n_) return fail("unexpected end of input");
    if (!is_ascii_digit(p_[i_])) return fail("invalid number");
    return true;
  }
  void skip_digits() {
    while (i_ < n_ && is_ascii_digit(p_[i_])) ++i_;
  }

  // number = [ "-" ] int [ "." 1*DIGIT ] [ ("e"/"E") [ "+"/"-" ] 1*DIGIT ],
  // int = "0" / 1-9 *DIGIT. The text is kept verbatim.
  bool read_number(JsonValue& out) {
    const std::size_t start = i_;
    if (p_[i_] == '-') ++i_;
    if (!expect_digit()) return false;
    if (p_[i_] == '0') {
      ++i_;
      if (i_ < n_ && is_ascii_digit(p_[i_])) return fail("invalid number");  // leading zero
    } else {
      skip_digits();
    }
    if (i_ < n_ && p_[i_] == '.') {
      ++i_;
      if (!expect_digit()) return false;
      skip_digits();
    }
    if (i_ < n_ && (p_[i_] == 'e' || p_[i_] == 'E')) {
      ++i_;
      if (i_ < n_ && (p_[i_] == '+' || p_[i_] == '-')) ++i_;
      if (!expect_digit()) return false;
      skip_digits();
    }
    out.v_.emplace<JsonValue::Number>(
        JsonValue::Number{std::string(reinterpret_cast<const char*>(p_ + start), i_ - start), JsonValue::Number::kUnread});
    return true;
  }

  static int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads the 4 hex digits after "\u"; i_ is at the first of them.
  bool read_hex4(unsigned& cp) {
    cp = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ == n_) return fail("unexpected end of input");
      const int h = hex_value(p_[i_]);
      if (h < 0) return fail("invalid \\u escape");
      cp = cp * 16 + static_cast<unsigned>(h);
      ++i_;
    }
    return true;
  }

  static void append_utf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // A surrogate escape must be a high one immediately followed by a low one:
  // a lone half has no character to stand for, and passing it on would make
  // invalid UTF-8. Such escapes are refused, reported at the lone half.
  bool read_escape(std::string& s) {
    const std::size_t backslash = i_++;
    if (i_ == n_) return fail("unexpected end of input");
    const unsigned char c = p_[i_++];
    switch (c) {
      case '"': s += '"'; return true;
      case '\\': s += '\\'; return true;
      case '/': s += '/'; return true;
      case 'b': s += '\b'; return true;
      case 'f': s += '\f'; return true;
      case 'n': s += '\n'; return true;
      case 'r': s += '\r'; return true;
      case 't': s += '\t'; return true;
      case 'u': break;
      default: --i_; return fail("invalid escape");
    }
    unsigned cp;
    if (!read_hex4(cp)) return false;
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone surrogate in \\u escape", backslash);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (n_ - i_ < 2 || p_[i_] != '\\' || p_[i_ + 1] != 'u') return fail("lone surrogate in \\u escape", backslash);
      i_ += 2;
      unsigned low;
      if (!read_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate in \\u escape", backslash);
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(s, cp);
    return true;
  }

  // i_ is at the opening quote. Runs of plain characters and valid UTF-8 are
  // appended in one go, so the cost per character is a scan, not an append.
  bool read_string(std::string& s) {
    ++i_;
    std::size_t run = i_;
    for (;;) {
      i_ += json_plain_prefix(p_ + i_, n_ - i_);
      if (i_ == n_) return fail("unterminated string");
      const unsigned char c = p_[i_];
      if (c >= 0x80) {
        const std::size_t len = utf8_sequence_length(p_ + i_, n_ - i_);
        if (len == 0) return fail("invalid UTF-8");
        i_ += len;
        continue;
      }
      s.append(reinterpret_cast<const char*>(p_ + run), i_ - run);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return fail("control character in string");
      if (!read_escape(s)) return false;
      run = i_;
    }
  }

  bool read_array(JsonValue& out, int depth) {
    if (depth > kJsonMaxDepth) return fail_limit();
    ++i_;  // '['
    JsonValue::Array& items = out.v_.emplace<JsonValue::Array>();
    skip_blanks();
    if (i_ < n_ && p_[i_] == ']') {
      ++i_;
      return true;
    }
    for (;;) {
      skip_blanks();
      JsonValue::grown(items).emplace_back();
      if (!read_value(items.back(), depth)) return false;
      skip_blanks();
      if (i_ == n_) return fail("unexpected end of input");
      const unsigned char c = p_[i_++];
      if (c == ']') break;
      if (c != ',') {
        --i_;
        return fail("expected ',' or ']'");
      }
    }
    return true;
  }

  bool read_object(JsonValue& out, int depth) {
    if (depth > kJsonMaxDepth) return fail_limit();
    ++i_;  // '{'
    JsonValue::Object& members = out.v_.emplace<JsonValue::Object>();
    skip_blanks();
    if (i_ < n_ && p_[i_] == '}') {
      ++i_;
      return true;
    }
    for (;;) {
      skip_blanks();
      if (i_ == n_) return fail("unexpected end of input");
      if (p_[i_] != '"') return fail("expected object key");
      JsonValue::grown(members).emplace_back();
      if (!read_string(members.back().first)) return false;
      skip_blanks();
      if (i_ == n_) return fail("unexpected end of input");
      if (p_[i_] != ':') return fail("expected ':'");
      ++i_;
      skip_blanks();
      if (!read_value(members.back().second, depth)) return false;
      skip_blanks();
      if (i_ == n_) return fail("unexpected end of input");
      const unsigned char c = p_[i_++];
      if (c == '}') break;
      if (c != ',') {
        --i_;
        return fail("expected ',' or '}'");
      }
    }
    return true;
  }

  const unsigned char* p_;
  std::size_t n_;
  std::size_t i_ = 0;
  std::string error_;
};

JsonParseResult parse_json(std::string_view text) {
  // Memory is the one thing the reader cannot check up front; running out is
  // still reported as a failure, not thrown. The message fits in place.
  try {
    return JsonReader(text).run();
  } catch (const std::bad_alloc&) {
    return JsonParseResult::failure("out of memory");
  }
}

}  // namespace dwem
