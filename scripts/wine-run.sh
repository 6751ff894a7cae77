#!/usr/bin/env bash
# Runs a Windows program of this build tree under Wine: wine-run.sh BUILD_DIR PROGRAM [ARGS...]
# CTest uses it as the cross-compiling emulator.
#
# The program's output goes through files, not straight to our stdout/stderr: Wine's helper
# processes (services, winedevice, explorer) are started on demand by the first program that needs
# them, inherit its standard handles, and outlive it under the persistent wineserver. Had they
# inherited CTest's pipes, CTest would wait for end-of-file forever.
set -u
. "$(dirname "$0")/wine-env.sh" "$1"
shift
tandemir_wine_up
out=$(mktemp "${TMPDIR:-/tmp}/tandemir-wine.XXXXXX")
err=$(mktemp "${TMPDIR:-/tmp}/tandemir-wine.XXXXXX")
trap 'rm -f "$out" "$err"' EXIT
wine "$@" >"$out" 2>"$err"
rc=$?
cat "$out"
cat "$err" >&2
exit $rc
