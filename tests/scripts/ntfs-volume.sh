#!/usr/bin/env bash
# The on-disk tests of the engine and the file-system layer, of both builds, once more on real NTFS
# volumes: images made with mkntfs in the build tree and mounted with ntfs-3g (FUSE). Where FUSE,
# the tools or the rights to mount are missing, it says so and skips.
# The native pass and the Windows pass under Wine run side by side, each on a volume of its own:
# ntfs-3g serves one request at a time, and one volume for both made each wait for the other's.
# Usage: ntfs-volume.sh BUILD_NATIVE BUILD_WINDOWS
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
# The tests that make real folders: every case on the real file system ("/Real", "/PreviewOfReal"),
# the platform tests and the kill test.
pattern='/Real|/PreviewOfReal|PlatformFileSystemTest|KilledRun'
jobs=$(nproc 2>/dev/null || echo 2)

skip() { echo "ntfs-volume: SKIPPED: $*"; exit 0; }
command -v mkntfs >/dev/null || skip "mkntfs is missing (Debian package ntfs-3g)"
command -v ntfs-3g >/dev/null || skip "ntfs-3g is missing"
[ -c /dev/fuse ] || skip "/dev/fuse is missing: no FUSE here"
[ "$(id -u)" -eq 0 ] || skip "mounting needs root"

work="$root/build/ntfs"
mounts=()
cleanup() {
  local mount
  for mount in "${mounts[@]}"; do fusermount -u "$mount" 2>/dev/null || umount "$mount" 2>/dev/null; done
  rm -f "$work"/*.img
}
trap cleanup EXIT
# volume NAME: a fresh NTFS volume mounted at $work/NAME.
volume() {
  local image="$work/$1.img" mount="$work/$1"
  fusermount -u "$mount" 2>/dev/null
  rm -rf "$mount" "$image"
  mkdir -p "$mount"
  truncate -s 600M "$image" && mkntfs -q -F -f "$image" >/dev/null 2>&1 || { echo "ntfs-volume: FAILED: mkntfs" >&2; exit 1; }
  # With "permissions" the mode bits are kept, so a file can be read-only as on Windows.
  ntfs-3g -o permissions "$image" "$mount" || skip "ntfs-3g could not mount here"
  mounts+=("$mount")
}
mkdir -p "$work"
volume native
volume windows
export TANDEMIR_TEST_VOLUME=ntfs-3g

native_pass() {
  TANDEMIR_TEST_ROOT="$work/native" ctest --test-dir "$native" -R "$pattern" --output-on-failure --timeout 900 -j "$jobs"
}
windows_pass() {
  . "$root/scripts/wine-env.sh" "$windows"
  tandemir_wine_up
  # Wine keeps its server's socket under TMPDIR, which must not be the permission-less mount.
  TMPDIR=/tmp TANDEMIR_TEST_ROOT="$(winepath -w "$work/windows" 2>/dev/null)" \
    ctest --test-dir "$windows" -R "$pattern" -LE gui --output-on-failure --timeout 900 -j "$jobs"
}

# Each pass writes to a log of its own, shown whole once it is over.
failed=()
start=$SECONDS
native_pass >"$work/native.log" 2>&1 &
native_job=$!
windows_pass >"$work/windows.log" 2>&1 &
windows_job=$!
wait "$native_job" || failed+=(native)
echo "== on NTFS, native ($((SECONDS - start)) s)"
cat "$work/native.log"
wait "$windows_job" || failed+=(windows)
echo "== on NTFS, Windows under Wine ($((SECONDS - start)) s)"
cat "$work/windows.log"

if [ ${#failed[@]} -ne 0 ]; then
  echo "ntfs-volume: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "ntfs-volume: passed"
