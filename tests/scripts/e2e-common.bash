# Sourced by the end-to-end scripts: the program under Wine on a display, driven with xdotool.
# Before sourcing, set e2e_name (for messages) and pass the script's arguments on:
#   e2e_name=e2e-x; . "$(dirname "$0")/e2e-common.bash" "$@"
# A script with a display and program of its own takes only the functions that need neither:
#   e2e_functions_only=1; . "$(dirname "$0")/e2e-common.bash"

# focus_window WINDOW: makes WINDOW (an X window id) the one that takes keys, and waits until it
# is, so that keys sent next reach it and not whatever had the focus before (another window, or a
# dialog that has not come up yet). Under a window manager the window is activated, as a user's
# click would; without one the X focus is set on it. Fails when it does not take the focus.
focus_window() {
  local _ have
  for _ in $(seq 25); do
    if tandemir_wm_running; then
      timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1
      have=$(xdotool getactivewindow 2>/dev/null)
    else
      timeout 5 xdotool windowfocus --sync "$1" >/dev/null 2>&1
      have=$(xdotool getwindowfocus 2>/dev/null)
    fi
    [ "$have" = "$1" ] && return 0
    sleep 0.2
  done
  return 1
}
[ -n "${e2e_functions_only:-}" ] && return 0

set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ $# -ge 1 ] || { echo "usage: $0 [BUILD_NATIVE] BUILD_WINDOWS" >&2; exit 2; }
build=$(cd "${!#}" && pwd)
exe="$build/ui/tandemir.exe"
[ -f "$exe" ] || { echo "$e2e_name: $exe is missing; build the Windows tree first" >&2; exit 2; }

. "$root/scripts/wine-env.sh" "$build"
. "$root/scripts/xvfb.sh"
work="$build/$e2e_name"
app_pid=
app_window=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null; fi
  tandemir_openbox_down
  tandemir_xvfb_down
}
trap cleanup EXIT
fail() {
  echo "$e2e_name: FAILED: $*" >&2
  [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2
  [ -s "$work/openbox.log" ] && sed 's/^/  openbox: /' "$work/openbox.log" >&2
  exit 1
}

# A display of our own when none is given, and a window manager on it: windows get title bars
# and focus as on a desktop, and the screenshots show them so.
if [ -z "${DISPLAY:-}" ]; then
  tandemir_xvfb_up || fail "could not start Xvfb"
fi
tandemir_wine_up
rm -rf "$work"
mkdir -p "$work"
tandemir_openbox_up "$work/openbox.log" || fail "could not start Openbox"

settings_key='HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Тандемир'

# make_game FOLDER: an empty game folder with its hl.exe.
make_game() { mkdir -p "$1/cstrike"; : >"$1/hl.exe"; }

# import_settings LINE...: replaces the program's key with these .reg value lines.
import_settings() {
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[-%s]\r\n\r\n[%s]\r\n' "$settings_key" "$settings_key"
    printf '%s\r\n' "$@"
  } | iconv -f UTF-8 -t UTF-16 >"$work/settings.reg"
  wine regedit /s "$(winepath -w "$work/settings.reg" 2>/dev/null)" </dev/null >/dev/null 2>&1 \
    || fail "regedit could not import the settings"
}

# reg_path PATH: a folder's Windows path written for a .reg file.
reg_path() { local w; w=$(winepath -w "$1" 2>/dev/null); printf '%s' "${w//\\/\\\\}"; }

# Starts the program and waits for its main window; sets app_window, client_x/client_y (the client
# area's top-left on the screen) and X, Y, WIDTH, HEIGHT (the window's, without the window
# manager's frame).
start_app() {
  wine "$exe" </dev/null >"$work/app.log" 2>&1 &
  app_pid=$!
  local _
  app_window=
  for _ in $(seq 150); do
    app_window=$(xdotool search --onlyvisible --name '^Тандемир \(v1\.1\)$' 2>/dev/null | head -1)
    [ -n "$app_window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended before showing its window"
    sleep 0.2
  done
  [ -n "$app_window" ] || fail "no main window appeared"
  sleep 1
  # xwininfo, not xdotool getwindowgeometry: under a window manager that reparents the window into
  # its frame, xdotool counts the frame's offset twice.
  local info
  info=$(xwininfo -id "$app_window") || fail "could not read the main window's geometry"
  X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  WIDTH=$(sed -n 's/^ *Width: *//p' <<<"$info")
  HEIGHT=$(sed -n 's/^ *Height: *//p' <<<"$info")
  # The client area (282 rows) is at the window's bottom, under the menu bar.
  client_x=$X
  client_y=$((Y + HEIGHT - 282))
}

# click X Y: a click at client coordinates of the main window.
click() { xdotool mousemove $((client_x + $1)) $((client_y + $2)) click 1; sleep 0.3; }

# wait_window TITLE [TRIES]: prints the id of the visible window with exactly that title.
wait_window() {
  local id= _
  for _ in $(seq "${2:-50}"); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# wait_gone TITLE: waits until no visible window has that title.
wait_gone() {
  local _
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  return 1
}

# screenshot FILE: the main window as it is now, with the title bar and borders the window manager
# draws around it (outside X, Y, WIDTH, HEIGHT).
screenshot() {
  local left=0 right=0 top=0 bottom=0 extents
  extents=$(xprop -id "$app_window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p')
  [ -n "$extents" ] && IFS=', ' read -r left right top bottom <<<"$extents"
  import -window root -crop "$((WIDTH + left + right))x$((HEIGHT + top + bottom))+$((X - left))+$((Y - top))" \
    +repage "$1" || fail "could not take $1"
}

# quit_with_escape: Escape must end the program with exit code 0.
quit_with_escape() {
  focus_window "$app_window" || fail "the main window did not take the focus for Escape"
  xdotool key Escape
  local status= _
  for _ in $(seq 100); do
    if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; status=$?; break; fi
    sleep 0.2
  done
  [ -n "$status" ] || fail "Escape did not end the program"
  app_pid=
  [ "$status" -eq 0 ] || fail "the program ended with exit code $status"
}

# stored_values: the program's key as `reg query` prints it, CRs removed.
stored_values() {
  { wine reg query 'HKLM\SOFTWARE\Тандемир' /reg:32 </dev/null 2>/dev/null ||
    wine reg query 'HKLM\SOFTWARE\WOW6432Node\Тандемир' </dev/null 2>/dev/null; } | tr -d '\r'
}

# expect_stored NAME TYPE DATA: one value exactly as reg query prints it (CheckBox1 REG_DWORD 0x1).
expect_stored() {
  stored_values | grep -Fxq "    $1    $2    $3" \
    || fail "$1 is not stored as $2 $3; stored: $(stored_values | grep -E "^ *$1[[:space:]]" | sed 's/^ *//')"
}

# What another program's window shows, control by control (tests/ui/window_texts.cpp).
texts_exe="$build/tests/ui/window-texts.exe"
# texts TITLE: the window's controls as window-texts.exe writes them, into $work/texts.txt.
texts() {
  local _
  for _ in $(seq 20); do
    wine "$texts_exe" "$1" "$(winepath -w "$work/texts.txt" 2>/dev/null)" </dev/null >/dev/null 2>&1 && return 0
    sleep 0.3
  done
  fail "window-texts.exe found no window \"$1\""
}
# The controls read last by texts, as Python sees them: (class, left, top, right, bottom, text).
controls_py='
import sys
def unescape(text):
    out, i = [], 0
    while i < len(text):
        if text[i] == "\\" and i + 1 < len(text):
            out.append({"\\": "\\", "r": "\r", "n": "\n"}[text[i + 1]]); i += 2
        else:
            out.append(text[i]); i += 1
    return "".join(out)
def controls(path):
    for line in open(path, encoding="utf-8"):
        r = line.rstrip("\n").split(" ", 7)
        if r[0] != "window":
            yield r[0], int(r[3]), int(r[4]), int(r[5]), int(r[6]), unescape(r[7] if len(r) > 7 else "")
'
# control_text CLASS [NTH]: the text of the NTH (default 1) control of that class with a text, in
# $work/texts.txt, line breaks as they are.
control_text() {
  python3 -c "$controls_py
found = [c[5] for c in controls(sys.argv[1]) if c[0] == sys.argv[2] and c[5]]
sys.stdout.write(found[int(sys.argv[3]) - 1] if len(found) >= int(sys.argv[3]) else \"\")" "$work/texts.txt" "$1" "${2:-1}"
}
# click_control CLASS TEXT: a mouse click in the middle of the control with that text (from texts.txt).
click_control() {
  local at
  at=$(python3 -c "$controls_py
for c in controls(sys.argv[1]):
    if c[0] == sys.argv[2] and c[5] == sys.argv[3]:
        print((c[1] + c[3]) // 2, (c[2] + c[4]) // 2); break" "$work/texts.txt" "$1" "$2")
  [ -n "$at" ] || fail "no $1 \"$2\" in $(cat "$work/texts.txt")"
  xdotool mousemove ${at% *} ${at#* } click 1
  sleep 0.3
}
# window_enabled: 1 while the window read last by texts takes input.
window_enabled() { sed -n 's/^window \([01]\) .*/\1/p' "$work/texts.txt"; }

# shoot_window ID FILE: a window with the frame the window manager draws around it.
shoot_window() { import -window "$1" -frame +repage "$2" 2>/dev/null || fail "could not take $2"; }
