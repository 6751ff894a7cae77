#!/usr/bin/env bash
# End to end through the window, as a user would: starts tandemir.exe under Wine with two game
# folders stored in its settings, checks their slots with the mouse, starts the run, dismisses
# "Готово!", turns the .ztmp option on in the settings window, leaves with Escape, and checks that
# the folders were linked and the settings stored. Saves screenshot.png (main window after the run)
# and screenshot-settings.png (settings window) in the build tree's screenshots folder; with
# TANDEMIR_UPDATE_SCREENSHOTS=1 also into docs/, where the README shows them.
# Usage: e2e-ui.sh [BUILD_NATIVE] BUILD_WINDOWS   (the last argument is the Windows build tree)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 [BUILD_NATIVE] BUILD_WINDOWS" >&2; exit 2; }
build=$(cd "${!#}" && pwd)
exe="$build/ui/tandemir.exe"
[ -f "$exe" ] || { echo "e2e-ui: $exe is missing; build the Windows tree first" >&2; exit 2; }

. "$root/scripts/wine-env.sh" "$build"
work="$build/e2e-ui"
. "$root/scripts/xvfb.sh"
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null; fi
  tandemir_xvfb_down
}
trap cleanup EXIT
fail() { echo "e2e-ui: FAILED: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2; exit 1; }

# A display of our own when none is given.
if [ -z "${DISPLAY:-}" ]; then
  tandemir_xvfb_up || fail "could not start Xvfb"
fi
tandemir_wine_up

# Two game folders, one named with letters outside the Russian code page.
rm -rf "$work"
mkdir -p "$work"
game1="$work/cs-первая"
game2="$work/cs-Ελλάδα"
for g in "$game1" "$game2"; do mkdir -p "$g/cstrike/maps" "$g/cstrike/sound/ambience"; : >"$g/hl.exe"; done
printf 'dust2' >"$game1/cstrike/maps/de_dust2.bsp"
printf 'wind' >"$game1/cstrike/sound/ambience/wind.wav"
printf 'office' >"$game2/cstrike/maps/cs_office.bsp"
printf 'textures' >"$game2/cstrike/halflife.wad"
win1=$(winepath -w "$game1" 2>/dev/null)
win2=$(winepath -w "$game2" 2>/dev/null)
[ -n "$win1" ] && [ -n "$win2" ] || fail "winepath gave no Windows paths"

# Stored settings: both folders in slots 1 and 2, but only slot 3 checked, so the default does not
# check 1 and 2 for us. The 32-bit registry view is where the program keeps them.
key='HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Тандемир'
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[-%s]\r\n\r\n[%s]\r\n' "$key" "$key"
  printf '"CheckBox3"=dword:00000001\r\n'
  printf '"Edit1"="%s"\r\n' "${win1//\\/\\\\}"
  printf '"Edit2"="%s"\r\n' "${win2//\\/\\\\}"
  printf '"isDeleteZTMP"=dword:00000000\r\n'
} | iconv -f UTF-8 -t UTF-16 >"$work/settings.reg"
wine regedit /s "$(winepath -w "$work/settings.reg" 2>/dev/null)" </dev/null >/dev/null 2>&1 || fail "regedit could not import the settings"

wine "$exe" </dev/null >"$work/app.log" 2>&1 &
app_pid=$!

# The main window's X window: its client area (282 rows) is at its bottom, under the menu bar.
window=
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^Тандемир \(v1\.1\)$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing its window"
  sleep 0.2
done
[ -n "$window" ] || fail "no main window appeared"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
client_x=$X
client_y=$((Y + HEIGHT - 282))
click() { xdotool mousemove $((client_x + $1)) $((client_y + $2)) click 1; sleep 0.3; }

# Slot check boxes sit at (8, 8 + 24 * (N - 1)), 89 x 17; the start button at (8, 252), 441 x 25.
click 16 16    # check slot 1
click 16 40    # check slot 2
click 16 64    # uncheck slot 3
click 228 264  # ЗАПУСТИТЬ СИНХРОНИЗАЦИЮ ПАПОК

done_box=
for _ in $(seq 150); do
  done_box=$(xdotool search --onlyvisible --name '^Инфо$' 2>/dev/null | head -1)
  [ -n "$done_box" ] && break
  if xdotool search --onlyvisible --name '^Ошибка$' >/dev/null 2>&1; then
    import -window root "$work/error.png" 2>/dev/null
    fail "the run was refused (see $work/error.png)"
  fi
  sleep 0.2
done
[ -n "$done_box" ] || fail "no \"Готово!\" message appeared"
sleep 0.5
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Инфо$' >/dev/null 2>&1 || break
  sleep 0.2
done
sleep 1

# The README's screenshot: the main window after the run, slots filled and the bar full.
shots="$build/screenshots"
mkdir -p "$shots"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/screenshot.png" \
  || fail "could not take the screenshot"

# The settings window: Меню > Настройки, tick the .ztmp option, apply with Enter.
menu_y=$((Y + (HEIGHT - 282) / 2))
xdotool mousemove $((client_x + 20)) "$menu_y" click 1
sleep 0.5
click 40 10    # Настройки, the first entry under the menu bar
settings=
for _ in $(seq 50); do
  settings=$(xdotool search --onlyvisible --name '^Настройки$' 2>/dev/null | head -1)
  [ -n "$settings" ] && break
  sleep 0.2
done
[ -n "$settings" ] || fail "the settings window did not open"
sleep 0.5
xdotool key space  # the check box has the focus at the first opening
sleep 0.3
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$shots/screenshot-settings.png" \
  || fail "could not take the settings screenshot"
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^Настройки$' >/dev/null 2>&1 || break
  sleep 0.2
done
xdotool search --onlyvisible --name '^Настройки$' >/dev/null 2>&1 && fail "Enter did not close the settings window"
sleep 0.5

xdotool key Escape
status=
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; status=$?; break; fi
  sleep 0.2
done
[ -n "$status" ] || fail "Escape did not end the program"
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"

same_file() { [ "$(stat -c %i "$1")" = "$(stat -c %i "$2")" ] || fail "$1 and $2 are not one file"; }
for f in maps/de_dust2.bsp sound/ambience/wind.wav maps/cs_office.bsp halflife.wad; do
  [ -f "$game1/cstrike/$f" ] && [ -f "$game2/cstrike/$f" ] || fail "cstrike/$f is not in both folders"
  same_file "$game1/cstrike/$f" "$game2/cstrike/$f"
done

# The settings were written on the way out: slots 1 and 2 checked, 3 not.
wine reg query 'HKLM\SOFTWARE\Тандемир' /reg:32 </dev/null >"$work/reg.txt" 2>&1 \
  || wine reg query 'HKLM\SOFTWARE\WOW6432Node\Тандемир' </dev/null >"$work/reg.txt" 2>&1
tr -d '\r' <"$work/reg.txt" | grep -Eq 'CheckBox1[[:space:]]+REG_DWORD[[:space:]]+0x1' || fail "CheckBox1 was not stored as 1"
tr -d '\r' <"$work/reg.txt" | grep -Eq 'CheckBox3[[:space:]]+REG_DWORD[[:space:]]+0x0' || fail "CheckBox3 was not stored as 0"
tr -d '\r' <"$work/reg.txt" | grep -Eq 'isDeleteZTMP[[:space:]]+REG_DWORD[[:space:]]+0x1' || fail "the .ztmp option was not stored"

rm -rf "$work"
if [ "${TANDEMIR_UPDATE_SCREENSHOTS:-0}" = 1 ]; then
  mkdir -p "$root/docs"
  cp "$shots/screenshot.png" "$shots/screenshot-settings.png" "$root/docs/"
fi
echo "e2e-ui: passed (screenshots in $shots)"
