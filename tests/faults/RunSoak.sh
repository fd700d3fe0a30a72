#!/bin/bash
# The recording soak: the app in real time (headless, the null driver at the device's
# pace, a fixed 128-frame buffer) records for SECONDS with a loop in every mixer channel
# that has loops, one-shots in the one that has none, and effect pads held in turn by the
# script, while stress-ng loads every core the run may use. soak_check then compares the
# recorder's block counts, the MP3 decoded by ffmpeg and the audio captured at the output,
# and reports the worst block time and the underruns.
#   RunSoak.sh LOOPGRID CONTENT SOAK_CHECK OUT SECONDS
# Opt-in (./test --soak sets LOOPGRID_SOAK=1); otherwise it reports itself skipped (77).
# LOOPGRID_SOAK_CPUS (a taskset list, default every core) pins the app and stress-ng;
# LOOPGRID_SOAK_BUFFER sets the output buffer (default 128; "auto": the app's own choice,
# which steps up while the output runs dry).
set -u
set -m
loopgrid=$1 content=$2 check=$3 out=$4 seconds=$5
if [ "${LOOPGRID_SOAK:-0}" != "1" ]; then
    echo "soak: skipped (run it with ./test --soak, or LOOPGRID_SOAK=1)"
    exit 77
fi
for tool in stress-ng ffmpeg taskset; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed (scripts/setup-deps)"; exit 1; }
done
cpus=${LOOPGRID_SOAK_CPUS:-0-$(($(nproc) - 1))}
buffer=(--buffer "${LOOPGRID_SOAK_BUFFER:-128}")
[ "${LOOPGRID_SOAK_BUFFER:-128}" = auto ] && buffer=()
ncpu=$(taskset -c "$cpus" nproc)
rm -rf "$out"
mkdir -p "$out"

# The script: seven loops (one per channel that has loops), the recording, then every
# 10 s an effect pad held for 4 s and a one-shot of the last channel.
script="$out/soak.json"
{
    echo '['
    echo '  {"waitFor": "MainScene/Launchpad/Transport/RecordSlot/Status/Ready", "timeout": 120},'
    for pad in 0 6 12 18 24 30 36; do
        echo "  {\"tap\": \"MainScene/Launchpad/PadsPanel/Grid/Pad $pad\"},"
    done
    echo '  {"wait": 2.0},'
    echo '  {"tap": "MainScene/Launchpad/Transport/RecordSlot/RecordButton"},'
    echo '  {"waitFor": "MainScene/Tutorial/FirstRecordTutorPanel", "timeout": 5},'
    echo '  {"tap": "MainScene/Tutorial/FirstRecordTutorPanel"},'
    echo '  {"wait": 0.5},'
    echo '  {"expectActive": "MainScene/Tutorial/FirstRecordTutorPanel", "value": false},'
    for ((k = 0; k < seconds / 10; k++)); do
        fx=$((k % 16))
        [ "$fx" = 0 ] && name="FxPad" || name="FxPad ($fx)"
        echo '  {"tap": "MainScene/Launchpad/Transport/FxSwitch"},'
        echo '  {"wait": 0.1},'
        echo "  {\"down\": \"MainScene/Launchpad/PadsPanel/Grid/$name\", \"pointer\": 1},"
        echo '  {"wait": 4.0},'
        echo "  {\"up\": \"MainScene/Launchpad/PadsPanel/Grid/$name\", \"pointer\": 1},"
        echo '  {"tap": "MainScene/Launchpad/Transport/FxSwitch"},'
        echo '  {"wait": 0.1},'
        echo "  {\"tap\": \"MainScene/Launchpad/PadsPanel/Grid/Pad $((42 + k % 6))\"},"
        echo '  {"wait": 5.7},'
    done
    echo '  {"tap": "MainScene/Launchpad/Transport/RecordSlot/RecordButton"},'
    echo '  {"waitFor": "MainScene/RecordSaveDialog/Panel/StateDialog", "timeout": 60},'
    echo '  {"expectNoErrors": true},'
    echo '  {"quit": true}'
    echo ']'
} >"$script"

echo "soak: ${seconds} s on cpus $cpus, stress-ng --cpu $ncpu, buffer ${LOOPGRID_SOAK_BUFFER:-128}"
taskset -c "$cpus" stress-ng --cpu "$ncpu" --timeout $((seconds + 240))s --quiet &
stress=$!
taskset -c "$cpus" "$loopgrid" --headless --scene PresetLoadingScene --script "$script" \
    --data-dir "$out/data" --content "$content" "${buffer[@]}" --capture-audio "$out/capture.wav" \
    >"$out/stdout.txt" 2>"$out/stderr.txt" &
app=$!
wait "$app"
rc=$?
kill -TERM "$stress" 2>/dev/null
wait "$stress" 2>/dev/null
if ((rc != 0)); then
    echo "FAILED: the app ended with $rc"
    tail -n 30 "$out/stderr.txt"
    exit 1
fi
take="$out/data/record_tmp.$app.mp3"
[ -s "$take" ] || { echo "FAILED: no take at $take"; ls -la "$out/data"; exit 1; }
ffmpeg -v error -nostdin -i "$take" -c:a pcm_s16le -f wav "$out/decoded.wav" ||
    { echo "FAILED: ffmpeg cannot decode the take"; exit 1; }
"$check" --log "$out/data/logs/loopgrid.log" --decoded "$out/decoded.wav" --capture "$out/capture.wav"
