#!/usr/bin/env bash
# The folders depend one way: ui -> settings, engine, base; cli -> engine, base; engine -> base;
# base and settings on nothing of the project but base. Inside the engine the rooms do too:
# fs <- link <- run, game <- find (run and game side by side; find only reads, through game's walk). A source that includes against the grain
# fails this check by name.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
status=0
# forbid FOLDER PATTERN: no source in FOLDER includes a project header matching PATTERN.
forbid() {
  local hits
  hits=$(grep -rnE "^#include \"($2)/" "$1" --include='*.h' --include='*.cpp' || true)
  if [ -n "$hits" ]; then
    echo "layering: $1 must not include $2:" >&2
    echo "$hits" >&2
    status=1
  fi
}
forbid base 'engine|settings|ui|cli|tests'
forbid engine 'settings|ui|cli|tests'
forbid engine/fs 'engine/(link|run|game|find)'
forbid engine/link 'engine/(run|game|find)'
forbid engine/run 'engine/(game|find)'
forbid engine/game 'engine/(run|find)'
forbid engine/find 'engine/run'
forbid settings 'engine|ui|cli|tests'
forbid cli 'settings|ui|tests'
forbid ui 'cli|tests'
[ $status -eq 0 ] && echo "layering: passed"
exit $status
