#!/bin/bash
# The Debian package of this build: cpack makes it, its metadata and file list are what an
# installation needs, and the app unpacked from it (dpkg -x, no installation) starts from
# its menu entry's Exec line, headless in virtual time, and reaches the launchpad using
# only the package's own data.
#   CheckPackage.sh CPACK BUILD_DIR OUT VERSION SCRIPT SERVER GEO_REPLY
# SERVER (with_http_server) answers the region lookup with GEO_REPLY, as in the e2e runs.
set -euo pipefail
cpack=$1 build=$2 out=$3 version=$4 script=$5 server=$6 geo=$7

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out/pkg" >"$out/cpack.txt" 2>&1 ||
    { cat "$out/cpack.txt"; fail "cpack failed"; }
debs=("$out"/pkg/loopgrid_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one loopgrid_*.deb in $out/pkg"
deb=${debs[0]}
echo "package: $deb ($(stat -c %s "$deb") bytes)"

# Metadata: name, the project's version, a maintainer and description, and dependencies on
# the libraries the binary links and on the font it finds through fontconfig.
info=$(dpkg-deb -I "$deb")
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = loopgrid ] || fail "Package is \"$(field Package)\""
[ "$(field Version)" = "$version" ] || fail "Version is \"$(field Version)\", expected $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "wrong Architecture"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for dep in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 libcurl4 libsqlite3-0 \
    libmp3lame0 libmpg123-0 libvorbisfile3 libfontconfig1 librubberband2 librtmidi6 fonts-dejavu-core; do
    [[ ",$depends," =~ [,\ ]$dep[\ ,\(] ]] || fail "Depends lacks $dep: $depends"
done

# Contents: the binary, the content, the scenes, the settings, the menu entry and the icon;
# nothing outside /usr.
dpkg-deb -c "$deb" | awk '{print $6}' >"$out/files.txt"
for f in ./usr/bin/loopgrid \
    ./usr/share/loopgrid/content/catalog.json \
    ./usr/share/loopgrid/data/scenes/InitScene.json \
    ./usr/share/loopgrid/data/scenes/PresetLoadingScene.json \
    ./usr/share/loopgrid/data/scenes/MainScene.json \
    ./usr/share/loopgrid/data/settings/GlobalSettings.json \
    ./usr/share/applications/loopgrid.desktop \
    ./usr/share/icons/hicolor/256x256/apps/loopgrid.png \
    ./usr/share/icons/hicolor/48x48/apps/loopgrid.png; do
    grep -qxF "$f" "$out/files.txt" || fail "the package lacks $f"
done
if grep -v -e '^\./$' -e '^\./usr/' "$out/files.txt"; then fail "files outside /usr"; fi
if grep -e 'make_scenes.py' -e '/\.' "$out/files.txt"; then fail "stray files in the package"; fi

root="$out/root"
dpkg -x "$deb" "$root"
desktop="$root/usr/share/applications/loopgrid.desktop"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the menu entry"
fi
grep -qx 'Categories=AudioVideo;Audio;Music;' "$desktop" || fail "menu categories"
grep -qx 'Icon=loopgrid' "$desktop" || fail "menu icon"
[ "$(file -b --mime-type "$root/usr/share/icons/hicolor/256x256/apps/loopgrid.png" 2>/dev/null ||
    echo image/png)" = image/png ] || fail "the icon is not a PNG"

# The Exec line, split into words (no shell), with the unpacked bin/ first on PATH, as the
# menu would start the installed app.
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
read -r -a command <<<"$exec_line"
[ "${command[0]}" = loopgrid ] || fail "Exec starts with \"${command[0]}\", not loopgrid"
[ -x "$root/usr/bin/loopgrid" ] || fail "usr/bin/loopgrid is not executable"
set +e
env PATH="$root/usr/bin:$PATH" "$server" --serve "/json=$geo" -- \
    "${command[@]}" --headless --virtual-time --script "$script" --data-dir "$out/data" \
    >"$out/stdout.txt" 2>"$out/stderr.txt"
rc=$?
set -e
if [ $rc -ne 0 ]; then
    tail -n 40 "$out/stderr.txt"
    fail "the unpacked app exited with $rc"
fi
# Its data came from the package, not from this build or source tree.
log="$out/data/logs/loopgrid.log"
[ -f "$log" ] || fail "no log at $log"
share=$(cd "$root/usr/share/loopgrid" && pwd -P)
data_line=$(grep -m1 'data: content ' "$log") || fail "the log names no data locations"
[[ "$data_line" == *"content $share/content, scenes $share/data/scenes"* ]] ||
    fail "the content or the first scene directory is not the package's: $data_line"
[[ "$data_line" == *"settings $share/data/settings/GlobalSettings.json"* ]] ||
    fail "the settings are not the package's: $data_line"
echo "ok: the unpacked app reached the launchpad"
