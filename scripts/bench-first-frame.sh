#!/usr/bin/env bash
# Runs the first-frame benchmark (the program beside a bare Dear ImGui window)
# under a virtual X server. Build first: cmake --build build
set -euo pipefail
cd "$(dirname "$0")/.."
exec xvfb-run -a -s "-screen 0 1600x1000x24" build/bin/bench-first_frame "$@"
