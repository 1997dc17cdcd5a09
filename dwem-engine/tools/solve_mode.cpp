// `dwem-eval solve [--pack FILE]`: one request JSON {"key", "inputs", "target"}
// per line, answered per line with its compact "answer" object, so that a
// script can drive the solve entry on a model data pack. Without --pack the
// registered default model answers (default_model); a pack given by file has
// no dispatcher for its native procedures and answers as a model without one
// does.
#include <fstream>
#include <sstream>
#include <string>

#include "engine/answer.h"
#include "modes.h"
#include "pack/pack.h"

namespace dwem::tools {

namespace {

int answer_requests(const ModelData& model, std::istream& in, std::ostream& out) {
  for (std::string line; std::getline(in, line);) out << answer_request_text(model, line) << '\n';
  return 0;
}

}  // namespace

int run_solve_mode(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    const ModelData* model = default_model(err);
    return model != nullptr ? answer_requests(*model, in, out) : 1;
  }
  if (args.size() != 2 || args[0] != "--pack") {
    err << "usage: dwem-eval solve [--pack FILE] < requests\n";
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
  return answer_requests(model.value(), in, out);
}

}  // namespace dwem::tools
