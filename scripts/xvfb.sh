# Sourced by the scripts that need a display. tandemir_xvfb_up starts an Xvfb of our own on the
# first free display number from 90 up, exports DISPLAY and sets tandemir_xvfb_pid; the caller
# stops exactly that process (tandemir_xvfb_down), never another one.
tandemir_xvfb_pid=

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
