#!/usr/bin/env bash
# Runs a Windows program of this build tree under Wine: wine-run.sh BUILD_DIR PROGRAM [ARGS...]
# CTest uses it as the cross-compiling emulator.
#
# The program's output goes through files, not straight to our stdout/stderr: Wine's helper
# processes (services, winedevice, explorer) are started on demand by the first program that needs
# them, inherit its standard handles, and outlive it under the persistent wineserver. Had they
# inherited CTest's pipes, CTest would wait for end-of-file forever.
#
# On a loaded machine Wine itself now and then fails to start a program; that is not the test's
# failure, so such a start is tried once more and said so on stderr. Wine could not start the
# program when the program wrote nothing at all (stderr holds at most Wine's own lines) and the
# exit code is the loader's: the low byte of the NTSTATUS that stopped the process before it ran
# (53: c0000135, a DLL or the program not found; 66: c0000142, a DLL's start-up failed; 123:
# c000007b, not a valid program), 126 or 127 (Wine's loader could not be run at all), or 1 with a
# line of Wine's own (the loader's fatal errors, the wineserver's among them, print "wine: ..." and
# exit 1).
# A program that ran always writes something (a GoogleTest program at least its banner on stdout),
# so a test that ran and failed, exit code 1 included, is never run again.
set -u
. "$(dirname "$0")/wine-env.sh" "$1"
shift
tandemir_wine_up
out=$(mktemp "${TMPDIR:-/tmp}/tandemir-wine.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/tandemir-wine.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT

# Whether every line of FILE is one Wine writes itself: the loader's and the server's messages, and
# its debug channels' "0024:err:..." lines.
only_wine_lines() {
  ! grep -Evq '^(wine(server)?:|wine client error|[0-9a-f]{4}:(err|fixme|warn|trace):)' "$1"
}

# Whether the start just made failed in Wine, before the program ran (see above).
did_not_start() {
  [ ! -s "$out" ] && only_wine_lines "$err" || return 1
  case $rc in
    53 | 66 | 123 | 126 | 127) return 0 ;;
    1) grep -Eq '^wine(server)?:' "$err" ;;
    *) return 1 ;;
  esac
}

wine "$@" >"$out" 2>"$err"
rc=$?
if did_not_start; then
  cat "$err" >&2
  echo "wine-run: the program did not start (exit $rc, no output); starting it once more" >&2
  wine "$@" >"$out" 2>"$err"
  rc=$?
fi
cat "$out"
cat "$err" >&2
exit $rc
