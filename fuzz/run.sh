#!/usr/bin/env bash
# Builds the evaluator's libFuzzer target with clang (ASan + UBSan) and starts
# WORKERS fuzzing processes in the background, each for SECONDS. They share the
# corpus fuzz/out/corpus; logs, pids and crash files go to fuzz/out/.
# Usage: fuzz/run.sh [SECONDS] [WORKERS]
# Progress: grep -h 'DONE\|#' fuzz/out/worker*.log | tail
# A crash file is minimised with
#   DICTAGRO_FUZZ_FRESH_ALL=1 build-fuzz/fuzz/fuzz_evaluator -minimize_crash=1 \
#       -runs=100000 -timeout=1 FILE
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
workers=${2:-2}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDICTAGRO_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j 2 --target fuzz_evaluator

mkdir -p fuzz/out/corpus fuzz/out/artifacts
inputs=(fuzz/out/corpus fuzz/seeds)
if [ -d fuzz/corpus ]; then inputs+=(fuzz/corpus); fi
for i in $(seq 1 "$workers"); do
    nohup build-fuzz/fuzz/fuzz_evaluator "${inputs[@]}" -dict=fuzz/dict -timeout=1 \
        -rss_limit_mb=2048 -max_len=16384 -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=fuzz/out/artifacts/ >"fuzz/out/worker$i.log" 2>&1 &
    echo $! >"fuzz/out/worker$i.pid"
done
echo "started $workers workers for $seconds s; logs in fuzz/out/worker*.log"
