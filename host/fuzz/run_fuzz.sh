#!/usr/bin/env bash
# Builds the LAN request fuzzer with Debian's clang (libFuzzer, AddressSanitizer, UBSan) into
# build/fuzz and runs it for SECONDS (default 20). Exit status 0 when no input crashed it.
#   host/fuzz/run_fuzz.sh 1800 -jobs=1      # a long run
set -euo pipefail
TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
SECONDS_TO_RUN=${1:-20}
shift || true
OUT="$TOP/build/fuzz"
BINARY="$OUT/lan_request_fuzz"
mkdir -p "$OUT/corpus"

SOURCES=(host/fuzz/lan_request_fuzz.cpp host/assets/embedded_assets.cpp host/commands/name_cleaning.cpp
  host/platform/user_folders.cpp host/platform/private_folders.cpp)
for unit in change_log gzip_body http_request http_response interface_files lan_env lan_handlers lan_operations \
  lan_routes lan_tables login_proof login_throttle module_tables published_tables record_positions record_shape sessions \
  snapshot_cache state_file state_file_writer text; do
  SOURCES+=("host/lan/$unit.cpp")
done

cd "$TOP"
stale=0
[ -x "$BINARY" ] || stale=1
if [ "$stale" -eq 0 ] && [ -n "$(find host/lan host/fuzz "${SOURCES[@]}" -newer "$BINARY" -print -quit)" ]; then stale=1; fi
if [ "$stale" -eq 1 ]; then
  echo "Building the LAN request fuzzer"
  clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Ihost -o "$BINARY" "${SOURCES[@]}" -lcrypto -lz
fi

"$BINARY" -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=10 -max_len=8192 -print_final_stats=1 \
  -artifact_prefix="$OUT/" "$@" "$OUT/corpus" host/fuzz/corpus
