#!/usr/bin/env bash
# Installs what is missing, builds the Windows tree and starts tandemir.exe under Wine.
#  - With a display (DISPLAY set), the window opens there and this script returns when the
#    program ends (Escape, "Выход" or the close box).
#  - Without one, it starts a virtual display (Xvfb), waits for the main window, saves a
#    screenshot to build/screenshot.png, ends the program with Escape and stops the display.
# Two demo game folders are made afresh under build/demo for the folder picker ("Обзор...").
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh
TANDEMIR_TARGET=tandemir bash scripts/build.sh windows

build="$root/build/windows"
. scripts/wine-env.sh "$build"

demo="$root/build/demo"
rm -rf "$demo"
make_game() {  # make_game FOLDER FILE=CONTENT...
  local game=$1 entry path
  shift
  mkdir -p "$game/cstrike"
  : >"$game/hl.exe"
  for entry in "$@"; do
    path="$game/cstrike/${entry%%=*}"
    mkdir -p "$(dirname "$path")"
    printf '%s' "${entry#*=}" >"$path"
  done
}
make_game "$demo/game1" "maps/de_dust2.bsp=dust2" "sound/ambience/wind.wav=wind" "halflife.wad=textures-1"
make_game "$demo/game2" "maps/cs_assault.bsp=assault" "sprites/hud.spr=hud" "halflife.wad=textures-2"

. scripts/xvfb.sh
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null; fi
  tandemir_xvfb_down
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  tandemir_xvfb_up || { echo "run.sh: could not start Xvfb" >&2; exit 1; }
  headless=1
else
  headless=
fi

tandemir_wine_up
echo "Demo game folders for the \"Обзор...\" buttons:"
echo "  $(winepath -w "$demo/game1" 2>/dev/null)"
echo "  $(winepath -w "$demo/game2" 2>/dev/null)"

if [ -z "$headless" ]; then
  wine "$build/ui/tandemir.exe"
  exit 0
fi

wine "$build/ui/tandemir.exe" </dev/null >"$build/tandemir.log" 2>&1 &
app_pid=$!
tandemir_main_window || { echo "run.sh: the main window did not appear" >&2; exit 1; }
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$root/build/screenshot.png"
echo "No display: the program ran on a virtual one ($DISPLAY); screenshot: build/screenshot.png"
xdotool key Escape
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.2; done
wait "$app_pid" && echo "tandemir.exe ended (exit code 0)"
app_pid=
