#!/usr/bin/env bash
# Installs the dependencies, builds the program (Release) and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target qelmor-human-physiology dwem-eval
echo "run.sh: built build/bin/qelmor-human-physiology and build/bin/dwem-eval"
exec build/bin/qelmor-human-physiology "$@"
