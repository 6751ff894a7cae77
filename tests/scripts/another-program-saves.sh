#!/usr/bin/env bash
# Another program keeps saving over game 1's maps, the way a game finishing a download does (a copy
# of 4 bytes renamed over the name, then a new version of 32 bytes renamed over that), while runs of
# the two games repeat, in natural timing: nothing is slowed down. No newest version may lose its
# name, and no copy may be replaced by a file of another size: game 1 ends holding every map's last
# version, game 2 only files of 4 bytes. Run with the native tool on the build tree's own volume and,
# as root with FUSE, on an ntfs-3g volume, and with the Windows tool under Wine. The runs ask for the
# rule of size alone (--size-only): game 1's and game 2's maps differ in their bytes, and it is the
# replacement of a same-sized copy that races with the saves.
# Usage: another-program-saves.sh BUILD_NATIVE BUILD_WINDOWS
#   TANDEMIR_SAVES_MAPS (default 1500) and TANDEMIR_SAVES_RUNS (default 30 natively, 8 under Wine)
#   size the test; TANDEMIR_SAVES_SIDES (default "native ntfs-3g wine") chooses the sides.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
native=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
maps=${TANDEMIR_SAVES_MAPS:-1500}
work="$native/another-program-saves"
failed=()

# The other program: saves over every map of `folder` in turn, in random order, until `stop` exists,
# and then writes each map's last version to `last`.
writer() {
  python3 - "$@" <<'PY'
import os, random, sys
folder, stop, last = sys.argv[1:4]
names = sorted(n for n in os.listdir(folder) if n.endswith('.bsp'))
latest = {}
version = 0
while not os.path.exists(stop):
    random.shuffle(names)
    for name in names:
        path = os.path.join(folder, name)
        version += 1
        for data in (b'CCCC', ('v%09d %-20s' % (version, name[:20])).encode()[:32].ljust(32, b'.')):
            with open(path + '.saving', 'wb') as out:
                out.write(data)
            os.replace(path + '.saving', path)
        latest[name] = data
        if os.path.exists(stop):
            break
with open(last, 'w') as out:
    for name, data in sorted(latest.items()):
        out.write('%s %s\n' % (name, data.decode()))
PY
}

# side NAME FOLDER RUNS COMMAND...: the games are made in FOLDER; COMMAND runs one sync of them, its
# last two arguments being the games' folders as the tool is given them.
side() {
  local name=$1 folder=$2 runs=$3
  shift 3
  echo "== $name: $runs runs over $maps maps while another program saves"
  rm -rf "$folder"
  for game in A B; do
    mkdir -p "$folder/$game/cstrike/maps"
    echo MZ >"$folder/$game/hl.exe"
  done
  python3 - "$folder" "$maps" <<'PY'
import os, sys
folder, maps = sys.argv[1], int(sys.argv[2])
for i in range(maps):
    for game, data in (('A', b'AAAA'), ('B', b'BBBB')):
        with open(os.path.join(folder, game, 'cstrike', 'maps', 'm%05d.bsp' % i), 'wb') as out:
            out.write(data)
PY
  local stop="$folder/stop" last="$folder/last"
  writer "$folder/A/cstrike/maps" "$stop" "$last" &
  local writer_pid=$!
  local i
  for ((i = 0; i < runs; i++)); do "$@" >>"$folder/runs.log" 2>&1; done
  touch "$stop"
  wait "$writer_pid"
  python3 - "$folder" "$last" "$name" <<'PY' || failed+=("$name")
import os, sys
folder, last, name = sys.argv[1:4]
errors = []
for line in open(last):
    map_name, data = line.rstrip('\n').split(' ', 1)
    with open(os.path.join(folder, 'A', 'cstrike', 'maps', map_name), 'rb') as f:
        held = f.read().decode(errors='replace')
    if held != data:
        errors.append('game 1 lost the newest %s (%r), holds %r' % (map_name, data, held))
maps = os.path.join(folder, 'B', 'cstrike', 'maps')
for map_name in sorted(os.listdir(maps)):
    size = os.path.getsize(os.path.join(maps, map_name))
    if map_name.endswith('.bsp') and not map_name.startswith('~') and size != 4:
        errors.append('game 2 holds a file of %d bytes under %s' % (size, map_name))
for e in errors[:20]:
    print('another-program-saves: %s: %s' % (name, e), file=sys.stderr)
if errors:
    print('another-program-saves: %s: %d faults' % (name, len(errors)), file=sys.stderr)
    sys.exit(1)
print('another-program-saves: %s: every newest version kept, nothing of another size linked' % name)
PY
}

sides=" ${TANDEMIR_SAVES_SIDES:-native ntfs-3g wine} "
native_runs=${TANDEMIR_SAVES_RUNS:-30}
[[ $sides == *" native "* ]] && side "native, $(stat -f -c %T "$native")" "$work/native" "$native_runs" \
  "$native/cli/tandemir-cli" --size-only "$work/native/A" "$work/native/B"

# On a real NTFS volume, where no two names can change places and a rename cannot refuse to replace.
if [[ $sides != *" ntfs-3g "* ]]; then
  :
elif command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null && [ -c /dev/fuse ] && [ "$(id -u)" -eq 0 ]; then
  image="$work/volume.img"
  mount="$work/mnt"
  mkdir -p "$mount"
  fusermount -u "$mount" 2>/dev/null
  if truncate -s 200M "$image" && mkntfs -q -F -f "$image" >/dev/null 2>&1 && ntfs-3g -o permissions "$image" "$mount"; then
    side "native, ntfs-3g" "$mount/games" "$native_runs" "$native/cli/tandemir-cli" --size-only "$mount/games/A" "$mount/games/B"
    fusermount -u "$mount" 2>/dev/null || umount "$mount" 2>/dev/null
  else
    echo "another-program-saves: ntfs-3g could not mount here: that side SKIPPED"
  fi
  rm -f "$image"
else
  echo "another-program-saves: no ntfs-3g, FUSE or root here: the ntfs-3g side SKIPPED"
fi

if [[ $sides != *" wine "* ]]; then
  :
elif [ -f "$windows/cli/tandemir-cli.exe" ]; then
  . "$root/scripts/wine-env.sh" "$windows"
  tandemir_wine_up
  games="$windows/another-program-saves"
  mkdir -p "$games"
  side "Windows under Wine" "$games" "${TANDEMIR_SAVES_RUNS:-8}" \
    wine "$windows/cli/tandemir-cli.exe" --size-only "$(winepath -w "$games/A")" "$(winepath -w "$games/B")"
else
  echo "another-program-saves: $windows/cli/tandemir-cli.exe is missing: the Windows side SKIPPED"
fi

rm -rf "$work"
if [ ${#failed[@]} -ne 0 ]; then
  echo "another-program-saves: FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "another-program-saves: passed"
