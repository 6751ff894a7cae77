#!/usr/bin/env bash
# Runs a Windows program of this build tree under Wine: wine-run.sh BUILD_DIR PROGRAM [ARGS...]
# CTest uses it as the cross-compiling emulator.
#
# The program's output goes through files, not straight to our stdout/stderr: Wine's helper
# processes (services, winedevice, explorer) are started on demand by the first program that needs
# them, inherit its standard handles, and outlive it under the persistent wineserver. Had they
# inherited CTest's pipes, CTest would wait for end-of-file forever.
#
# On a loaded machine Wine itself now and then fails to start a program, now and then without a
# word and with any exit code; that is not the test's failure. Every program run here writes
# something on its standard output once it runs (a GoogleTest program its banner, which it flushes
# before any test starts), so a start that wrote nothing there, and nothing but Wine's own lines on
# stderr, did not run the program: it is started again, at most twice, and said so on stderr. A
# program that wrote anything ran, and is never run again: a test that ran and failed stays failed.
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

# Whether the start just made never ran the program (see above).
did_not_start() {
  [ ! -s "$out" ] && only_wine_lines "$err"
}

wine "$@" >"$out" 2>"$err"
rc=$?
for again in 1 2; do
  did_not_start || break
  cat "$err" >&2
  echo "wine-run: the program wrote nothing (exit $rc): Wine did not start it; starting it again ($again of 2)" >&2
  wine "$@" >"$out" 2>"$err"
  rc=$?
done
cat "$out"
cat "$err" >&2
exit $rc
