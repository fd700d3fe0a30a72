#!/bin/bash
# MIDI through a real port into the real app: a JACK server of the test's own (dummy
# backend, a server name no other run uses), a controller client (midi_jack_send, RtMidi's
# JACK API) that plays the default map's top-left note (sound 0, a loop) once a second, and
# the app, headless in real time with --midi jack, whose script waits until a loop runs (the
# status line's beat clock shows). The app must find the port while it runs, log it by
# name and play the pad. With --midi-clock, a clock follower (midi_jack_send --follow) on
# the app's "LoopGrid Clock" port must hear Start, ticks and, as the app quits, Stop; and
# the app must end promptly with its clock's JACK client open. Skipped (exit 77) without
# jackd.
#   RunMidiJack.sh LOOPGRID CONTENT SCRIPT OUT SENDER
set -u
loopgrid=$1 content=$2 script=$3 out=$4 sender=$5
jackd=$(command -v jackd || true)
if [ -z "$jackd" ]; then
    echo "SKIPPED: jackd is not installed (Debian package jackd2)"
    exit 77
fi
rm -rf "$out"
mkdir -p "$out"
log="$out/userdata/logs/loopgrid.log"
export JACK_DEFAULT_SERVER="loopgrid-e2e-$$"
export JACK_NO_AUDIO_RESERVATION=1
jack_pid="" send_pid="" app_pid="" follow_pid=""

cleanup() {
    for pid in $app_pid $send_pid $follow_pid $jack_pid; do
        kill -TERM "$pid" 2>/dev/null
    done
    for pid in $app_pid $send_pid $follow_pid $jack_pid; do
        for ((i = 0; i < 200; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
    done
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*"
    echo "--- jackd"; tail -n 20 "$out/jackd.txt" 2>/dev/null
    echo "--- sender"; tail -n 20 "$out/sender.txt" 2>/dev/null
    echo "--- clock follower"; sort "$out/clock.txt" 2>/dev/null | uniq -c
    echo "--- app stderr"; tail -n 40 "$out/stderr.txt" 2>/dev/null
    echo "--- app log"; grep -i -E "midi|script|error" "$log" 2>/dev/null | tail -n 40
    exit 1
}

# JACK 1 keeps at most a few servers per machine: a server that finds no room (other test
# runs hold it) exits at once, and is started again for up to a minute.
for ((i = 0; ; i++)); do
    ((i < 60)) || fail "jackd found no room for another server within 60 s"
    "$jackd" -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 256 >>"$out/jackd.txt" 2>&1 &
    jack_pid=$!
    sleep 1
    kill -0 "$jack_pid" 2>/dev/null && break
    grep -q "too many servers" "$out/jackd.txt" || fail "jackd ended at its start"
done

# The app starts first: the controller is plugged in while it runs.
"$loopgrid" --headless --midi jack --midi-clock --scene PresetLoadingScene --script "$script" \
    --data-dir "$out/userdata" --content "$content" >"$out/stdout.txt" 2>"$out/stderr.txt" &
app_pid=$!

# The clock follower waits for the app's clock port and follows it.
"$sender" --follow "LoopGrid Clock" "$out/clock.txt" >"$out/follower.txt" 2>&1 &
follow_pid=$!

# The sender needs the server up; it is retried until it connects (generous deadline).
for ((i = 0; ; i++)); do
    ((i < 600)) || fail "the controller could not connect to the JACK server within 60 s"
    kill -0 "$app_pid" 2>/dev/null || fail "the app ended before the controller was plugged in"
    "$sender" pads-e2e 92 >"$out/sender.txt" 2>&1 &
    send_pid=$!
    sleep 0.5
    kill -0 "$send_pid" 2>/dev/null && break
    send_pid=""
done

for ((i = 0; i < 1800; i++)); do
    kill -0 "$app_pid" 2>/dev/null || break
    # The script's last step quits: from then the app has a few seconds to end.
    if grep -q "quit: process ends" "$log" 2>/dev/null; then
        for ((j = 0; j < 100; j++)); do
            kill -0 "$app_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$app_pid" 2>/dev/null && fail "the app did not end within 10 s of its quit"
        break
    fi
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the app's script did not end within 180 s"
wait "$app_pid"
rc=$?
app_pid=""
((rc == 0)) || fail "the app ended with $rc (its script waits until a loop runs)"
grep -q 'MIDI input opened: "pads-e2e:out"' "$log" || fail "the controller's port was not logged by its name"
grep -q "sound pad asset click: 0" "$log" || fail "sound pad 0 was not pressed"
grep -q 'MIDI clock out: port "LoopGrid Clock"' "$log" || fail "the clock's port was not logged"
# The follower hears the run: Start, ticks, and Stop as the app quits.
for ((i = 0; i < 50; i++)); do
    grep -q '^fc$' "$out/clock.txt" 2>/dev/null && break
    sleep 0.1
done
grep -q '^fa$' "$out/clock.txt" || fail "the clock follower heard no Start"
ticks=$(grep -c '^f8$' "$out/clock.txt")
((ticks >= 24)) || fail "the clock follower heard $ticks ticks, fewer than a beat's"
[ "$(grep -v '^f8$' "$out/clock.txt" | tail -n 1)" = fc ] || fail "the clock follower heard no Stop at the end"
echo "PASSED"
