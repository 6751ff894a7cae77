# Sourced by the scripts that need a display. tandemir_xvfb_up starts an Xvfb of our own on the
# first free display number from 90 up, exports DISPLAY and sets tandemir_xvfb_pid; the caller
# stops exactly that process (tandemir_xvfb_down), never another one.
# tandemir_openbox_up starts a window manager (Openbox) on $DISPLAY, so that windows get title bars
# as on a desktop; tandemir_openbox_down stops that one process again.
tandemir_xvfb_pid=
tandemir_openbox_pid=

tandemir_xvfb_up() {
  local n
  for n in $(seq 90 150); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    tandemir_xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$tandemir_xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    sleep 0.2  # a server that lost the race for this display exits right after starting
    if kill -0 "$tandemir_xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    wait "$tandemir_xvfb_pid" 2>/dev/null
    tandemir_xvfb_pid=
  done
  return 1
}

tandemir_xvfb_down() {
  if [ -n "$tandemir_xvfb_pid" ]; then
    kill "$tandemir_xvfb_pid" 2>/dev/null
    wait "$tandemir_xvfb_pid" 2>/dev/null
    tandemir_xvfb_pid=
  fi
  return 0
}

# A window manager names a window of its own on the root window; the name outlives a manager that
# died without cleaning up, so the window must exist too.
tandemir_wm_running() {
  local id
  id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # *//p')
  [ -n "$id" ] && xwininfo -id "$id" >/dev/null 2>&1
}

tandemir_openbox_up() {  # tandemir_openbox_up [LOG]: Openbox's messages go to LOG
  local log=${1:-/dev/null} attempt _
  # Another window manager on this display would make ours exit at once: leave that one be.
  tandemir_wm_running && return 0
  # A second attempt when the first one exits before it manages the screen.
  for attempt in 1 2; do
    openbox --sm-disable </dev/null >>"$log" 2>&1 &
    tandemir_openbox_pid=$!
    for _ in $(seq 100); do
      tandemir_wm_running && return 0
      kill -0 "$tandemir_openbox_pid" 2>/dev/null || break
      sleep 0.1
    done
    tandemir_openbox_down
  done
  return 1
}

tandemir_openbox_down() {
  if [ -n "$tandemir_openbox_pid" ]; then
    kill "$tandemir_openbox_pid" 2>/dev/null
    wait "$tandemir_openbox_pid" 2>/dev/null
    tandemir_openbox_pid=
  fi
  return 0
}

# Waits up to 30 s for the program's main window on this display and sets `window` to its id
# (empty when it did not appear).
tandemir_main_window() {
  local _
  window=
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name '^Тандемир \(v1\.1\)$' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && return 0
    sleep 0.2
  done
  return 1
}
