#!/usr/bin/env bash
# The source lines that a fuzz target's seeds reach, by clang's source-based
# coverage: builds the target in build-cov (libFuzzer and the sanitizers as
# in build-fuzz, plus coverage), runs it once over each seed, and reports the
# files given, function by function.
#   scripts/fuzz-coverage.sh regex_engines fuzz/seeds/regex_engines \
#     dwem-engine/src/py/regex/linear.cpp dwem-engine/src/py/regex/regex.cpp
# JOBS sets the build's parallel jobs (3); BUILD_DIR the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 3 ] || { echo "usage: $0 TARGET SEED_DIR SOURCE..." >&2; exit 2; }
target=$1 seeds=$2
shift 2
dir=${BUILD_DIR:-build-cov}
coverage="-fprofile-instr-generate -fcoverage-mapping"

cmake -S . -B "$dir" -G Ninja -DDWEM_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_FLAGS="$coverage" -DCMAKE_EXE_LINKER_FLAGS="$coverage" >/dev/null
cmake --build "$dir" -j "${JOBS:-3}" --target "fuzz-$target" >/dev/null

profiles=$(mktemp -d)
trap 'rm -rf "$profiles"' EXIT
# -runs=0 runs each seed once and mutates nothing.
LLVM_PROFILE_FILE="$profiles/%p.profraw" "$dir/bin/fuzz-$target" -runs=0 "$seeds" >"$profiles/log" 2>&1 ||
  { tail -20 "$profiles/log" >&2; exit 1; }
llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
llvm-cov report -show-functions "$dir/bin/fuzz-$target" -instr-profile="$profiles/merged.profdata" "$@"
