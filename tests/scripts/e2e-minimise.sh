#!/usr/bin/env bash
# Minimise from the settings window and restore, under a window manager, as a user would: the
# settings window's minimise button takes the whole program down; the program's taskbar entry (the
# main window) brings it back. Both windows must come back drawn as they were, the main window
# still disabled while the settings window is open, and enabled again once it is closed.
# Screenshots of each step stay in the build tree's screenshots folder (minimise-*.png).
# Usage: e2e-minimise.sh [BUILD_NATIVE] BUILD_WINDOWS   (the last argument is the Windows build tree)
e2e_name=e2e-minimise
. "$(dirname "$0")/e2e-common.bash" "$@"
command -v compare >/dev/null || fail "ImageMagick's compare is missing"

shots="$build/screenshots"
mkdir -p "$shots"

import_settings '"isDeleteZTMP"=dword:00000000'
start_app

# wm_state WINDOW: Normal or Iconic, as the window manager keeps it.
wm_state() { xprop -id "$1" WM_STATE 2>/dev/null | sed -n 's/.*window state: *//p'; }

# geometry WINDOW: "X Y WIDTH HEIGHT" of the window's own area on the screen, without the frame.
geometry() {
  xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left [XY]: *//p; s/^ *Width: *//p; s/^ *Height: *//p' | xargs
}

# The whole screen as it is now, for the pixel checks; the main window with its frame, for people.
grab() {  # grab NAME
  import -window root "$work/$1-screen.png" || fail "could not take the screen"
  screenshot "$shots/minimise-$1.png"
}

# region SCREEN X Y W H OUT: a part of a screen picture.
region() { convert "$1" -crop "$4x$5+$2+$3" +repage "$6"; }

# brightness IMAGE: the mean grey level, 0 (black) to 1 (white).
brightness() { convert "$1" -colorspace Gray -format '%[fx:mean]' info:; }

# differing IMAGE1 IMAGE2: how many pixels differ by more than a little.
differing() { compare -metric AE -fuzz 8% "$1" "$2" null: 2>&1 | sed 's/[^0-9.].*//'; }

# Меню > Настройки, then the settings window activated as a user's click would (Openbox leaves an
# owned window inactive when it appears).
xdotool mousemove $((client_x + 20)) $((Y + (HEIGHT - 282) / 2)) click 1
sleep 0.5
click 40 10
settings=$(wait_window 'Настройки') || fail "the settings window did not open"
sleep 0.5
focus_window "$settings" || fail "the settings window did not take the focus"
sleep 0.5
read -r sx sy sw sh <<<"$(geometry "$settings")"
grab open

# The settings window's minimise: the window manager iconifies it, Wine hands that on as SC_MINIMIZE.
xdotool windowminimize --sync "$settings" || fail "could not minimise the settings window"
for _ in $(seq 50); do [ "$(wm_state "$app_window")" = Iconic ] && break; sleep 0.2; done
[ "$(wm_state "$app_window")" = Iconic ] || fail "minimising the settings window left the main window up"
sleep 0.5
import -window root "$work/minimised-screen.png" || fail "could not take the screen"
cp "$work/minimised-screen.png" "$shots/minimise-minimised.png"

# The taskbar's restore: the main window is asked to come back.
xdotool windowactivate "$app_window" 2>/dev/null
for _ in $(seq 50); do [ "$(wm_state "$app_window")" = Normal ] && break; sleep 0.2; done
[ "$(wm_state "$app_window")" = Normal ] || fail "the main window did not come back"
settings=$(wait_window 'Настройки') || fail "the settings window did not come back with the main window"
[ "$(wm_state "$settings")" = Normal ] || fail "the settings window is still $(wm_state "$settings")"

# The main window's own area, with the settings window's place and frame (whose title bar is drawn
# active or not) painted over in both pictures: the rest must look as before the minimise, controls
# and all, and not black. The settings window's client area must look as at the opening, but for
# the check box's focus frame. Repainting takes a moment: a few pictures are taken before giving up.
fl=0 fr=0 ft=0 fb=0
extents=$(xprop -id "$settings" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p')
[ -n "$extents" ] && IFS=', ' read -r fl fr ft fb <<<"$extents"
main_area() {  # main_area SCREEN OUT
  convert "$1" -fill black -draw "rectangle $((sx - fl)),$((sy - ft)) $((sx + sw + fr - 1)),$((sy + sh + fb - 1))" \
    -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$2"
}
main_area "$work/open-screen.png" "$work/main-open.png"
region "$work/open-screen.png" "$sx" "$sy" "$sw" "$sh" "$work/settings-open.png"
problem=
for _ in $(seq 10); do
  sleep 0.5
  grab restored
  main_area "$work/restored-screen.png" "$work/main-restored.png"
  region "$work/restored-screen.png" "$sx" "$sy" "$sw" "$sh" "$work/settings-restored.png"
  light=$(brightness "$work/main-restored.png")
  main_changed=$(differing "$work/main-open.png" "$work/main-restored.png")
  settings_changed=$(differing "$work/settings-open.png" "$work/settings-restored.png")
  if ! awk -v b="$light" 'BEGIN { exit !(b > 0.5) }'; then
    problem="the main window came back dark (mean grey $light)"
  elif [ "${main_changed%.*}" -ge 200 ]; then
    problem="the main window came back other than it was: $main_changed pixels differ"
  elif [ "${settings_changed%.*}" -ge 600 ]; then
    problem="the settings window came back other than it was: $settings_changed pixels differ"
  else
    problem=
    break
  fi
done
[ -z "$problem" ] || fail "$problem (see $shots/minimise-restored.png)"

# Still disabled: a click on slot 3's check box changes nothing while the settings window is open.
slot3() { region "$1" $((client_x + 8)) $((client_y + 56)) 89 17 "$2"; }
click 16 64
sleep 0.5
import -window root "$work/clicked-screen.png"
slot3 "$work/restored-screen.png" "$work/slot3-before.png"
slot3 "$work/clicked-screen.png" "$work/slot3-clicked.png"
[ "$(differing "$work/slot3-before.png" "$work/slot3-clicked.png")" = 0 ] ||
  fail "the main window took a click while the settings window was open"

# "Закрыть окно" (74 x 25 at 122, 48 of the settings window) closes it and enables the main window,
# which then takes the same click: slot 3 checked, as the stored settings show at the exit.
xdotool mousemove $((sx + 159)) $((sy + 60)) click 1
wait_gone 'Настройки' || fail "\"Закрыть окно\" did not close the settings window"
sleep 0.5
click 16 64
quit_with_escape
expect_stored CheckBox3 REG_DWORD 0x1

rm -rf "$work"
echo "e2e-minimise: passed (screenshots in $shots/minimise-*.png)"
