#!/usr/bin/env bash
# Installs what is missing, builds, and runs the program. Until the window is there, it runs the
# command-line tool on two small demo game folders made afresh under build/demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh native

demo=build/demo
rm -rf "$demo"
make_game() {  # make_game FOLDER FILE=CONTENT...
  local game=$1 spec path
  shift
  mkdir -p "$game/cstrike"
  : >"$game/hl.exe"
  for spec in "$@"; do
    path="$game/cstrike/${spec%%=*}"
    mkdir -p "$(dirname "$path")"
    printf '%s' "${spec#*=}" >"$path"
  done
}
make_game "$demo/game1" "maps/de_dust2.bsp=dust2" "sound/ambience/wind.wav=wind" \
  "halflife.wad=textures-1" "models/player.mdl=player"
make_game "$demo/game2" "maps/cs_assault.bsp=assault" "sprites/hud.spr=hud" \
  "halflife.wad=textures-2" "models/player.mdl=player, other size"

set -x
build/native/cli/tandemir-cli "$PWD/$demo/game1" "$PWD/$demo/game2"
{ set +x; } 2>/dev/null
echo
echo "Resource files now in both folders (inode, links, size, name):"
(cd "$demo" && find game1/cstrike game2/cstrike -type f -printf '%i %n %6s %p\n' | sort -k4)
