#!/usr/bin/env bash
# CPU use of a real-time run of the app, in percent of one core over a minute of steady
# state: samples the process's user + system time 10 s after start and 60 s later.
#   bench/cpu/measure.sh LOOPGRID CONTENT_DIR SCRIPT [extra loopgrid options...]
# Headless unless the extra options say otherwise (pass --windowed to drop --headless,
# under a display, e.g. xvfb-run).
set -euo pipefail
bin="$1"; content="$2"; script="$3"; shift 3
headless=(--headless)
if [ "${1:-}" = "--windowed" ]; then headless=(); shift; fi
data="$(mktemp -d)"
"$bin" "${headless[@]}" --scene PresetLoadingScene --script "$script" --data-dir "$data" \
  --content "$content" "$@" >/dev/null 2>&1 &
pid=$!
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
sleep 10
a="$(ticks)"
sleep 60
b="$(ticks)"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
hz="$(getconf CLK_TCK)"
awk -v a="$a" -v b="$b" -v hz="$hz" 'BEGIN { printf "%.2f\n", 100 * (b - a) / hz / 60 }'
grep -h "underruns" "$data/logs/loopgrid.log" | tail -1 || true
rm -rf "$data"
