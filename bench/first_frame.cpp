// Process start to the first drawn frame of the program's window, beside a bare
// Dear ImGui window program started the same way in the same run, both pinned
// to two processors as CI runs them. Needs an X display:
// scripts/bench-first-frame.sh runs it under Xvfb. Target: a ratio within 1.2.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/two_processors.h"

extern char** environ;

namespace {

struct Totals {
  double seconds = 0;
  int runs = 0;
};
Totals program_totals, peer_totals;

// Starts the program with the write end of a pipe named in its environment
// and returns the seconds until it writes there; negative on failure.
double time_to_first_frame(const char* path, const std::vector<std::string>& args) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
  env_text.push_back("QELMOR_FIRST_FRAME_FD=" + std::to_string(fds[1]));
  std::vector<char*> env, argv{const_cast<char*>(path)};
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> arg_text = args;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path, nullptr, nullptr, argv.data(), env.data());
  close(fds[1]);
  double seconds = -1;
  if (spawned == 0) {
    pollfd p{fds[0], POLLIN, 0};
    char byte = 0;
    if (poll(&p, 1, 20000) == 1 && read(fds[0], &byte, 1) == 1) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (seconds < 0) {
      std::fprintf(stderr, "%s showed no frame: %s %d\n", path, WIFSIGNALED(status) ? "signal" : "exit status",
                   WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    }
  }
  close(fds[0]);
  return seconds;
}

// Each iteration starts the program and the peer one after the other, so that
// a change in the machine's load weighs on both sides of the ratio alike.
void run(benchmark::State& state, bool program_timed) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display (scripts/bench-first-frame.sh)");
    return;
  }
  for (auto _ : state) {
    const double program = time_to_first_frame(QELMOR_PROGRAM, {});
    const double peer = time_to_first_frame(BARE_PEER, {});
    if (program < 0 || peer < 0) {
      state.SkipWithError("a window showed no frame");
      return;
    }
    state.SetIterationTime(program_timed ? program : peer);
    program_totals.seconds += program;
    ++program_totals.runs;
    peer_totals.seconds += peer;
    ++peer_totals.runs;
  }
}

void BM_ProgramFirstFrame(benchmark::State& state) { run(state, true); }
void BM_BareImGuiFirstFrame(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ProgramFirstFrame)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareImGuiFirstFrame)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  pin_to_two_processors();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (program_totals.runs > 0 && peer_totals.runs > 0) {
    const double program = program_totals.seconds / program_totals.runs;
    const double peer = peer_totals.seconds / peer_totals.runs;
    std::printf("first frame: program %.1f ms, bare Dear ImGui window %.1f ms, ratio %.2f (target 1.2)\n",
                program * 1e3, peer * 1e3, program / peer);
  }
  return 0;
}
