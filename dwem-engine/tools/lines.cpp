// The one line reader of every mode: lines of any length, each answered on
// one line, without ever holding more than kMaxLineBytes of a line.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "base/abort.h"
#include "modes.h"
#include "py/value.h"

namespace dwem::tools {

namespace {

static_assert(kMaxLineBytes == kMaxBuiltBytes, "a line holds what the runtime may build");

enum class LineRead { Line, TooLong, OutOfMemory, End, Failed };

// Appends `bytes` to the line, growing it to at most kMaxLineBytes.
void append_within_limit(std::string& line, const char* bytes, std::size_t count) {
  const std::size_t needed = line.size() + count;
  if (needed > line.capacity()) line.reserve(std::min(std::max(needed, 2 * line.capacity()), kMaxLineBytes));
  line.append(bytes, count);
}

// The next line of `in` into `line`, without its newline; the last line may
// lack one. A line past kMaxLineBytes, or one whose bytes cannot be held, is
// read to its end and dropped.
LineRead read_line(std::istream& in, std::string& line) {
  line.clear();
  std::size_t length = 0;
  bool held = true;
  char chunk[1 << 16];
  for (;;) {
    errno = 0;
    in.getline(chunk, sizeof chunk);
    if (in.bad()) return LineRead::Failed;
    const auto extracted = static_cast<std::size_t>(in.gcount());
    // Without end of input or a full chunk, the newline ended the line and counts in gcount.
    const bool at_end = in.eof();
    const bool chunk_full = !at_end && in.fail();
    const std::size_t count = at_end || chunk_full ? extracted : extracted - 1;
    if (at_end && length == 0 && count == 0) return LineRead::End;
    length += count;
    if (held && length <= kMaxLineBytes) {
      try {
        append_within_limit(line, chunk, count);
      } catch (const std::bad_alloc&) {
        held = false;
      }
    } else {
      held = false;
    }
    if (!held && line.capacity() != 0) std::string().swap(line);
    if (!chunk_full) break;
    in.clear();
  }
  if (length > kMaxLineBytes) return LineRead::TooLong;
  return held ? LineRead::Line : LineRead::OutOfMemory;
}

}  // namespace

int answer_lines(std::istream& in, std::ostream& out, std::ostream& err, const LineAnswerer& answer) {
  // A line that held much is let go, so the memory is there for the next line's work.
  constexpr std::size_t kKeptLineBytes = std::size_t{1} << 20;
  std::string line;
  for (;;) {
    const LineRead read = read_line(in, line);
    if (read == LineRead::End) break;
    if (read == LineRead::Failed) {
      const int why = errno;
      out.flush();
      err << "dwem-eval: cannot read the input" << (why != 0 ? std::string(": ") + std::strerror(why) : "") << "\n";
      return 1;
    }
    if (read == LineRead::TooLong) {
      out << kTooLongLine << '\n';
      continue;
    }
    if (read == LineRead::OutOfMemory) {
      out << kOutOfMemoryLine << '\n';
      continue;
    }
    try {
      out << answer(line) << '\n';
    } catch (const std::bad_alloc&) {
      out << kOutOfMemoryLine << '\n';
    } catch (const ComputationAborted& e) {
      out << "error abort: " << e.what() << '\n';
    }
    if (line.capacity() > kKeptLineBytes) std::string().swap(line);
  }
  out.flush();
  return 0;
}

}  // namespace dwem::tools
