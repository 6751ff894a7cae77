#!/usr/bin/env bash
# Installs what is missing, builds both trees and runs every test; exits non-zero if any failed.
#
# Two kinds of tests, one place each:
#  - Test executables are registered with CTest (tandemir_add_test in cmake/TandemirTest.cmake) and
#    run here by ctest in build/native, then in build/windows, where CTest starts each one through
#    Wine (scripts/wine-run.sh is the tree's CMAKE_CROSSCOMPILING_EMULATOR).
#  - Scripts that drive whole programs across both trees (end-to-end, screenshots, crash runs) are
#    executable files tests/scripts/*.sh. They are not registered with CTest; this script runs each
#    one as `SCRIPT BUILD_NATIVE BUILD_WINDOWS` (absolute paths) after ctest, with DISPLAY set to
#    the Xvfb started here and the Windows tree's Wine prefix up. Exit 0 means passed.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh || exit 1
bash scripts/build.sh || exit 1

native="$root/build/native"
windows="$root/build/windows"
failed=()

# Our own Xvfb on a free display, for Windows tests that open windows; only it is stopped at the end.
xvfb_pid=
stop_all() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
  (. scripts/wine-env.sh "$windows" && tandemir_wine_down)
}
trap stop_all EXIT

start_xvfb() {
  local n i
  for n in $(seq 91 150); do
    if [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; then continue; fi
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >"$root/build/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for i in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    sleep 0.2  # a server that lost the race for this display exits right after starting
    if kill -0 "$xvfb_pid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
      export DISPLAY=":$n"
      return 0
    fi
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
  done
  return 1
}
if ! start_xvfb; then
  echo "test.sh: could not start Xvfb" >&2
  failed+=("Xvfb")
fi

echo "== native tests"
ctest --test-dir "$native" --output-on-failure --timeout 900 || failed+=("native ctest")

echo "== Windows tests under Wine"
# Create the prefix before the first test so its one-time set-up is not charged to a test.
(. scripts/wine-env.sh "$windows" && tandemir_wine_up)
ctest --test-dir "$windows" --output-on-failure --timeout 900 || failed+=("windows ctest")

shopt -s nullglob
for script in tests/scripts/*.sh; do
  if [ ! -x "$script" ]; then
    echo "test.sh: $script is not executable, not run" >&2
    failed+=("$script (not executable)")
    continue
  fi
  echo "== $script"
  "$root/$script" "$native" "$windows" </dev/null || failed+=("$script")
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all tests passed"
