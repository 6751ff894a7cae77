#!/usr/bin/env bash
# Runs a Windows program of this build tree under Wine: wine-run.sh BUILD_DIR PROGRAM [ARGS...]
# CTest uses it as the cross-compiling emulator.
set -u
. "$(dirname "$0")/wine-env.sh" "$1"
shift
tandemir_wine_up
exec wine "$@"
