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
. scripts/xvfb.sh
stop_all() {
  tandemir_xvfb_down
  (. scripts/wine-env.sh "$windows" && tandemir_wine_down)
}
trap stop_all EXIT

if ! tandemir_xvfb_up; then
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
