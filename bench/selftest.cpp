// The whole `--selftest` run of the real program, process start to exit:
// every worked example with its figures, the question check and the formula
// check, pinned to two processors as CI runs it (the program then starts two
// worker threads). Target: under 1.0 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include "common/two_processors.h"

extern char** environ;

namespace {

void BM_SelftestRun(benchmark::State& state) {
  for (auto _ : state) {
    char* argv[] = {const_cast<char*>(QELMOR_PROGRAM), const_cast<char*>("--selftest"), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int status = -1;
    const bool ran = posix_spawn(&pid, QELMOR_PROGRAM, &quiet, nullptr, argv, environ) == 0 &&
                     waitpid(pid, &status, 0) == pid;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&quiet);
    if (!ran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the self-test did not pass");
      return;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_SelftestRun)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
  pin_to_two_processors();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
