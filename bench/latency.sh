#!/usr/bin/env bash
# The latency matrix of docs/performance.md: latency_bench at every buffer size, idle and
# with every core loaded, and the frame loop of old at its 256 frames as the baseline.
#   bench/latency.sh BUILD_DIR [TRIALS]
# Idle runs go in parallel, two cores each (cores 3..14); loaded runs one after another
# on cores 2..14, each loading all of them.
set -euo pipefail
build="$1"; trials="${2:-15}"
bench="$build/bench/latency_bench"; content="$build/content"
i=0
for args in "--buffer 64" "--buffer 128" "--buffer 256" "--buffer 512" "--buffer 1024" \
            "--buffer 256 --baseline"; do
  c=$((3 + 2 * i)); i=$((i + 1))
  taskset -c "$c,$((c + 1))" "$bench" --content "$content" --trials "$trials" $args 2>/dev/null &
done
wait
for args in "--buffer 64" "--buffer 128" "--buffer 256" "--buffer 512" "--buffer 1024" \
            "--buffer 256 --baseline"; do
  taskset -c 2-14 "$bench" --content "$content" --trials "$trials" --load $args 2>/dev/null
done
