#!/usr/bin/env bash
# Installs what building and testing both trees need, on Debian 12 as root. Asks apt only when
# a package is missing, so a second run costs nothing.
set -euo pipefail

packages=(
  cmake g++ make googletest                           # native tree
  mingw-w64 g++-mingw-w64-x86-64-posix                # Windows tree
  wine wine64 xvfb xdotool imagemagick                # running and looking at it
  openbox x11-utils fonts-liberation                  # screenshots with title bars and fitting fonts
  zip unzip python3                                   # the Windows package and its check
  ntfs-3g fusefat dosfstools                          # real NTFS and FAT volumes for tests
  hyperfine time util-linux                           # benchmark and its peers
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q "${missing[@]}"
