#!/usr/bin/env bash
# The on-disk tests of the engine and the file-system layer, of both builds, once more on a real
# NTFS volume: an image made with mkntfs in the build tree and mounted with ntfs-3g (FUSE). Where
# FUSE, the tools or the rights to mount are missing, it says so and skips.
# Usage: ntfs-volume.sh BUILD_NATIVE BUILD_WINDOWS
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
# The tests that make real folders: every "Real" case, the platform tests and the kill test.
pattern='Real|PlatformFileSystemTest|KilledRun'

skip() { echo "ntfs-volume: SKIPPED: $*"; exit 0; }
command -v mkntfs >/dev/null || skip "mkntfs is missing (Debian package ntfs-3g)"
command -v ntfs-3g >/dev/null || skip "ntfs-3g is missing"
[ -c /dev/fuse ] || skip "/dev/fuse is missing: no FUSE here"
[ "$(id -u)" -eq 0 ] || skip "mounting needs root"

work="$root/build/ntfs"
image="$work/volume.img"
mount="$work/mnt"
mkdir -p "$work"
fusermount -u "$mount" 2>/dev/null
rm -rf "$mount" "$image"
mkdir -p "$mount"
truncate -s 600M "$image" && mkntfs -q -F -f "$image" >/dev/null 2>&1 || { echo "ntfs-volume: FAILED: mkntfs" >&2; exit 1; }
# With "permissions" the mode bits are kept, so a file can be read-only as on Windows.
ntfs-3g -o permissions "$image" "$mount" || skip "ntfs-3g could not mount here"
export TANDEMIR_TEST_VOLUME=ntfs-3g
cleanup() {
  fusermount -u "$mount" 2>/dev/null || umount "$mount" 2>/dev/null
  rm -f "$image"
}
trap cleanup EXIT
mkdir -p "$mount/native" "$mount/windows"

failed=()
echo "== on NTFS, native"
TANDEMIR_TEST_ROOT="$mount/native" ctest --test-dir "$native" -R "$pattern" --output-on-failure --timeout 900 \
  || failed+=(native)

echo "== on NTFS, Windows under Wine"
. "$root/scripts/wine-env.sh" "$windows"
tandemir_wine_up
# Wine keeps its server's socket under TMPDIR, which must not be the permission-less mount.
TMPDIR=/tmp TANDEMIR_TEST_ROOT="$(winepath -w "$mount/windows" 2>/dev/null)" \
  ctest --test-dir "$windows" -R "$pattern" -LE gui --output-on-failure --timeout 900 || failed+=(windows)

if [ ${#failed[@]} -ne 0 ]; then
  echo "ntfs-volume: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "ntfs-volume: passed"
