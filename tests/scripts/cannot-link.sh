#!/usr/bin/env bash
# Runs that cannot link at all, on real mounts, with both builds of tandemir-cli: two game folders
# on two mounts of one disk (a bind mount) are refused before anything changes, and on a file
# system without hard links (FAT through FUSE) the first link stops the run with its reason.
# Mounting needs root; without it, or without FUSE, the script says so and skips that part.
# Usage: cannot-link.sh BUILD_NATIVE BUILD_WINDOWS
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
cli="$native/cli/tandemir-cli"
cli_exe="$windows/cli/tandemir-cli.exe"
work="$root/build/cannot-link"
logs="$root/build/cannot-link-logs"
mounts=()
cleanup() {
  local m
  for m in "${mounts[@]}"; do fusermount -u "$m" 2>/dev/null || umount "$m" 2>/dev/null; done
}
trap cleanup EXIT
fail() { echo "cannot-link: FAILED: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  echo "cannot-link: SKIPPED: mounting needs root"
  exit 0
fi
rm -rf "$work" "$logs"
mkdir -p "$work" "$logs"

# make_game FOLDER: a game folder with a map of its own and one of another game's size.
make_game() {
  mkdir -p "$1/cstrike/maps"
  : >"$1/hl.exe"
  printf '%s' "$2" >"$1/cstrike/maps/$2.bsp"
  printf 'same' >"$1/cstrike/maps/same.bsp"
}
snapshot() { (cd "$work" && find . -path ./fat.img -prune -o -printf '%p %s %n\n' | sort); }

# expect EXIT TEXT COMMAND...: runs the tool, checks its exit code and that stderr holds TEXT.
expect() {
  local code=$1 text=$2 got
  shift 2
  "$@" >"$logs/out.txt" 2>"$logs/err.txt" </dev/null
  got=$?
  [ "$got" -eq "$code" ] || { cat "$logs/err.txt" >&2; fail "$* exited $got, not $code"; }
  grep -qE -- "$text" "$logs/err.txt" || { cat "$logs/err.txt" >&2; fail "$* did not say: $text"; }
}

echo "== two mounts of one disk"
make_game "$work/a" a
make_game "$work/real-b" b
mkdir -p "$work/b"
mount --bind "$work/real-b" "$work/b" || fail "mount --bind"
mounts+=("$work/b")
before=$(snapshot)
expect 1 "Все папки должны находится на одном и том же разделе!" "$cli" "$work/a" "$work/b"
. "$root/scripts/wine-env.sh" "$windows"
tandemir_wine_up
# Wine gives every volume one serial here, so the first link is what tells.
expect 1 "Все папки должны находится на одном и том же разделе!|Между папками №1 и №2 нельзя создать жёсткую ссылку" \
  wine "$cli_exe" "$(winepath -w "$work/a" 2>/dev/null)" "$(winepath -w "$work/b" 2>/dev/null)"
[ "$(snapshot)" = "$before" ] || fail "a refused run changed the folders"

echo "== a file system without hard links"
if ! command -v fusefat >/dev/null || ! command -v mkfs.vfat >/dev/null || [ ! -c /dev/fuse ]; then
  echo "cannot-link: SKIPPED the FAT part: fusefat, mkfs.vfat or /dev/fuse is missing"
else
  truncate -s 20M "$work/fat.img" && mkfs.vfat "$work/fat.img" >/dev/null || fail "mkfs.vfat"
  mkdir -p "$work/fat"
  fusefat -o rw+ "$work/fat.img" "$work/fat" >"$logs/fusefat.txt" 2>&1 || fail "fusefat"
  mounts=("$work/fat" "${mounts[@]}")
  make_game "$work/fat/a" a
  make_game "$work/fat/b" b
  before=$(snapshot)
  expect 1 "Между папками №1 и №2 нельзя создать жёсткую ссылку" "$cli" "$work/fat/a" "$work/fat/b"
  [ "$(snapshot)" = "$before" ] || fail "the stopped run changed the folders"
fi
echo "cannot-link: passed"
