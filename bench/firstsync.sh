#!/usr/bin/env bash
# A first sync of three games of a player's size, with the bytes compared (the default) and without
# (--size-only), beside `cmp` of the very pairs the compared run reads: the floor of reading them.
# Each game holds a few thousand files of about 1 GB in all; 90 % of each game's names are separate
# copies of the same files in all three, the rest its own. Writes (or rewrites) the "First sync with
# the bytes compared" section of bench/results.md.
#
#   bash bench/firstsync.sh [--files N] [--megabytes M] [--runs R]
#
# --files      files per game (default 3000)
# --megabytes  about how many MiB each game holds (default 1024)
# --runs       timed runs per command (default 3)
#
# Every timed sync starts from a fresh copy of the generated games (cp -a, not timed): a first sync
# changes them. Page cache warm, as for every other bench here.
set -euo pipefail
cd "$(dirname "$0")/.."

files=3000
megabytes=1024
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --files) files=$2; shift 2 ;;
    --megabytes) megabytes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/firstsync.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
for n in "$files" "$megabytes" "$runs"; do
  case "$n" in ''|*[!0-9]*) echo "bench/firstsync.sh: --files, --megabytes and --runs need numbers" >&2; exit 2 ;; esac
done
for tool in hyperfine cp cmp xargs python3; do
  command -v "$tool" >/dev/null || { echo "bench/firstsync.sh: $tool is missing" >&2; exit 1; }
done

. bench/common.sh
bench_prepare bench/firstsync.sh
out=build/bench-results
mkdir -p "$out"

# The three games: every name of the shared 90 % holds the same random bytes in each game (separate
# copies); each game's other 10 % are names of its own. Sizes spread from a tenth to twice the mean,
# as maps, wads and sounds do; the names spread over the seven places a run takes.
set_dir=$data_root/firstsync-$files-$megabytes
if [ ! -f "$set_dir/.made" ]; then
  echo "== firstsync: generating 3 games x $files files, about $megabytes MiB each, in $set_dir/pristine" >&2
  rm -rf "$set_dir"
  python3 - "$set_dir/pristine" "$files" "$megabytes" <<'PY'
import os, random, shutil, sys
root, files, megabytes = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(20261218)
places = ["maps", "sound/weapons", "sound/player", "models/player", "sprites", "gfx/env", "overviews"]
mean = megabytes * 1024 * 1024 // files
shared = files * 9 // 10
def size():
    return max(1, int(mean * rng.uniform(0.1, 1.9)))
def write(path, n):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(os.urandom(n))
for game in "ABC":
    os.makedirs(f"{root}/{game}/cstrike", exist_ok=True)
    with open(f"{root}/{game}/hl.exe", "w") as f:
        f.write("MZ")
with open(f"{root}/../pairs", "w") as pairs:
    for i in range(shared):
        name = f"cstrike/{places[i % len(places)]}/s{i}.dat"
        write(f"{root}/A/{name}", size())
        for game in "BC":
            os.makedirs(os.path.dirname(f"{root}/{game}/{name}"), exist_ok=True)
            shutil.copyfile(f"{root}/A/{name}", f"{root}/{game}/{name}")
        # The pairs the compared run reads: pass 1 meets B's copy against A's, then C's against
        # the file A's name holds by then (B's); pass 2 meets those again and reads nothing.
        pairs.write(f"{root}/A/{name}\n{root}/B/{name}\n{root}/B/{name}\n{root}/C/{name}\n")
    for game in "ABC":
        for i in range(shared, files):
            write(f"{root}/{game}/cstrike/{places[i % len(places)]}/{game.lower()}{i}.dat", size())
PY
  touch "$set_dir/.made"
fi
w=$set_dir/work
games="$w/A $w/B $w/C"
pairs=$set_dir/pairs

echo "== firstsync: first sync of A B C with and without the comparison, cmp of the same pairs" >&2
# cmp is one process a pair, as a person would run it; cat reads the same files in a few processes,
# the floor without cmp's start-ups.
hyperfine --style basic --runs "$runs" --export-json "$out/firstsync.json" \
  --prepare "rm -rf $w && cp -a $set_dir/pristine $w && sync" \
  -n size-only "$cli --size-only $games" \
  -n compared "$cli $games" \
  -n cmp "xargs -d '\n' -n 2 cmp <$pairs" \
  -n cat "xargs -d '\n' cat <$pairs >/dev/null"
# What the compared run did and read, once more on a fresh copy; then its re-sync, which reads none.
rm -rf "$w" && cp -a "$set_dir/pristine" "$w"
"$cli" --stats-ops --json $games >"$out/firstsync-run.json" 2>"$out/firstsync-run.ops"
"$cli" --stats-ops $games 2>&1 >/dev/null | grep '^tandemir-ops:' >"$out/firstsync-resync.ops"
rm -rf "$w"

# ---- report ---------------------------------------------------------------------------------
python3 - bench/results.md "$out" "$set_dir/pristine" "$files" "$megabytes" "$runs" "$(nproc)" <<'PY'
import json, os, re, sys
path, out, pristine, files, megabytes, runs, cores = sys.argv[1:8]
results = {r["command"]: r for r in json.load(open(f"{out}/firstsync.json"))["results"]}
def t(name): return results[name]["mean"]
def shown(name):
    r = results[name]
    return f"{r['mean']:.2f} ± {r['stddev']:.2f} s"
def ops(file):
    line = open(file, encoding="utf-8").read().split()
    return dict(p.split("=") for p in line if "=" in p)
run = json.load(open(f"{out}/firstsync-run.json", encoding="utf-8"))["summary"]
reads, resync = ops(f"{out}/firstsync-run.ops"), ops(f"{out}/firstsync-resync.ops")
size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(f"{pristine}/A") for f in fs)
pairs = sum(1 for _ in open(f"{pristine}/../pairs")) // 2
floor = t("cmp") + t("size-only")
bar = 1.3 * floor
section = f"""## First sync with the bytes compared (`bench/firstsync.sh`)

Command: `bash bench/firstsync.sh --files {files} --megabytes {megabytes} --runs {runs}`, on {cores} shared cores.
Three games of {files} files, {size / 2**20:.0f} MiB each (game A; B and C alike), 90 % of each game's names
separate copies of the same files in all three, the rest its own; hyperfine means of {runs} runs, each sync
on a fresh copy (`cp -a`, not timed), page cache warm. `compared` is the first sync as it now runs by
default; `size-only` the old rule (`--size-only`), which reads no file; `cmp` reads the same {pairs} pairs
the compared run reads (pass 1: B's copy against A's, then C's against B's; pass 2 meets them again and
reads nothing), one `cmp` a pair; `cat` reads those files in a few processes. The target: the compared
sync within 1.3 × (`cmp` + `size-only`).

| Run | Time |
|---|---|
| first sync, `--size-only` | {shown('size-only')} |
| first sync, bytes compared | {shown('compared')} |
| `cmp` of the same pairs | {shown('cmp')} |
| `cat` of the same files | {shown('cat')} |

| Measure | Value | Target | |
|---|---|---|---|
| compared / (`cmp` + `size-only`) | {t('compared') / floor:.2f}× | ≤ 1.3× | {'met' if t('compared') <= bar else 'not met'} |
| compared − `size-only` (the comparing) / `cmp` | {(t('compared') - t('size-only')) / t('cmp'):.2f}× | | |
| files opened for reading by the compared run | {reads.get('file-reads', '?')} ({pairs} pairs, 2 files each) | each pair once | {'met' if reads.get('file-reads') == str(2 * pairs) else 'see the count'} |
| files read by the re-sync after it | {resync.get('file-reads', '?')} | 0 | {'met' if resync.get('file-reads') == '0' else 'not met'} |
| copies given up / kept for their bytes | {run['filesReplaced']} / {run['keptOtherContent']} | | |
"""
text = open(path, encoding="utf-8").read()
pattern = re.compile(r"## First sync with the bytes compared \(`bench/firstsync.sh`\)\n.*?(?=\n## |\Z)", re.S)
if pattern.search(text):
    text = pattern.sub(section.rstrip("\n") + "\n", text)
else:
    marker = "## Notes on this round"
    text = text.replace(marker, section + "\n" + marker) if marker in text else text + "\n" + section
open(path, "w", encoding="utf-8").write(text)
print(section)
PY
echo "== bench/firstsync.sh: written to bench/results.md" >&2
