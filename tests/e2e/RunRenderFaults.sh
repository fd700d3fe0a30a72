#!/bin/bash
# `loopgrid render` against outputs, environments and content that cannot work: each case
# must end with its exit code and message, leave what was at the paths as it was, and leave
# no temporary file behind.
#   RunRenderFaults.sh LOOPGRID CONTENT PERFORMANCE WORKDIR CASE
# Exit 77 (skipped) when the case needs what this machine cannot give (a user namespace
# for a small file system).
set -u
loopgrid=$1 content=$2 performance=$3 work=$4 case=$5
rm -rf "$work"
mkdir -p "$work/out" "$work/data"
data="$work/data"

fail() {
    echo "FAILED ($case): $*"
    echo "--- stdout"; cat "$work/stdout.txt" 2>/dev/null
    echo "--- stderr"; cat "$work/stderr.txt" 2>/dev/null
    exit 1
}

render() {
    "$loopgrid" render --preset house --performance "$performance" --data-dir "$data" \
        --content "$content" "$@" >"$work/stdout.txt" 2>"$work/stderr.txt"
}

# Exit code, a text stderr must hold, and whether samples may have been loaded.
expect() {
    local want=$1 text=$2 rc=$3
    ((rc == want)) || fail "exit code $rc, expected $want"
    grep -qF -- "$text" "$work/stderr.txt" || fail "stderr does not say \"$text\""
}

refused_before_work() {
    ! grep -q "^loading" "$work/stdout.txt" || fail "samples were loaded before the refusal"
}

no_leftovers() {
    local found
    found=$(find "$work/out" "$data" \( -name '*.part*' -o -name 'record_tmp.mp3' \) 2>/dev/null)
    [[ -z "$found" ]] || fail "temporary files left behind: $found"
}

case "$case" in
fifo-out)
    mkfifo "$work/out/x.mp3"
    render --out "$work/out/x.mp3"
    expect 2 "is not a regular file" $?
    refused_before_work
    [[ -p "$work/out/x.mp3" ]] || fail "the FIFO was replaced"
    ;;
device-out)
    render --out /dev/null
    expect 2 "--out: /dev/null is not a regular file" $?
    refused_before_work
    [[ -c /dev/null ]] || fail "/dev/null is no longer a device"
    ;;
dir-out)
    mkdir "$work/out/x.mp3"
    render --out "$work/out/x.mp3"
    expect 2 "is a directory" $?
    refused_before_work
    ;;
same-file)
    render --out "$work/out/x.mp3" --wav "$work/out/../out/x.mp3"
    expect 2 "--out and --wav name the same file" $?
    refused_before_work
    [[ ! -e "$work/out/x.mp3" ]] || fail "a file was written"
    ;;
fifo-performance)
    mkfifo "$work/perf.json"
    performance="$work/perf.json"
    timeout 50 "$loopgrid" render --preset house --performance "$performance" \
        --data-dir "$data" --content "$content" --out "$work/out/x.mp3" \
        >"$work/stdout.txt" 2>"$work/stderr.txt"
    expect 2 "is not a regular file" $?
    ;;
data-dir-file)
    echo x >"$work/file"
    data="$work/file"
    render --out "$work/out/x.mp3"
    expect 2 "data directory $work/file" $?
    [[ ! -e "$work/out/x.mp3" ]] || fail "a file was written"
    ;;
interrupted)
    # A long performance, so the render is still running when the signal comes.
    echo '{"seconds": 900, "events": [{"at": 0, "loop": 0}]}' >"$work/long.json"
    performance="$work/long.json"
    set -m
    "$loopgrid" render --preset house --performance "$performance" --data-dir "$data" \
        --content "$content" --out "$work/out/x.mp3" >"$work/stdout.txt" 2>"$work/stderr.txt" &
    pid=$!
    for ((i = 0; ; i++)); do
        ((i < 600)) || { kill -KILL "$pid"; fail "the render never got going"; }
        kill -0 "$pid" 2>/dev/null || fail "the render ended before the signal"
        grep -q " / 900 s" "$work/stdout.txt" 2>/dev/null && break
        sleep 0.1
    done
    kill -TERM "$pid"
    wait "$pid"
    expect 143 "interrupted by SIGTERM" $?
    [[ ! -e "$work/out/x.mp3" ]] || fail "an interrupted render left its output"
    ;;
disk-full)
    # The output on a 64 KiB file system of its own: the take (about 130 KB) cannot be
    # delivered; the real cause is reported and the take kept in the data directory.
    unshare -rm true 2>/dev/null || { echo "no user namespaces here: skipped"; exit 77; }
    mkdir -p "$work/small"
    unshare -rm bash -c '
        mount -t tmpfs -o size=64k tmpfs "$1" || exit 77
        echo "the old take" >"$1/x.mp3"
        "$2" render --preset house --performance "$3" --data-dir "$4" --content "$5" \
            --out "$1/x.mp3" >"$6/stdout.txt" 2>"$6/stderr.txt"
        rc=$?
        [[ "$(cat "$1/x.mp3")" == "the old take" ]] || { echo "the old take was changed"; exit 90; }
        ls -A "$1" | grep -q part && { echo "a part file was left"; exit 91; }
        exit $rc' _ "$work/small" "$loopgrid" "$performance" "$data" "$content" "$work"
    rc=$?
    ((rc == 77)) && { echo "cannot mount a small file system here: skipped"; exit 77; }
    expect 1 "No space left on device; the recording was kept at $data/" $rc
    kept=$(sed -n 's/.*the recording was kept at //p' "$work/stderr.txt")
    [[ -s "$kept" ]] || fail "the kept take $kept is not there"
    ;;
bad-sample | bad-sample-allowed)
    # A copy of the preset whose sample 3 is not Ogg Vorbis (the catalogue agrees on its
    # size and hash, as a broken build would).
    mkdir -p "$work/content"
    cp -r "$content/presets" "$content/catalog.json" "$work/content/"
    python3 - "$work/content" <<'EOF' || fail "cannot prepare the content"
import hashlib, json, sys
root = sys.argv[1]
catalog = json.load(open(root + "/catalog.json"))
for a in catalog["assets"]:
    if a["key"] == "house/sample/03":
        data = b"\x5a" * 4000
        open(root + "/" + a["location"], "wb").write(data)
        a["size"], a["sha256"] = len(data), hashlib.sha256(data).hexdigest()
json.dump(catalog, open(root + "/catalog.json", "w"))
EOF
    content="$work/content"
    if [[ "$case" == bad-sample ]]; then
        render --out "$work/out/x.mp3"
        expect 2 "sample house/sample/03 (sound 3): cannot be decoded" $?
        [[ ! -e "$work/out/x.mp3" ]] || fail "a file was written"
    else
        render --out "$work/out/x.mp3" --allow-missing-samples
        rc=$?
        ((rc == 0)) || fail "exit code $rc with --allow-missing-samples"
        grep -qF "sample house/sample/03 (sound 3): cannot be decoded" "$work/stdout.txt" ||
            fail "the undecodable sample is not named"
        [[ -s "$work/out/x.mp3" ]] || fail "no recording"
    fi
    ;;
*)
    fail "unknown case"
    ;;
esac
no_leftovers
echo "$case: as expected"
cat "$work/stderr.txt"
