#!/bin/bash
# The Debian package installed the way a user installs it: a fresh Debian 12 root made
# with debootstrap, `apt install ./loopgrid_<version>_<arch>.deb` inside it (chroot), then
# the installed app started from its menu entry's Exec line, headless, in real time, on a
# script that ends once the launchpad is ready. Prints the package's size and the start-up
# times (process start to the launchpad, first start and the median of the next ones).
# Needs root (debootstrap, chroot, mounts) and deb.debian.org.
#   InstallInFreshDebian.sh BUILD_DIR ROOT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
root=$2
here=$(cd "$(dirname "$0")" && pwd)
mirror=${LOOPGRID_DEBIAN_MIRROR:-http://deb.debian.org/debian}
runs=${LOOPGRID_STARTUP_RUNS:-5}

[ "$(id -u)" -eq 0 ] || { echo "InstallInFreshDebian.sh: needs root" >&2; exit 1; }
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
fi

mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" || true; done
}
trap cleanup EXIT

# The package, made from the plain build.
pkg="$root.pkg"
rm -rf "$pkg"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$pkg" >/dev/null
debs=("$pkg"/loopgrid_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "no package made" >&2; exit 1; }

# A fresh root every time: nothing from an earlier run may satisfy a dependency.
if mountpoint -q "$root/proc"; then umount -l "$root/proc"; fi
rm -rf --one-file-system "$root"
mkdir -p "$root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 30 "$root.debootstrap.log"; exit 1; }
# debootstrap made the root's device nodes; the app needs /proc (it finds its data from
# /proc/self/exe).
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"
cp "$here/launchpad.json" "$root/tmp/launchpad.json"
# The e2e runs' local server answers the region lookup (a US visitor: no consent dialog),
# so the run needs no outside service; it needs only the C++ runtime minbase has.
cp "$build/with_http_server" "$root/tmp/with_http_server"
cp "$here/../e2e/fixtures/geo-us-ny.json" "$root/tmp/geo.json"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "/tmp/$(basename "$deb")"

desktop=/usr/share/applications/loopgrid.desktop
[ -f "$root$desktop" ] || { echo "no menu entry installed" >&2; exit 1; }
exec_line=$(sed -n 's/^Exec=//p' "$root$desktop")
read -r -a command <<<"$exec_line"

# Start-up: from the process start to the script seeing the launchpad ready (the script
# then ends and the app quits at once).
times=()
for ((run = 0; run < runs; run++)); do
  start=$(date +%s%N)
  in_root /tmp/with_http_server --serve /json=/tmp/geo.json -- "${command[@]}" --headless \
    --script /tmp/launchpad.json --data-dir /tmp/loopgrid-data >"$root.run.log" 2>&1 ||
    { tail -n 40 "$root.run.log"; echo "the installed app failed" >&2; exit 1; }
  end=$(date +%s%N)
  times+=($(((end - start) / 1000000)))
done
installed=$(in_root dpkg-query -W -f='${Installed-Size}' loopgrid)
median=$(printf '%s\n' "${times[@]:1}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes, installed size ${installed} KiB"
echo "start-up to the launchpad: first ${times[0]} ms, median of the next $((runs - 1)): ${median} ms (all: ${times[*]})"
echo "ok: installed with apt into a fresh Debian 12 and started from the menu entry"
