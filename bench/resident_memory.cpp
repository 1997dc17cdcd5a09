// Resident memory of the program once a capability page with its figures is
// on the screen: the program is started on a page whose worked example draws
// figures, and its resident set is read after the answer and the figure
// textures have had time to arrive. Needs an X display:
// scripts/bench-resident-memory.sh runs it under Xvfb. Target: under 150 MB,
// both after the first page and after 200 computations on it (Ctrl+Enter
// pressed through xdotool), where the memory must level off.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); negative if absent.
long status_kb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  }
  return -1;
}

struct Memory {
  long rss_kb = -1, peak_kb = -1;
};

// Presses Ctrl+Enter in the program's window `count` times, a computation's
// time apart.
void compute_again(int count) {
  std::FILE* search = popen("xdotool search --name 'QELMOR Human Physiology' 2>/dev/null", "r");
  if (search == nullptr) return;
  char id[64] = {};
  const bool found = std::fgets(id, sizeof id, search) != nullptr;
  pclose(search);
  if (!found) return;
  const std::string press = "xdotool key --window " + std::string(id, std::strcspn(id, "\n")) + " ctrl+Return";
  for (int i = 0; i < count; ++i) {
    if (std::system(press.c_str()) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
}

// Starts `path` with `args`, waits for its first frame and `settle` seconds
// more, computes `computations` times more, and reads its memory.
Memory memory_of(const char* program, std::vector<std::string> args, int settle, int computations = 0) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back("QELMOR_FIRST_FRAME_FD=" + std::to_string(fds[1]));
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::string path = program;
  std::vector<char*> argv{path.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Memory memory;
  const int spawned = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), env.data());
  close(fds[1]);
  if (spawned == 0) {
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    if (poll(&p, 1, 20000) == 1 && read(fds[0], &byte, 1) == 1) {
      // The answer and its figures come from a worker within a second or so;
      // the resident set then settles.
      std::this_thread::sleep_for(std::chrono::seconds(settle));
      if (computations > 0) {
        compute_again(computations);
        std::this_thread::sleep_for(std::chrono::seconds(settle));
      }
      memory.rss_kb = status_kb(pid, "VmRSS");
      memory.peak_kb = status_kb(pid, "VmHWM");
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return memory;
}

void BM_ResidentAfterPageWithFigures(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (scripts/bench-resident-memory.sh)");
    return;
  }
  Memory memory, bare;
  for (auto _ : state) {
    memory = memory_of(QELMOR_PROGRAM, {"--open", "human_physiology/hp_aa_gradient"}, 4);
    bare = memory_of(BARE_PEER, {}, 1);
    if (memory.rss_kb < 0 || bare.rss_kb < 0) {
      state.SkipWithError("the window showed no frame");
      return;
    }
    state.SetIterationTime(4.0);
  }
  state.counters["rss_MB"] = static_cast<double>(memory.rss_kb) / 1024.0;
  state.counters["peak_MB"] = static_cast<double>(memory.peak_kb) / 1024.0;
  state.counters["bare_window_MB"] = static_cast<double>(bare.rss_kb) / 1024.0;
  // Under Xvfb the OpenGL driver renders in software and its own memory (and
  // its copies of the textures) counts in the resident set: the bare Dear
  // ImGui window started the same way shows how much.
  std::printf("resident memory after a page with figures: %.1f MB (peak %.1f MB; target 150 MB); "
              "a bare Dear ImGui window: %.1f MB\n",
              static_cast<double>(memory.rss_kb) / 1024.0, static_cast<double>(memory.peak_kb) / 1024.0,
              static_cast<double>(bare.rss_kb) / 1024.0);
}
BENCHMARK(BM_ResidentAfterPageWithFigures)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void BM_ResidentAfter200Computations(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (scripts/bench-resident-memory.sh)");
    return;
  }
  Memory memory;
  for (auto _ : state) {
    memory = memory_of(QELMOR_PROGRAM, {"--open", "human_physiology/hp_aa_gradient"}, 3, 200);
    if (memory.rss_kb < 0) {
      state.SkipWithError("the window showed no frame");
      return;
    }
    state.SetIterationTime(36.0);
  }
  state.counters["rss_MB"] = static_cast<double>(memory.rss_kb) / 1024.0;
  std::printf("resident memory after 200 computations: %.1f MB (target 150 MB)\n",
              static_cast<double>(memory.rss_kb) / 1024.0);
}
BENCHMARK(BM_ResidentAfter200Computations)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
