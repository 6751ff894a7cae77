# Sourced by the benchmark scripts from the repository's root: where the generated folders live and
# the Release build they time. Sets data_root and cli; $1 names the caller in messages.

bench_prepare() {
  local who=$1
  # The folders live on the repository's own disk: tmpfs would measure memory, not a file system.
  data_root=$PWD/build/bench-data
  mkdir -p "$data_root"
  if [ "$(df --output=fstype "$data_root" | tail -1 | tr -d ' ')" = tmpfs ]; then
    echo "$who: $data_root is on tmpfs; put build/ on a real disk" >&2
    exit 1
  fi
  echo "== $who: building (Release)" >&2
  cmake -S . -B build/bench-native -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/bench-native -j"$(nproc)" --target tandemir-cli bench-gen >/dev/null
  cli=$PWD/build/bench-native/cli/tandemir-cli
}

# The three folders A B C of $1 files each, in step, under build/bench-data: generated and put in
# step by a first three-way run the first time, reused after. Sets data, A, B and C; $2 names the
# caller in messages.
bench_folders_in_step() {
  local names=$1 who=$2
  data=$data_root/$names
  A=$data/A B=$data/B C=$data/C
  [ -f "$data/.in-step" ] && return 0
  echo "== $who: generating 3 folders x $names files in $data" >&2
  rm -rf "$data"
  build/bench-native/bench/bench-gen "$data" "$names" 3
  "$cli" "$A" "$B" "$C" >"$data/first-run.txt"
  touch "$data/.in-step"
}
