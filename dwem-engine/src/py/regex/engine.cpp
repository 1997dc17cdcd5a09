// PCRE2 glue shared by the translation, the counting and the operations.
#include "py/regex/engine.h"

namespace dwem {

PyError re_error(std::string_view what) { return PyError::other("re.error: " + std::string(what)); }

std::string engine_message(int code) {
  PCRE2_UCHAR buffer[256];
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  // PCRE2 returns a negative count for a code it does not know or a message that overflows the
  // buffer, so the number stands in.
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

Code compile_code(std::string_view text, std::uint32_t extra, int& error, std::size_t* offset) {
  PCRE2_SIZE at = 0;
  // The explicit length lets the pattern hold zero bytes.
  Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), kCompileOptions | extra, &error, &at,
                          nullptr));
  if (offset != nullptr) *offset = at;
  return code;
}

Result<Form> compile_pattern_form(std::string_view text, std::uint32_t extra) {
  int error = 0;
  Code code = compile_code(text, extra, error);
  // Test the pointer, not the error: PCRE2 sets a nonzero code on success too.
  if (!code) return re_error(engine_message(error));
  // The prefix stays 0 here, whatever the text begins with.
  return Form{std::move(code)};
}

}  // namespace dwem
