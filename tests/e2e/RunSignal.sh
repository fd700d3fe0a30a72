#!/bin/bash
# The app in real time, headless, playing a loop with --capture-audio, is sent SIGNAL (TERM
# or INT): it must shut down as if its window were closed, exit 0 and leave a complete WAV
# (header sizes matching the samples written).
#   RunSignal.sh LOOPGRID CONTENT SCRIPT OUT SIGNAL
set -u
# Job control: the app gets its own process group and does not start with SIGINT ignored,
# as background jobs of a non-interactive shell otherwise do.
set -m
loopgrid=$1 content=$2 script=$3 out=$4 signal=$5
rm -rf "$out"
mkdir -p "$out"
log="$out/userdata/logs/loopgrid.log"
wav="$out/capture.wav"

fail() {
    echo "FAILED: $*"
    echo "--- stderr"; tail -n 40 "$out/stderr.txt" 2>/dev/null
    kill -KILL "$pid" 2>/dev/null
    exit 1
}

"$loopgrid" --headless --scene PresetLoadingScene --script "$script" --data-dir "$out/userdata" --content "$content" \
    --capture-audio "$wav" >"$out/stdout.txt" 2>"$out/stderr.txt" &
pid=$!

# Generous deadlines and yielding waits: the app runs in real time on a shared machine.
# Wait until the loop plays (the script's long wait has begun) and some of it is captured.
for ((i = 0; ; i++)); do
    ((i < 1800)) || fail "the script never reached its long wait"
    kill -0 "$pid" 2>/dev/null || fail "the app ended before the signal"
    if grep -q "script step 3 at" "$log" 2>/dev/null &&
        (($(stat -c %s "$wav" 2>/dev/null || echo 0) > 200000)); then
        break
    fi
    sleep 0.1
done

kill -s "$signal" "$pid"
for ((i = 0; i < 600; i++)); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the app did not end within 60 s of SIG$signal"
wait "$pid"
rc=$?
((rc == 0)) || fail "the app ended with $rc after SIG$signal (expected a normal shutdown, 0)"

size=$(stat -c %s "$wav")
riff=$(od -An -tu4 -j4 -N4 "$wav" | tr -d ' ')
data=$(od -An -tu4 -j40 -N4 "$wav" | tr -d ' ')
((data > 0)) || fail "the capture's header says it holds no samples ($size bytes on disk)"
((data == size - 44)) || fail "data size $data in the header, $((size - 44)) bytes of samples"
((riff == size - 8)) || fail "RIFF size $riff in the header for a file of $size bytes"
grep -q "capture-audio: .* frames written" "$log" || fail "the capture was not finished"
echo "SIG$signal: clean shutdown, $data bytes of samples captured"
