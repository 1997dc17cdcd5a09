// The modes that answer one line at a time from a model, so that a script can
// drive the engine's entries as the desktop does:
//   `dwem-eval solve [--pack FILE]`: a request JSON {"key", "inputs", "target"}
//     per line, answered with its compact "answer" object;
//   `dwem-eval figures [--pack FILE] [--still-clock]`: a request per line,
//     answered with its figure list JSON (figures_mode.cpp);
//   `dwem-eval ask [--pack FILE]`: a question per line, answered with its
//     compact AskAnswer JSON.
// Without --pack the registered default model answers (default_model); a pack
// given by file has no dispatcher for its native procedures and answers as a
// model without one does.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "ask/ask.h"
#include "engine/answer.h"
#include "modes.h"
#include "pack/pack.h"

namespace dwem::tools {

namespace {

using LineAnswer = std::string (*)(const ModelData& model, std::string_view line);

// The engine's entries answer a computation that runs out of memory
// themselves; what runs out around them (reading the request, writing the
// answer) is answered by answer_lines.
int answer_model_lines(const ModelData& model, LineAnswer answer, std::istream& in, std::ostream& out,
                       std::ostream& err) {
  return answer_lines(in, out, err, [&](std::string_view line) { return answer(model, line); });
}

int run_model_mode(std::string_view usage, const std::vector<std::string>& args, LineAnswer answer,
                   std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    const ModelData* model = default_model(err);
    return model != nullptr ? answer_model_lines(*model, answer, in, out, err) : 1;
  }
  if (args.size() != 2 || args[0] != "--pack") {
    err << "usage: " << usage << "\n";
    return 2;
  }
  std::ifstream file(args[1], std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file) {
    err << "dwem-eval: cannot read " << args[1] << "\n";
    return 1;
  }
  Result<ModelData> model = load_pack(text.str());
  if (!model.ok()) {
    err << "dwem-eval: " << args[1] << ": " << model.error().message() << "\n";
    return 1;
  }
  return answer_model_lines(model.value(), answer, in, out, err);
}

std::string ask_line(const ModelData& model, std::string_view question) {
  return write_json(ask_question(model, question));
}

std::string figures_line_on_steady_clock(const ModelData& model, std::string_view line) {
  return figures_line(model, line, {});
}

std::string figures_line_on_still_clock(const ModelData& model, std::string_view line) {
  return figures_line(model, line, [] { return std::uint64_t{0}; });
}

}  // namespace

int run_solve_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  return run_model_mode("dwem-eval solve [--pack FILE] < requests", args, answer_request_text, in, out, err);
}

int run_figures_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  std::vector<std::string> rest = args;
  const bool still = std::erase(rest, "--still-clock") > 0;
  return run_model_mode("dwem-eval figures [--pack FILE] [--still-clock] < requests", rest,
                        still ? figures_line_on_still_clock : figures_line_on_steady_clock, in, out, err);
}

int run_ask_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  return run_model_mode("dwem-eval ask [--pack FILE] < questions", args, ask_line, in, out, err);
}

}  // namespace dwem::tools
