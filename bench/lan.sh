#!/usr/bin/env bash
# Load test of the LAN server on loopback (see bench/lan_load.cpp): builds it with the host, runs it.
#   bench/lan.sh [seconds=60] [records=50000]
# TALVEK_BUILD_DIR names the host's build folder (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${TALVEK_BUILD_DIR:-build}"
if [ ! -f "$build/CMakeCache.txt" ]; then cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; fi
cmake --build "$build" --target lan_bench -- --no-print-directory >/dev/null
exec "$build/lan_bench" "$@"
