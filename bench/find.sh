#!/usr/bin/env bash
# The search for games (--find-games) walking a drive of 200 000 folders: a tree four levels deep
# (20 x 20 x 20 x 25 folders under one root) with a few game folders among them, timed natively and,
# where the Windows tree is built, for tandemir-cli.exe under Wine on the same folders (seen as Z:),
# each with the time limit it keeps and how many folders it looked at in it. Writes (or rewrites)
# the "The search for games" section of bench/results.md.
#
#   bash bench/find.sh [--folders N] [--runs R]
#
# --folders  folders in the tree, rounded to whole rows of 25 (default 200000)
# --runs     timed runs per command (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

folders=200000
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --folders) folders=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/find.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
for n in "$folders" "$runs"; do
  case "$n" in ''|*[!0-9]*) echo "bench/find.sh: --folders and --runs need numbers" >&2; exit 2 ;; esac
done
command -v hyperfine >/dev/null || { echo "bench/find.sh: hyperfine is missing" >&2; exit 1; }

. bench/common.sh
bench_prepare bench/find.sh

tree=$data_root/find-$folders
if [ ! -f "$tree/.made" ]; then
  echo "== bench/find.sh: making $folders folders in $tree" >&2
  rm -rf "$tree"
  python3 - "$tree" "$folders" <<'PY'
import os, sys
root, wanted = sys.argv[1], int(sys.argv[2])
leaves = max(1, wanted // 25)
made = 0
for a in range(20):
    for b in range(20):
        for c in range(20):
            if made >= leaves: break
            base = os.path.join(root, f"a{a:02}", f"b{b:02}", f"c{c:02}")
            for d in range(25):
                os.makedirs(os.path.join(base, f"d{d:02}"))
            made += 1
# Games at two, three and four levels, and one at five, which the walk does not reach.
for game in ["a00/Games", "a03/b07/CS 1.6", "a19/b19/c19/Half-Life", "a05/b05/c05/d05/Deep"]:
    path = os.path.join(root, game)
    os.makedirs(os.path.join(path, "cstrike", "maps"), exist_ok=True)
    open(os.path.join(path, "hl.exe"), "w").close()
PY
  touch "$tree/.made"
fi
count=$(find "$tree" -type d | wc -l)
echo "== bench/find.sh: $count folders" >&2

out=build/bench-results
mkdir -p "$out"
rows=()
# measure NAME COMMAND...: hyperfine's mean and spread, and what the last run says of the walk.
measure() {
  local name=$1; shift
  hyperfine --warmup 1 --runs "$runs" --export-json "$out/find-$name.json" -- "$(printf '%q ' "$@")" >&2
  "$@" >"$out/find-$name.out" 2>/dev/null
  local mean spread looked limit cut games
  mean=$(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print(f\"{r['mean']:.2f}\")" "$out/find-$name.json")
  spread=$(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print(f\"{r['min']:.2f}–{r['max']:.2f}\")" "$out/find-$name.json")
  read -r looked limit cut games < <(python3 -c "
import json, sys
r = json.load(open(sys.argv[1], encoding='utf-8'))
print(r['foldersLooked'], r['walkTimeLimitSeconds'], 'cut' if r['walkTimedOut'] else 'whole', len(r['games']))" "$out/find-$name.out")
  rows+=("| $name | $mean s ($spread) | $looked | $limit s | $cut | $games |")
}

measure native "$cli" --find-games --json "$tree"
# The floor of any walk of the same folders: find, which reads the entries and nothing else.
hyperfine --warmup 1 --runs "$runs" --export-json "$out/find-floor.json" -- "find $(printf '%q' "$tree") -type d" >&2
floor=$(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print(f\"{r['mean']:.2f} s ({r['min']:.2f}–{r['max']:.2f})\")" "$out/find-floor.json")
rows+=("| \`find -type d\` (the floor) | $floor | $count | | whole | |")
wine_cli=$PWD/build/windows/cli/tandemir-cli.exe
if [ -f "$wine_cli" ] && command -v wine >/dev/null; then
  . scripts/wine-env.sh build/windows
  tandemir_wine_up
  measure wine wine "$wine_cli" --find-games --json "Z:${tree//\//\\}"
fi

section="## The search for games (\`bench/find.sh\`)

\`tandemir-cli --find-games --json\` walking one root of $count folders (20 × 20 × 20 × 25 under it,
four levels, with four game folders: at two, three and four levels, and one at five that the walk
does not reach), $runs runs after a warm-up, on $(nproc) shared cores, beside \`find\` over the same
folders. The walk stops at its time
limit with what it has; \"whole\" means it looked at every folder within the limit. The Steam part reads
one registry value and one small file: nothing to time here (no Steam), and under a second in the
finder's table (tests/engine/FinderTest.cpp).

| Tool | Time | Folders looked at | Limit | Walk | Games found |
|---|---|---|---|---|---|
$(printf '%s\n' "${rows[@]}")
"
python3 - bench/results.md "$section" <<'PY'
import sys, re
path, section = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
pattern = re.compile(r"## The search for games \(`bench/find.sh`\)\n.*?(?=\n## |\Z)", re.S)
if pattern.search(text):
    text = pattern.sub(section.rstrip("\n") + "\n", text)
else:
    marker = "## Notes on this round"
    text = text.replace(marker, section + "\n" + marker) if marker in text else text + "\n" + section
open(path, "w", encoding="utf-8").write(text)
PY
echo "== bench/find.sh: written to bench/results.md" >&2
printf '%s\n' "${rows[@]}"
