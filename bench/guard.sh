#!/usr/bin/env bash
# The content guard's cost: a first sync of three game folders whose same-named files are all
# separate copies, with and without --verify-content, timed by hyperfine. Writes (or rewrites) the
# "Content guard" section at the end of bench/results.md. bench/run.sh runs it last.
#
#   bash bench/guard.sh [--names N] [--runs R] [--big-files M] [--report-only]
#
# --names        files per game folder in the many-small-files set (default 100000)
# --runs         timed runs per command (default 5)
# --big-files    files of 1 MiB per game folder in the few-large-files set (default 100)
# --report-only  write the section again from the last measurement (build/bench-results)
#
# Every timed run starts from a fresh copy of the generated folders (cp -a, not timed): a first
# sync changes them.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

names=100000
runs=5
big=100
report_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --names) names=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --big-files) big=$2; shift 2 ;;
    --report-only) report_only=1; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/guard.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
for n in "$names" "$runs" "$big"; do
  case "$n" in ''|*[!0-9]*) echo "bench/guard.sh: --names, --runs and --big-files need numbers" >&2; exit 2 ;; esac
done
for tool in hyperfine cp /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/guard.sh: $tool is missing" >&2; exit 1; }
done

out=build/bench-results
mkdir -p "$out"
if [ "$report_only" = 0 ]; then

. bench/common.sh
bench_prepare bench/guard.sh

# Many small files: the generator's folders before any run, so every shared name is a copy.
small=$data_root/guard-$names
if [ ! -f "$small/.made" ]; then
  echo "== guard: generating 3 folders x $names files in $small/pristine" >&2
  rm -rf "$small"
  build/bench-native/bench/bench-gen "$small/pristine" "$names" 3
  touch "$small/.made"
fi
# Few large files: one random file of 1 MiB per name, copied into each folder.
large=$data_root/guard-big-$big
if [ ! -f "$large/.made" ]; then
  echo "== guard: generating 3 folders x $big files of 1 MiB in $large/pristine" >&2
  rm -rf "$large"
  for game in A B C; do mkdir -p "$large/pristine/$game/cstrike/maps"; echo MZ >"$large/pristine/$game/hl.exe"; done
  for ((i = 0; i < big; i++)); do
    head -c 1048576 /dev/urandom >"$large/pristine/A/cstrike/maps/m$i.bsp"
    cp "$large/pristine/A/cstrike/maps/m$i.bsp" "$large/pristine/B/cstrike/maps/"
    cp "$large/pristine/A/cstrike/maps/m$i.bsp" "$large/pristine/C/cstrike/maps/"
  done
  touch "$large/.made"
fi

# timed SET LABEL: hyperfine, without and with the guard, each run on a fresh copy.
timed() {
  local set=$1 label=$2 w=$1/work
  local games="$w/A $w/B $w/C"
  echo "== guard: first sync of $label, without and with --verify-content" >&2
  hyperfine --style basic --runs "$runs" --export-csv "$out/guard-$label.csv" \
    --prepare "rm -rf $w && cp -a $set/pristine $w && sync" \
    -n plain "$cli --size-only $games" \
    -n verify "$cli --verify-content $games"
  # What the guarded run did and read, once more on a fresh copy.
  rm -rf "$w" && cp -a "$set/pristine" "$w"
  "$cli" --verify-content --stats-ops --json $games >"$out/guard-$label.json" 2>"$out/guard-$label.ops"
  rm -rf "$w" && cp -a "$set/pristine" "$w"
  /usr/bin/time -v "$cli" --verify-content $games 2>&1 >/dev/null |
    awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' >"$out/guard-$label.mem"
  # Now in step: the guarded re-sync reads no file.
  "$cli" --verify-content --stats-ops $games 2>&1 >/dev/null | grep '^tandemir-ops:' >"$out/guard-$label.resync-ops"
  rm -rf "$w"
}
timed "$small" small
timed "$large" large
printf '%s %s %s\n' "$names" "$runs" "$big" >"$out/guard-sizes"

fi
read -r names runs big <"$out/guard-sizes"

# ---- report ---------------------------------------------------------------------------------
# hyperfine's CSV: command,mean,stddev,median,user,system,min,max
csv() { awk -F, -v n="$2" -v c="$3" '$1 == n {print $c}' "$1"; }
seconds() { awk -v v="$1" 'BEGIN {printf "%.3f", v}'; }
field() { grep -o "\"$2\":[0-9]*" "$1" | head -1 | cut -d: -f2; }
op() { tr ' ' '\n' <"$1" | awk -F= -v k="$2" '$1 == k {print $2}'; }
row() {  # row LABEL WHAT
  local file=$out/guard-$1.csv json=$out/guard-$1.json
  local plain verify plain_cpu verify_cpu
  plain=$(csv "$file" plain 2) verify=$(csv "$file" verify 2)
  plain_cpu=$(awk -v u="$(csv "$file" plain 5)" -v s="$(csv "$file" plain 6)" 'BEGIN {print u + s}')
  verify_cpu=$(awk -v u="$(csv "$file" verify 5)" -v s="$(csv "$file" verify 6)" 'BEGIN {print u + s}')
  echo "| $2 | $(seconds "$plain") ± $(seconds "$(csv "$file" plain 3)") s | $(seconds "$verify") ± $(seconds "$(csv "$file" verify 3)") s |" \
    "$(awk -v a="$verify" -v b="$plain" 'BEGIN {printf "%.2f", a / b}')× |" \
    "$(seconds "$plain_cpu") s | $(seconds "$verify_cpu") s | $(awk -v a="$verify_cpu" -v b="$plain_cpu" 'BEGIN {printf "%.2f", a / b}')× |" \
    "$(field "$json" filesReplaced) | $(field "$json" keptOtherContent) | $(op "$out/guard-$1.ops" file-reads) |" \
    "$(( $(cat "$out/guard-$1.mem") / 1024 )) MB | $(op "$out/guard-$1.resync-ops" file-reads) |"
}

section=$(mktemp)
{
  echo "## Content guard (\`--verify-content\`)"
  echo
  echo "Command: \`bash bench/guard.sh --names $names --runs $runs --big-files $big\` (also run by \`bench/run.sh\`)."
  echo "A first sync of three game folders A B C whose same-named files are all separate copies,"
  echo "without and with the guard; hyperfine means of $runs runs, each on a fresh copy of the folders"
  echo "(\`cp -a\`, not timed), page cache warm. Small: the generator's folders, $names files each"
  echo "(16 to 128 bytes; 2 % same size with other bytes). Large: $big files of 1 MiB each, equal in"
  echo "all three. Times are wall-clock mean ± σ; CPU is hyperfine's user + system mean. A first"
  echo "sync replaces most names, and its wall time goes mostly to the disk's metadata writes (links,"
  echo "renames, freed copies), which vary a lot on a shared disk; CPU shows what the reading adds."
  echo "Files read: files opened for reading by the guarded run (\`--stats-ops\`); the re-sync that"
  echo "follows reads only the pairs the guard keeps apart (each time up to their first differing"
  echo "block), so folders wholly in step read nothing. The guard is on unless \`--size-only\` asks for"
  echo "the rule of size alone (\`plain\` here); bench/firstsync.sh times it against its floor."
  echo
  echo "| Set | plain | \`--verify-content\` | Ratio | CPU plain | CPU guarded | CPU ratio | replaced | kept (other bytes) | files read | peak memory | files read by the re-sync |"
  echo "|---|---|---|---|---|---|---|---|---|---|---|---|"
  row small "3 × $names small files"
  row large "3 × $big files of 1 MiB"
} >"$section"

# Replaces this section, wherever bench/run.sh's own part ends.
results=bench/results.md
touch "$results"
awk '/^## Content guard/ {exit} {print}' "$results" >"$results.new"
if [ -s "$results.new" ] && [ -n "$(tail -1 "$results.new")" ]; then echo >>"$results.new"; fi
cat "$section" >>"$results.new"
mv "$results.new" "$results"
rm -f "$section"
sed -n '/^## Content guard/,$p' "$results"
