#!/usr/bin/env bash
# End to end through the window, as a user would: starts tandemir.exe under Wine with two game
# folders stored in its settings, checks their slots with the mouse, starts the run, dismisses
# "Готово!", runs again into a file where the other game has a folder and dismisses the warning,
# turns the .ztmp option on in the settings window, leaves with Escape, and checks that the folders
# were linked and the settings stored. Saves screenshot.png (main window after the run),
# screenshot-done.png and screenshot-failures.png (the two completion messages) and
# screenshot-settings.png (settings window) in the build tree's screenshots folder; with
# TANDEMIR_UPDATE_SCREENSHOTS=1 also into docs/, where the README shows them.
# Usage: e2e-ui.sh [BUILD_NATIVE] BUILD_WINDOWS   (the last argument is the Windows build tree)
e2e_name=e2e-ui
. "$(dirname "$0")/e2e-common.bash" "$@"

# Two game folders, one named with letters outside the Russian code page, on a drive D: of the
# prefix, where a player keeps games (and the screenshots show a path such as a player has).
drive="$work/drive-d"
mkdir -p "$drive/Games"
ln -sfn "$drive" "$WINEPREFIX/dosdevices/d:"
# The drive goes with the script: later runs in this prefix must not see a drive to nowhere.
eval "$(declare -f cleanup | sed '1s/^cleanup/common_cleanup/')"
cleanup() { rm -f "$WINEPREFIX/dosdevices/d:"; common_cleanup; }
game1="$drive/Games/cs-первая"
game2="$drive/Games/cs-Ελλάδα"
for g in "$game1" "$game2"; do make_game "$g"; mkdir -p "$g/cstrike/maps" "$g/cstrike/sound/ambience"; done
printf 'dust2' >"$game1/cstrike/maps/de_dust2.bsp"
printf 'wind' >"$game1/cstrike/sound/ambience/wind.wav"
printf 'office' >"$game2/cstrike/maps/cs_office.bsp"
printf 'textures' >"$game2/cstrike/halflife.wad"

# Stored settings: both folders in slots 1 and 2, but only slot 3 checked, so the default does not
# check 1 and 2 for us.
import_settings '"CheckBox3"=dword:00000001' \
  '"Edit1"="D:\\Games\\cs-первая"' '"Edit2"="D:\\Games\\cs-Ελλάδα"' \
  '"isDeleteZTMP"=dword:00000000'

# shoot_box WINDOW FILE: a message box with the frame the window manager draws around it.
shoot_box() {
  import -window "$1" -frame +repage "$2" 2>/dev/null || fail "could not take $2"
}

start_app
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
focus_window "$done_box" || fail "\"Готово!\" did not take the focus"
shots="$build/screenshots"
mkdir -p "$shots"
sleep 0.3
shoot_box "$done_box" "$shots/screenshot-done.png"
xdotool key Return
wait_gone 'Инфо'
sleep 1

# The README's screenshot: the main window after the run, slots filled and the bar full.
screenshot "$shots/screenshot.png"

# A second run that meets what it cannot change: a map in game 1 where game 2 has a folder of that
# name. The message lists the failures under a warning.
printf 'x' >"$game1/cstrike/maps/de_x.bsp"
mkdir -p "$game2/cstrike/maps/de_x.bsp"
click 228 264
warning_box=$(wait_window 'Внимание') || fail "no warning came after a run with failures"
sleep 0.5
focus_window "$warning_box" || fail "the warning did not take the focus"
sleep 0.3
shoot_box "$warning_box" "$shots/screenshot-failures.png"
xdotool key Return
wait_gone 'Внимание' || fail "Enter did not close the warning"
sleep 0.5

# The settings window: Меню > Настройки, tick the .ztmp option, apply with Enter.
xdotool mousemove $((client_x + 20)) $((Y + (HEIGHT - 282) / 2)) click 1
sleep 0.5
click 40 10    # Настройки, the first entry under the menu bar
settings=$(wait_window 'Настройки') || fail "the settings window did not open"
sleep 0.5
# Openbox leaves the owned settings window inactive here; activating it, as a user's click would,
# shows its title bar as Windows does in the screenshot.
focus_window "$settings" || fail "the settings window did not take the focus"
sleep 0.3
xdotool key space  # the check box has the focus at the first opening
sleep 0.3
screenshot "$shots/screenshot-settings.png"
focus_window "$settings" || fail "the settings window lost the focus"
xdotool key Return
wait_gone 'Настройки' || fail "Enter did not close the settings window"
sleep 0.5

quit_with_escape

same_file() { [ "$(stat -c %i "$1")" = "$(stat -c %i "$2")" ] || fail "$1 and $2 are not one file"; }
for f in maps/de_dust2.bsp sound/ambience/wind.wav maps/cs_office.bsp halflife.wad; do
  [ -f "$game1/cstrike/$f" ] && [ -f "$game2/cstrike/$f" ] || fail "cstrike/$f is not in both folders"
  same_file "$game1/cstrike/$f" "$game2/cstrike/$f"
done

# The settings were written on the way out: slots 1 and 2 checked, 3 not, the option on.
expect_stored CheckBox1 REG_DWORD 0x1
expect_stored CheckBox3 REG_DWORD 0x0
expect_stored isDeleteZTMP REG_DWORD 0x1

rm -rf "$work"
if [ "${TANDEMIR_UPDATE_SCREENSHOTS:-0}" = 1 ]; then
  mkdir -p "$root/docs"
  cp "$shots/screenshot.png" "$shots/screenshot-settings.png" "$shots/screenshot-done.png" \
    "$shots/screenshot-failures.png" "$root/docs/"
fi
echo "e2e-ui: passed (screenshots in $shots)"
