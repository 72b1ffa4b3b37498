#!/usr/bin/env bash
# The demo command: installs what is missing, builds the plug-in and the
# quorvel companion, and renders the built-in piece to demo.wav in the project
# root. Safe to run again; extra arguments go to `quorvel demo` (for example
# --reverb freeverb, or --play to also hear it through the plug-in's output).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs" --target spuQuorvel quorvel
"$root/build/quorvel" demo -o "$root/demo.wav" "$@"
