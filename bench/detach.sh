#!/usr/bin/env bash
# One game given its own copies back (--detach) and the report of what the links save (--report),
# timed on the three folders bench/run.sh makes, beside a re-sync of the same folders and a plain
# copy of the same game (`cp -r`, `cp -a`), with the peak memory of each. Writes (or rewrites) the
# "One game's own copies, and the report" section of bench/results.md, before the content guard's.
# bench/run.sh runs it.
#
#   bash bench/detach.sh [--names N] [--runs R]
#
# --names  files per game folder (default 100000)
# --runs   timed runs per command (default 5)
#
# Every timed --detach starts from folders in step: a three-way run (not timed) links B back.
set -euo pipefail
cd "$(dirname "$0")/.."

names=100000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --names) names=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/detach.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
for n in "$names" "$runs"; do
  case "$n" in ''|*[!0-9]*) echo "bench/detach.sh: --names and --runs need numbers" >&2; exit 2 ;; esac
done
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/detach.sh: $tool is missing" >&2; exit 1; }
done

. bench/common.sh
bench_prepare bench/detach.sh

bench_folders_in_step "$names" detach
out=build/bench-results
mkdir -p "$out"
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'; }
relink="$cli $A $B $C >/dev/null"

echo "== detach: re-sync, --report and --detach B of A B C" >&2
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$out/detach-read.csv" \
  -n resync "$cli $A $B $C" \
  -n report "$cli --report $A $B $C"
# The plain copies go to a new folder beside the three, made afresh before each run.
hyperfine --style basic --runs "$runs" --export-csv "$out/detach-copy.csv" \
  -n detach --prepare "$relink && sync" "$cli --detach $B" \
  -n cp-r --prepare "rm -rf $data/copy && sync" "cp -r $B $data/copy" \
  -n cp-a --prepare "rm -rf $data/copy && sync" "cp -a $B $data/copy"
rm -rf "$data/copy"
mem_resync=$(peak_kb "$cli" "$A" "$B" "$C")
mem_report=$(peak_kb "$cli" --report "$A" "$B" "$C")
bash -c "$relink"
mem_detach=$(peak_kb "$cli" --detach "$B")
bash -c "$relink"
"$cli" --json --report "$A" "$B" "$C" >"$out/detach-report.json"
"$cli" --json --detach "$B" >"$out/detach-detach.json"
"$cli" --json --report "$A" "$B" "$C" >"$out/detach-report-after.json"
bash -c "$relink"

csv() { awk -F, -v n="$2" -v c="$3" '$1 == n {print $c}' "$1"; }
seconds() { awk -v v="$1" 'BEGIN {printf "%.3f", v}'; }
field() { grep -o "\"$2\":[0-9]*" "$1" | head -1 | cut -d: -f2; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
t_resync=$(csv "$out/detach-read.csv" resync 2) t_report=$(csv "$out/detach-read.csv" report 2)
t_detach=$(csv "$out/detach-copy.csv" detach 2)
t_cpr=$(csv "$out/detach-copy.csv" cp-r 2) t_cpa=$(csv "$out/detach-copy.csv" cp-a 2)
r_cpr=$(ratio "$t_detach" "$t_cpr")
verdict=$(awk -v r="$r_cpr" 'BEGIN {print (r <= 1.3) ? "met" : "**not met**"}')
mb() { echo "$(($1 / 1024)) MB ($1 kB)"; }

section=$(mktemp)
{
  echo "## One game's own copies, and the report (\`--detach\`, \`--report\`)"
  echo
  echo "Command: \`bash bench/detach.sh --names $names --runs $runs\` (also run by \`bench/run.sh\`). The"
  echo "three folders A B C of $names files each, in step; hyperfine means ± σ of $runs runs, page cache"
  echo "warm. \`--detach B\` starts each time from folders in step (a three-way run links B back, not"
  echo "timed) and copies every resource file of B. Peak memory is the maximum resident set of one run."
  echo
  echo "| What | Time | Ratio to the re-sync | Peak memory | |"
  echo "|---|---|---|---|---|"
  echo "| Re-sync of A B C, in step | $(seconds "$t_resync") ± $(seconds "$(csv "$out/detach-read.csv" resync 3)") s | 1.00× | $(mb "$mem_resync") | |"
  echo "| \`--report A B C\` | $(seconds "$t_report") ± $(seconds "$(csv "$out/detach-read.csv" report 3)") s | $(ratio "$t_report" "$t_resync")× | $(mb "$mem_report") | apparent $(field "$out/detach-report.json" apparentBytes) B, on disk $(field "$out/detach-report.json" diskBytes) B, saved $(field "$out/detach-report.json" savedBytes) B |"
  echo "| \`--detach B\` | $(seconds "$t_detach") ± $(seconds "$(csv "$out/detach-copy.csv" detach 3)") s | $(ratio "$t_detach" "$t_resync")× | $(mb "$mem_detach") | $(field "$out/detach-detach.json" filesCopied) files, $(field "$out/detach-detach.json" bytesCopied) B copied; saved after it $(field "$out/detach-report-after.json" savedBytes) B |"
  echo
  echo "| \`--detach B\` against a plain copy of B | \`cp -r\` | \`cp -a\` (times and modes kept, as the detach keeps them) | Ratio to \`cp -r\` | Target | |"
  echo "|---|---|---|---|---|---|"
  echo "| $(seconds "$t_detach") s | $(seconds "$t_cpr") s | $(seconds "$t_cpa") s ($(ratio "$t_detach" "$t_cpa")×) | $r_cpr× | ≤ 1.3× | $verdict |"
} >"$section"

# Replaces this section; it stands before the content guard's, which bench/guard.sh rewrites to the end.
results=bench/results.md
touch "$results"
awk -v file="$section" '
  /^## One game/ {skip = 1; next}
  /^## / && skip {skip = 0}
  /^## Content guard/ && !done {while ((getline line < file) > 0) print line; print ""; done = 1}
  !skip {print}
  END {if (!done) {print ""; while ((getline line < file) > 0) print line}}
' "$results" >"$results.new"
mv "$results.new" "$results"
rm -f "$section"
sed -n '/^## One game/,/^## Content guard/p' "$results"
