#!/usr/bin/env bash
# Builds the evaluator's libFuzzer target with clang (ASan + UBSan) and starts
# WORKERS fuzzing processes in the background (under nice), each for SECONDS.
# They share the corpus fuzz/out/corpus; logs, pids and crash files go to
# fuzz/out/. Under the scaled budget (EvaluatorDriver.h) a legitimate input
# allocates little, so one allocation above -malloc_limit_mb is memory the cost
# model does not charge; the target itself reports inputs that take more CPU
# than their budget allows (DICTAGRO_FUZZ_MAX_MS): that limit is CPU time, while
# -timeout is wall time and only catches a hang, since a niced worker on a busy
# machine can wait for a CPU for a second.
# Usage: fuzz/run.sh [SECONDS] [WORKERS]
# Progress: grep -h 'DONE\|#' fuzz/out/worker*.log | tail
# A crash file is minimised with
#   DICTAGRO_FUZZ_FRESH_ALL=1 build-fuzz/fuzz/fuzz_evaluator -minimize_crash=1 \
#       -runs=100000 -timeout=1 FILE
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3600}
workers=${2:-1}

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DDICTAGRO_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j 2 --target fuzz_evaluator

mkdir -p fuzz/out/corpus fuzz/out/artifacts
inputs=(fuzz/out/corpus fuzz/seeds)
if [ -d fuzz/corpus ]; then inputs+=(fuzz/corpus); fi
for i in $(seq 1 "$workers"); do
    nohup nice -n 19 build-fuzz/fuzz/fuzz_evaluator "${inputs[@]}" -dict=fuzz/dict -timeout=10 \
        -rss_limit_mb=1024 -malloc_limit_mb=16 -max_len=16384 -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=fuzz/out/artifacts/ >"fuzz/out/worker$i.log" 2>&1 &
    echo $! >"fuzz/out/worker$i.pid"
done
echo "started $workers workers for $seconds s; logs in fuzz/out/worker*.log"
