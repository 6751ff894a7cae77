#!/usr/bin/env bash
# The search for games under Wine, on a machine made up for it: Steam in the registry with its
# libraries on two drive letters (and one gone), its list in both layouts and damaged, a registry
# value that names no folder; copies outside Steam at several depths and on several drives, one
# reached through a second drive letter, a folder without hl.exe. tandemir-cli.exe --find-games
# --json on each; the list found and what was skipped compared whole, and nothing changed.
# The prefix is one of its own, whose drives are only the ones made here: Z: (the whole Unix tree)
# would make the walk's answer depend on this machine.
# Usage: find-games.sh [BUILD_NATIVE] BUILD_WINDOWS   (the last argument is the Windows build tree)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 [BUILD_NATIVE] BUILD_WINDOWS" >&2; exit 2; }
build=$(cd "${!#}" && pwd)
cli_exe="$build/cli/tandemir-cli.exe"
[ -f "$cli_exe" ] || { echo "find-games: $cli_exe is missing; build the Windows tree first" >&2; exit 2; }
fail() { echo "find-games: FAILED: $*" >&2; exit 1; }

. "$root/scripts/wine-env.sh" "$build"
export WINEPREFIX="$build/wine-find"
tandemir_wine_up
work="$build/find-games"
rm -rf "$work"
mkdir -p "$work/d" "$work/e"

# The drives: C: as Wine made it (its Windows folder, its profiles), D: and E: made here, F: a
# second letter for D:\Games.
dosdevices="$WINEPREFIX/dosdevices"
for link in "$dosdevices"/[d-z]:; do [ -L "$link" ] && rm -f "$link"; done
ln -s "$work/d" "$dosdevices/d:"
ln -s "$work/e" "$dosdevices/e:"
ln -s "$work/d/Games" "$dosdevices/f:"
# Wine's mount manager learns the drives when it starts: a server of this prefix started anew.
wineserver -k </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1
tandemir_wine_up
drive_c="$WINEPREFIX/drive_c"

game() { mkdir -p "$1/cstrike/maps"; printf 'exe' >"$1/hl.exe"; }
game "$work/d/Steam/steamapps/common/Half-Life"
printf '0123456789' >"$work/d/Steam/steamapps/common/Half-Life/cstrike/maps/de_steam.bsp"
mkdir -p "$work/d/Steam/steamapps/common/Half-Life/cstrike_downloads/maps"
printf 'downloaded' >"$work/d/Steam/steamapps/common/Half-Life/cstrike_downloads/maps/de_dl.bsp"
game "$work/e/SteamLibrary/steamapps/common/Half-Life"
game "$work/d/Games/CS16"                  # two levels; F:\CS16 too
game "$work/d/Games/Old/Valve/CS"          # four levels
game "$work/d/a/b/c/d/CS"                  # five levels: not looked at
game "$work/e/Games/Counter-Strike"
mkdir -p "$work/d/NoExe/cstrike"           # no hl.exe
mkdir -p "$work/d/ExeOnly" && printf 'exe' >"$work/d/ExeOnly/hl.exe"
rm -rf "$drive_c/Games" "$drive_c/windows/CS"
game "$drive_c/Games/CS"
game "$drive_c/windows/CS"                 # the system's own folder: not looked at

steam_list="$work/d/Steam/steamapps/libraryfolders.vdf"
current=$'"libraryfolders"\n{\n\t"contentstatsid"\t\t"-4781623472387"\n\t"0"\n\t{\n\t\t"path"\t\t"D:\\\\Steam"\n\t\t"apps"\n\t\t{\n\t\t\t"10"\t\t"1032019"\n\t\t}\n\t}\n\t"1"\n\t{\n\t\t"path"\t\t"E:\\\\SteamLibrary"\n\t}\n\t"2"\n\t{\n\t\t"path"\t\t"G:\\\\Gone"\n\t}\n}\n'
older=$'"LibraryFolders"\n{\n\t"TimeNextStatsReport"\t\t"1700000000"\n\t"ContentStatsID"\t\t"-4781623472387"\n\t"1"\t\t"E:\\\\SteamLibrary"\n}\n'

steam_path() { wine reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ /d "$1" /f </dev/null >/dev/null 2>&1 || fail "reg add"; }
# The drives as the search found them; the list of libraries is the one file the cases rewrite.
snapshot() {
  (cd "$work" && { find d e -type d -printf '%p\n'; find d e -type f ! -name libraryfolders.vdf -printf '%p %s %n %T@\n'; } | sort)
}

# find CASE: the tool's answer as lines "game FOLDER [steam] [downloads]" (sorted: the walk's order
# within a level is the file system's) and "skipped REASON PATH", into $work/CASE.txt.
find_games() {
  wine "$cli_exe" --find-games --json </dev/null >"$work/$1.json" 2>"$work/$1.err" || fail "$1: exit code $?"
  python3 - "$work/$1.json" >"$work/$1.txt" <<'PY' || fail "$1: the JSON does not read: $(head -c 400 "$work/$1.json")"
import json, sys
r = json.load(open(sys.argv[1], encoding="utf-8"))
games = sorted("game " + g["folder"] + (" steam" if g["steam"] else "") + (" downloads" if g["downloads"] else "")
               for g in r["games"])
# Each game's drive is the one its folder is named on, as the run's same-drive check reads it.
games += ["drive %s of %s" % (g["drive"], g["folder"]) for g in r["games"] if g["drive"] != g["folder"][:3]]
print("\n".join(games + ["skipped %s %s" % (s["reason"], s["path"]) for s in r["skipped"]]
                + ["timed-out" if r["walkTimedOut"] else "walked"]))
PY
}

# expect CASE LINE...: the lines exactly.
expect() {
  local case=$1; shift
  # The game lines in the order the answer is sorted in, the rest as given.
  printf '%s\n' "$@" | python3 -c '
import sys
lines = sys.stdin.read().splitlines()
print("\n".join(sorted(l for l in lines if l.startswith("game ")) + [l for l in lines if not l.startswith("game ")]))' \
    >"$work/$case.expected"
  diff "$work/$case.expected" "$work/$case.txt" >"$work/$case.diff" || fail "$case: $(cat "$work/$case.diff")"
  echo "find-games: $case: as expected"
}

# The copies in D:\Games are met first through F: (one level shallower there), and listed once, as
# met: Wine names a folder by the drive it was opened through, where Windows would give the folder
# under its own drive (a subst letter resolves to the real one).
walked=(
  'game C:\Games\CS'
  'game E:\Games\Counter-Strike'
  'game F:\CS16'
  'game F:\Old\Valve\CS'
)
before=$(snapshot)

steam_path 'd:/steam'
printf '%s' "$current" >"$steam_list"
find_games current
expect current "${walked[@]}" \
  'game D:\Steam\steamapps\common\Half-Life steam downloads' \
  'game E:\SteamLibrary\steamapps\common\Half-Life steam' \
  'skipped library-missing G:\Gone' walked

printf '%s' "$older" >"$steam_list"
find_games older
expect older "${walked[@]}" \
  'game D:\Steam\steamapps\common\Half-Life steam downloads' \
  'game E:\SteamLibrary\steamapps\common\Half-Life steam' walked

# Damaged: Steam's own folder is still looked in; the second library is met by the walk (four
# levels) and known for Steam's by its place.
printf '%s' "${current:0:120}" >"$steam_list"
find_games damaged
expect damaged "${walked[@]}" \
  'game D:\Steam\steamapps\common\Half-Life steam downloads' \
  'game E:\SteamLibrary\steamapps\common\Half-Life steam' \
  'skipped library-list-damaged d:\steam\steamapps\libraryfolders.vdf' walked

# A SteamPath that names no folder: the copies are still found by the walk, Steam's by their place
# (D:\Steam\steamapps\common\Half-Life is four levels down).
steam_path 'h:/steam'
find_games nowhere
expect nowhere "${walked[@]}" \
  'game D:\Steam\steamapps\common\Half-Life steam downloads' \
  'game E:\SteamLibrary\steamapps\common\Half-Life steam' \
  'skipped steam-path-nowhere h:\steam' walked

[ "$(snapshot)" = "$before" ] || fail "the search changed something: $(diff <(echo "$before") <(snapshot) | head)"
rm -rf "$drive_c/Games" "$drive_c/windows/CS"
echo "find-games: passed"
