#!/usr/bin/env bash
# Breaks each guard of the engine in turn, in a copy of the sources, and shows which test catches it:
# a guard no test catches is a guard nobody would miss. Run it after any change to engine/fs or
# engine/link; it is not part of the test command (each guard costs a build).
#
#   bash scripts/break-guards.sh [--only NAME]
#
# Prints one row per guard: its name, the test that must fail, and whether it did. Exits non-zero
# when a guard is not caught, or when a guard's code is no longer where this script looks for it
# (then this table needs the new place).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --only) only=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "break-guards: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

# One guard per row: name | file | the guard's code, exactly | what it becomes | test binary | filter.
# Fields are separated by " | "; the code is matched once, as written.
guards=$(cat <<'EOF'
look at what came out | engine/link/Replacement.cpp | if (isTheCheckedFile(look, act.checked)) { | if (look) { | tests/engine/engine_test | Sides/BetweenSteps.WhatAnotherProgramSavedLastIsNeverLost/*
proof before a removal | engine/link/Replacement.cpp | if (!meetsProof(held->identity(&status), expected, proof)) { | if (!held->identity(&status)) { | tests/engine/engine_test | AnotherProgram.SavesUnderANameJustBeforeItsRemovalAndTheFileStays
copy unchanged since made | engine/link/Replacement.cpp | return isTheCheckedFile(now, expected) && now->lastWrite == expected.lastWrite; | return isSameFile(now, expected); | tests/engine/engine_test | Sides/BetweenSteps.AnEditMadeThroughTheNameWhileTheCopyStoodThereIsKept/*
link from the held source (POSIX) | engine/fs/FileSystem_posix.cpp | if (!linksTheHeldFile()) return fs_.createHardLink(newPath, path()); | return fs_.createHardLink(newPath, path()); | tests/engine/engine_test | AnotherProgram.SavesOverTheSourceAsItIsLinkedAndNothingElseIsLinked
look at what a link by name made | engine/link/Replacement.cpp | if (source.linksTheHeldFile() && !made) return SourceLink::Linked; | return SourceLink::Linked; | tests/engine/engine_test | AnotherProgram.SavesOverTheSourceAsItIsLinkedAndNothingElseIsLinked
new name of the size decided on | engine/link/Replacement.cpp | if (!isTheCheckedFile(placed, sourceSeen) \|\| placed->size != target.seen.size) { | if (false) { | tests/engine/engine_test | AnotherProgram.SavesOverTheSourceAsItIsLinkedAndNothingElseIsLinked
taking before removal | engine/fs/GameFolders.cpp | const Path taken = folderOf(path_) + "\\" + takingName(first_.index); | const Path taken = path_; | tests/engine/engine_test | AnotherProgram.SavesUnderANameJustBeforeItsRemovalAndTheFileStays
no-follow opening of roots | engine/fs/FileSystem_posix.cpp | at.reset(openat(at.get(), name.c_str(), O_PATH \| O_DIRECTORY \| O_NOFOLLOW \| O_CLOEXEC)); | at.reset(openat(at.get(), name.c_str(), O_PATH \| O_DIRECTORY \| O_CLOEXEC)); | tests/engine/engine_test | AnotherProgram.SwapsAGameFolderAroundItsOpeningAndTheRunActsOnlyWhereItOpened
in-step memory forgets an exchange | engine/link/InStepFileSystem.cpp | forgetFolderOf(a);\n    forgetFolderOf(b);\n    return PassThroughGameFolders::exchange(a, b); | return PassThroughGameFolders::exchange(a, b); | tests/engine/engine_test | InStepMemoryRows.EveryCallThatChangesAFolderForgetsIt
leftover rule | engine/link/Leftovers.cpp | return beginsIt();\n} | return true;\n} | tests/engine/engine_test | Sides/Leftovers.GoOnlyOnProofAndEveryCommandKeepsTheOneRule/*
detach's free space | engine/game/Detach.cpp | if (result.bytesNeeded > free->freeBytes) return | if (false) return | tests/engine/engine_test | Cases/DetachOnAFullDisk.*
EOF
)

scratch="$root/build/guards"
src="$scratch/src"
build="$scratch/native"
mkdir -p "$scratch"
# A copy of the sources as they are now, committed or not; only this copy is ever broken.
rm -rf "$src"
mkdir -p "$src"
(cd "$root" && tar --exclude=./build --exclude=./.git -cf - .) | (cd "$src" && tar -xf -)
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$build" -j2 >/dev/null || { echo "break-guards: the unbroken copy does not build" >&2; exit 1; }

status=0
printf '| %-38s | %-86s | %s |\n' "Guard broken" "Test that must fail" "Result"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..40})" "$(printf -- '-%.0s' {1..88})" "--------"
while IFS= read -r row; do
  [ -z "$row" ] && continue
  name=$(awk -F' [|] ' '{print $1}' <<<"$row")
  file=$(awk -F' [|] ' '{print $2}' <<<"$row")
  code=$(awk -F' [|] ' '{print $3}' <<<"$row")
  broken=$(awk -F' [|] ' '{print $4}' <<<"$row")
  binary=$(awk -F' [|] ' '{print $5}' <<<"$row")
  filter=$(awk -F' [|] ' '{print $6}' <<<"$row")
  [ -n "$only" ] && [ "$only" != "$name" ] && continue
  target="$src/$file"
  cp "$target" "$target.unbroken"
  if ! python3 - "$target" "$code" "$broken" <<'PY'
import sys
path, code, broken = sys.argv[1], sys.argv[2].replace('\\n', '\n').replace('\\|', '|'), sys.argv[3].replace('\\n', '\n').replace('\\|', '|')
text = open(path).read()
if text.count(code) != 1:
    sys.exit(1)
open(path, 'w').write(text.replace(code, broken))
PY
  then
    printf '| %-38s | %-86s | %s |\n' "$name" "$filter" "GUARD NOT FOUND in $file"
    status=1
    mv "$target.unbroken" "$target"
    continue
  fi
  if ! cmake --build "$build" -j2 >"$scratch/build.log" 2>&1; then
    result="does not build (see $scratch/build.log)"
    status=1
  elif "$build/$binary" --gtest_filter="$filter" >"$scratch/$(tr ' ' '-' <<<"$name").log" 2>&1; then
    result="NOT CAUGHT"
    status=1
  else
    result="caught"
  fi
  printf '| %-38s | %-86s | %s |\n' "$name" "$filter" "$result"
  mv "$target.unbroken" "$target"
  touch "$target"
done <<<"$guards"
cmake --build "$build" -j2 >/dev/null 2>&1
exit $status
