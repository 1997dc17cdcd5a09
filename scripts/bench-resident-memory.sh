#!/usr/bin/env bash
# Runs the resident-memory benchmark (the program with a page and its figures
# shown) under a virtual X server. Build first: cmake --build build
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/bench-resident_memory "$@"
