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
native="$root/build/native"
windows="$root/build/windows"
failed=()
# Test programs run side by side, one a core; tests that share something (the display) say so in
# their CTest properties (cmake/TandemirTest.cmake).
jobs=$(nproc 2>/dev/null || echo 2)

# The wall time of each part, printed at the end whatever happened: what to look at when the whole
# comes near the CI's limit.
parts=()
run_part() {  # run_part NAME COMMAND...: runs COMMAND and keeps its time under NAME
  local name=$1 start=$SECONDS status
  shift
  "$@"
  status=$?
  parts+=("$name|$((SECONDS - start))")
  return $status
}
print_times() {
  local part name seconds
  echo "== times (wall clock)"
  for part in "${parts[@]}"; do
    name=${part%|*} seconds=${part##*|}
    printf '  %-34s %3dm%02ds\n' "$name" $((seconds / 60)) $((seconds % 60))
  done
  printf '  %-34s %3dm%02ds\n' "all of test.sh" $((SECONDS / 60)) $((SECONDS % 60))
}

# Our own Xvfb on a free display, for Windows tests that open windows; only it is stopped at the end.
. scripts/xvfb.sh
package_ahead=
stop_all() {
  [ -n "$package_ahead" ] && kill -- -"$package_ahead" 2>/dev/null
  tandemir_xvfb_down
  [ -d "$windows" ] && (. scripts/wine-env.sh "$windows" && tandemir_wine_down)
  print_times
}
trap stop_all EXIT

run_part "install-deps" bash scripts/install-deps.sh || exit 1
run_part "build" bash scripts/build.sh || exit 1

# The package's Release tree (build/package-windows) shares nothing with the two test trees: it is
# built beside the tests at the lowest priority, on the time they leave (the end-to-end scripts
# mostly wait for windows), and tests/scripts/package-check.sh, which waits for it, finds it built.
setsid nice -n 19 bash scripts/package.sh >"$root/build/package-ahead.log" 2>&1 </dev/null &
package_ahead=$!

if ! tandemir_xvfb_up; then
  echo "test.sh: could not start Xvfb" >&2
  failed+=("Xvfb")
fi

echo "== native tests"
run_part "native ctest" ctest --test-dir "$native" --output-on-failure --timeout 900 -j "$jobs" ||
  failed+=("native ctest")

echo "== Windows tests under Wine"
# Create the prefix and start its one wineserver before the first test, so that their one-time
# set-up is not charged to a test and every test of the pass shares them.
(. scripts/wine-env.sh "$windows" && tandemir_wine_up)
run_part "Windows ctest" ctest --test-dir "$windows" --output-on-failure --timeout 900 -j "$jobs" ||
  failed+=("windows ctest")

shopt -s nullglob
for script in tests/scripts/*.sh; do
  if [ ! -x "$script" ]; then
    echo "test.sh: $script is not executable, not run" >&2
    failed+=("$script (not executable)")
    continue
  fi
  echo "== $script"
  if [ "$script" = tests/scripts/package-check.sh ] && [ -n "$package_ahead" ]; then
    # Whatever went wrong there, the script's own run of scripts/package.sh reports.
    run_part "package build (the rest of it)" wait "$package_ahead"
    package_ahead=
  fi
  run_part "$script" "$root/$script" "$native" "$windows" </dev/null || failed+=("$script")
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "test.sh: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "test.sh: all tests passed"
