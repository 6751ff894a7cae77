#!/usr/bin/env bash
# Configures and builds both trees: build/native (host compiler) and build/windows (MinGW-w64).
# Usage: build.sh [native|windows]...   (both when none is named)
# TANDEMIR_TARGET=name builds only that target (run.sh needs just the program, not every test).
set -euo pipefail
cd "$(dirname "$0")/.."

trees=("$@")
[ ${#trees[@]} -eq 0 ] && trees=(native windows)

for tree in "${trees[@]}"; do
  dir="build/$tree"
  args=(-S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
  case "$tree" in
    native) ;;
    windows) args+=(-DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake") ;;
    *) echo "build.sh: unknown tree '$tree' (native or windows)" >&2; exit 2 ;;
  esac
  # Configuring again is quick once cached, and repairs a tree whose first configure failed.
  cmake "${args[@]}" >/dev/null
  cmake --build "$dir" -j2 ${TANDEMIR_TARGET:+--target "$TANDEMIR_TARGET"}
done
