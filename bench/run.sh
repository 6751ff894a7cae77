#!/usr/bin/env bash
# Times tandemir-cli against its peers on synthetic game folders and writes bench/results.md.
#
#   bash bench/run.sh [--names N] [--runs R] [--no-wine] [--no-nine]
#
# --names  files per game folder (default 100000); three folders A, B, C are generated, and two
#          sets of nine: the usual spread, and one with every file in one folder
# --runs   timed runs per command (default 5)
# --no-wine  skip what runs under Wine (tandemir-cli.exe against a names-only walker)
# --no-nine  skip the two sets of nine folders
#
# The folders live in build/bench-data on the repository's own disk: tmpfs would measure memory,
# not a file system. They are generated once per size and reused.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

names=100000
runs=5
wine=1
nine=1
while [ $# -gt 0 ]; do
  case "$1" in
    --names) names=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-wine) wine=0; shift ;;
    --no-nine) nine=0; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/run.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
case "$names" in ''|*[!0-9]*) echo "bench/run.sh: --names needs a number" >&2; exit 2 ;; esac

[ -f scripts/install-deps.sh ] && bash scripts/install-deps.sh
for tool in hyperfine cp find hardlink /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench/run.sh: $tool is missing" >&2; exit 1; }
done

calc() { awk "BEGIN {print ($1)}"; }
mean() { awk -F, -v n="$2" '$1 == n {print $2}' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
seconds() { printf '%.3f' "$1"; }
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'; }
verdict() { if [ "$(calc "$1")" = 1 ]; then echo "met"; else echo "**not met**"; fi; }

. bench/common.sh
bench_prepare bench/run.sh

data=$data_root/$names
A=$data/A B=$data/B C=$data/C
if [ ! -f "$data/.in-step" ]; then
  echo "== generating 3 folders x $names files in $data" >&2
  rm -rf "$data"
  start=$(date +%s.%N)
  build/bench-native/bench/bench-gen "$data" "$names" 3
  gen_seconds=$(calc "$(date +%s.%N) - $start")
  echo "   generated in ${gen_seconds}s" >&2
  # The first three-way run puts them in step; what it did is the data set's own description.
  "$cli" "$A" "$B" "$C" >"$data/first-run.txt"
  touch "$data/.in-step"
fi
total_names=$(find "$A" "$B" "$C" -type f | wc -l)

out=build/bench-results
mkdir -p "$out"

# The same links as a first sync makes: A's resource folders and top-level .wad files.
S=$A/cstrike
cp_al="cp -al $S/maps $S/sound $S/models $S/sprites $S/overviews $data/F/cstrike/ && cp -al $S/gfx/env $data/F/cstrike/gfx/ && cp -al $S/*.wad $data/F/cstrike/"

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
echo "== 1. first sync: tandemir-cli A E (E empty) vs cp -al" >&2
hyperfine --style basic --runs "$runs" --export-csv "$out/first.csv" \
  -n tandemir --prepare "rm -rf $data/E && mkdir -p $data/E/cstrike/gfx" "$cli $A $data/E" \
  -n cp-al --prepare "rm -rf $data/F && mkdir -p $data/F/cstrike/gfx" "$cp_al"
links_tandemir=$(find "$data/E" -type f | wc -l)
links_cp=$(find "$data/F" -type f | wc -l)
rm -rf "$data/E" "$data/F"

echo "== 2. re-sync of A B C, in step, vs find and hardlink" >&2
# `find` with no test and no -printf reads directory entries only, stat-ing nothing: the floor.
hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$out/resync.csv" \
  -n tandemir "$cli $A $B $C" \
  -n names "find $A $B $C" \
  -n find "find $A $B $C -printf '%i %s\n'" \
  -n hardlink "hardlink --dry-run --quiet $A $B $C"

echo "== 3. peak memory of the re-sync" >&2
mem_tandemir=$(peak_kb "$cli" "$A" "$B" "$C")
mem_find=$(peak_kb find "$A" "$B" "$C" -printf '%i %s\n')
mem_hardlink=$(peak_kb hardlink --dry-run --quiet "$A" "$B" "$C")

echo "== 4. file-system operations per name" >&2
ops_posix=$("$cli" --stats-ops "$A" "$B" "$C" 2>&1 >/dev/null | grep '^tandemir-ops:')
ops_win=""
win_seconds=""
t_wine_tool="" t_wine_walk=""
if [ "$wine" = 1 ] && command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null; then
  cmake -S . -B build/bench-win -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build build/bench-win -j"$(nproc)" --target tandemir-cli names-walk >/dev/null
  # The test tree's prefix, already set up, with one server kept running for every start below.
  mkdir -p build/windows
  . scripts/wine-env.sh build/windows
  tandemir_wine_up
  # Wine shows the Unix root as drive Z:.
  zpath() { echo "Z:$1" | tr / '\\'; }
  wcli=$repo/build/bench-win/cli/tandemir-cli.exe wwalk=$repo/build/bench-win/bench/names-walk.exe
  start=$(date +%s.%N)
  ops_win=$(wine "$wcli" --stats-ops "$(zpath "$A")" "$(zpath "$B")" "$(zpath "$C")" 2>&1 >/dev/null </dev/null |
    tr -d '\r' | grep '^tandemir-ops:' || true)
  win_seconds=$(calc "$(date +%s.%N) - $start")

  echo "== 5. under Wine: re-sync of A B C vs a names-only walk of the same folders" >&2
  hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$out/wine.csv" \
    -n tandemir "wine $wcli '$(zpath "$A")' '$(zpath "$B")' '$(zpath "$C")'" \
    -n names-walk "wine $wwalk '$(zpath "$A")' '$(zpath "$B")' '$(zpath "$C")'"
  t_wine_tool=$(awk -F, '$1 == "tandemir" {print $2}' "$out/wine.csv")
  t_wine_walk=$(awk -F, '$1 == "names-walk" {print $2}' "$out/wine.csv")
fi

# Nine game folders of $names files each, in two shapes. The first sync is the first folder into
# eight empty ones; the re-sync is of all nine, put in step by a first nine-way run when generated.
nine_rows=()
if [ "$nine" = 1 ]; then
  for shape in spread one-folder; do
    set9=$data_root/9x$names-$shape
    games=() empties=()
    for letter in A B C D E F G H I; do games+=("$set9/$letter"); done
    for n in 1 2 3 4 5 6 7 8; do empties+=("$set9/empty$n"); done
    if [ ! -f "$set9/.in-step" ]; then
      echo "== generating 9 folders x $names files ($shape) in $set9" >&2
      rm -rf "$set9"
      flag=""; [ "$shape" = one-folder ] && flag=--one-folder
      build/bench-native/bench/bench-gen "$set9" "$names" 9 $flag
      "$cli" "${games[@]}" >"$set9/first-run.txt"
      touch "$set9/.in-step"
    fi
    echo "== 6. nine folders ($shape): first sync into eight empty ones, re-sync of nine" >&2
    # An empty game folder as the first sync meets it: cstrike and cstrike/gfx exist.
    make_empties="rm -rf $set9/empty* && mkdir -p $(printf '%s/cstrike/gfx ' "${empties[@]}")"
    hyperfine --style basic --runs "$runs" --export-csv "$out/first9-$shape.csv" \
      -n tandemir --prepare "$make_empties" "$cli ${games[0]} ${empties[*]}"
    bash -c "$make_empties"
    mem_first9=$(peak_kb "$cli" "${games[0]}" "${empties[@]}")
    rm -rf "$set9"/empty*
    hyperfine --style basic --warmup 1 --runs "$runs" --export-csv "$out/resync9-$shape.csv" \
      -n tandemir "$cli ${games[*]}" \
      -n names "find ${games[*]}" \
      -n find "find ${games[*]} -printf '%i %s\n'"
    mem_resync9=$(peak_kb "$cli" "${games[@]}")
    t1=$(mean "$out/first9-$shape.csv" tandemir)
    t2=$(mean "$out/resync9-$shape.csv" tandemir)
    tn=$(mean "$out/resync9-$shape.csv" names)
    tf=$(mean "$out/resync9-$shape.csv" find)
    nine_rows+=("$shape|$t1|$mem_first9|$t2|$mem_resync9|$tn|$tf")
  done
fi

# ---- report ---------------------------------------------------------------------------------
t_first=$(mean "$out/first.csv" tandemir) t_cp=$(mean "$out/first.csv" cp-al)
t_resync=$(mean "$out/resync.csv" tandemir) t_find=$(mean "$out/resync.csv" find)
t_hardlink=$(mean "$out/resync.csv" hardlink) t_names=$(mean "$out/resync.csv" names)
r_names=$(ratio "$t_resync" "$t_names")
r_first=$(ratio "$t_first" "$t_cp") r_find=$(ratio "$t_resync" "$t_find")
r_hardlink=$(ratio "$t_resync" "$t_hardlink")

per_name() {  # per_name "tandemir-ops: a=1 b=2" key
  local value
  value=$(echo "$1" | tr ' ' '\n' | awk -F= -v k="$2" '$1 == k {print $2}')
  if [ -n "$value" ]; then awk -v v="$value" -v n="$total_names" 'BEGIN {printf "%.3f", v / n}'; else echo "–"; fi
}

load_end=$(cut -d' ' -f1-3 /proc/loadavg)
cpu=$(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)
disk=$(df --output=source,fstype "$data_root" | tail -1 | awk '{print $1 " (" $2 ")"}')

{
  echo "# Benchmark results"
  echo
  echo "Machine: $(nproc) cores, ${cpu:-unknown CPU}, data on $disk, Linux $(uname -r)."
  echo "Data: 3 game folders, $names generated files each; after the first three-way run they hold"
  echo "$total_names names in all (hard links of each other). Command: \`bash bench/run.sh --names $names --runs $runs\`."
  echo "Times are hyperfine means of $runs runs, warm cache. Load average (1, 5, 15 min) when the"
  echo "measurements began: $load_start; when they ended: $load_end (other work shared the machine)."
  echo
  echo "| What | tandemir-cli | Peer | Ratio | Target | |"
  echo "|---|---|---|---|---|---|"
  echo "| First sync, A into empty E ($links_tandemir links; cp made $links_cp) | $(seconds "$t_first") s | \`cp -al\` $(seconds "$t_cp") s | $r_first× | ≤ 1.2× | $(verdict "$r_first <= 1.2") |"
  echo "| Re-sync of A B C, in step | $(seconds "$t_resync") s | \`find\` (names only) $(seconds "$t_names") s | $r_names× | ≤ 1.5× | $(verdict "$r_names <= 1.5") |"
  echo "| Re-sync of A B C, in step | $(seconds "$t_resync") s | \`find -printf '%i %s'\` $(seconds "$t_find") s | $r_find× | ≤ 1.5× | $(verdict "$r_find <= 1.5") |"
  echo "| Re-sync of A B C, in step | $(seconds "$t_resync") s | \`hardlink --dry-run\` $(seconds "$t_hardlink") s | $r_hardlink× | < 1× | $(verdict "$r_hardlink < 1") |"
  echo "| Peak memory, re-sync of 3 × $names | $((mem_tandemir / 1024)) MB ($mem_tandemir kB) | find $((mem_find / 1024)) MB, hardlink $((mem_hardlink / 1024)) MB | | < 16 MB | $(verdict "$mem_tandemir < 16384") |"
  if [ -n "$t_wine_tool" ]; then
    r_wine=$(ratio "$t_wine_tool" "$t_wine_walk")
    echo "| Re-sync of A B C under Wine, \`tandemir-cli.exe\` | $(seconds "$t_wine_tool") s | \`names-walk.exe\` (FindFirstFileExW, basic, large fetch) $(seconds "$t_wine_walk") s | $r_wine× | ≤ 2× | $(verdict "$r_wine <= 2") |"
  fi
  if [ ${#nine_rows[@]} -gt 0 ]; then
    echo
    echo "Nine game folders of $names files each (about $((9 * names)) names), hyperfine means of $runs runs."
    echo "First sync: the first folder into eight empty ones. Re-sync: all nine, in step. Peak memory"
    echo "is the maximum resident set (\`/usr/bin/time -v\`) of one run."
    echo
    echo "| Shape | First sync | Its peak memory | Re-sync | Its peak memory | \`find\` (names only) | Ratio | Target | | \`find -printf '%i %s'\` | Ratio |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|"
    for row in "${nine_rows[@]}"; do
      IFS='|' read -r shape t1 m1 t2 m2 tn tf <<<"$row"
      label="usual spread"; [ "$shape" = one-folder ] && label="all in one folder"
      rn=$(ratio "$t2" "$tn") rf=$(ratio "$t2" "$tf")
      mem_ok=$(verdict "$m1 < 16384 && $m2 < 16384")
      echo "| $label | $(seconds "$t1") s | $((m1 / 1024)) MB ($m1 kB) | $(seconds "$t2") s | $((m2 / 1024)) MB ($m2 kB) | $(seconds "$tn") s | $rn× | ≤ 2×, memory < 16 MB | $(verdict "$rn <= 2"), memory $mem_ok | $(seconds "$tf") s | $rf× |"
    done
  fi
  echo
  echo "File-system operations per name, re-sync of A B C (\`tandemir-cli --stats-ops\`):"
  echo
  echo "| Side | listing calls | listing batches | identity queries | per-entry stats | opens |"
  echo "|---|---|---|---|---|---|"
  for side in posix win; do
    if [ "$side" = posix ]; then ops=$ops_posix; label="POSIX (native)"; else ops=$ops_win; label="Win32 (under Wine${win_seconds:+, $(seconds "$win_seconds") s})"; fi
    [ -z "$ops" ] && { echo "| $label | not run | | | | |"; continue; }
    echo "| $label | $(per_name "$ops" list-calls) | $(per_name "$ops" list-batches) | $(per_name "$ops" identifies) | $(per_name "$ops" entry-queries) | $(per_name "$ops" opens) |"
  done
  echo
  echo "Raw counts: POSIX \`${ops_posix#tandemir-ops: }\`${ops_win:+; Win32 \`${ops_win#tandemir-ops: }\`}."
} >bench/results.md

cat bench/results.md

# ---- one game's own copies and the report, in a section of their own --------------------------
bash bench/detach.sh --names "$names" --runs "$runs"

# ---- the content guard's cost, in a section of its own at the end of bench/results.md ----------
bash bench/guard.sh --names "$names" --runs "$runs"
