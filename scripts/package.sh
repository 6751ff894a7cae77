#!/usr/bin/env bash
# Makes the package a Windows user downloads: build/package/tandemir-<version>-win64.zip with
#   tandemir.exe, tandemir-cli.exe   Release build of the Windows tree (build/package-windows),
#                                    stripped; static, so nothing else is needed
#   ПРОЧТИ.txt                       the guide, docs/ПРОЧТИ.txt.in with the version filled in,
#                                    UTF-8 with BOM and CRLF line ends so that Notepad shows it
#   LICENSE.txt                      LICENSE, the same way
#   SHA256SUMS                       of those four files, as sha256sum -c reads it
# The version is project()'s in the top CMakeLists.txt. Prints the archive's path last.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

tree="$root/build/package-windows"
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$tree" -j2 --target tandemir tandemir-cli

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $tree/CMakeCache.txt" >&2; exit 1; }
name="tandemir-$version-win64"
out="$root/build/package"
stage="$out/$name"
rm -rf "$stage"
mkdir -p "$stage"

for exe in ui/tandemir.exe cli/tandemir-cli.exe; do
  cp "$tree/$exe" "$stage/"
  x86_64-w64-mingw32-strip "$stage/$(basename "$exe")"
done

# for_notepad: UTF-8 text on stdin to stdout with a BOM and CRLF line ends.
for_notepad() { printf '\xEF\xBB\xBF'; sed 's/\r$//; s/$/\r/'; }

# Lines starting with "##" in the template are notes for whoever edits it.
sed -e "s/@TANDEMIR_VERSION@/$version/g" -e '/^##/d' "docs/ПРОЧТИ.txt.in" | for_notepad >"$stage/ПРОЧТИ.txt"
if left=$(grep -o '@[A-Z_]*@' "$stage/ПРОЧТИ.txt"); then
  echo "package.sh: the guide still holds placeholders: $left" >&2
  exit 1
fi
for_notepad <LICENSE >"$stage/LICENSE.txt"

files=(tandemir.exe tandemir-cli.exe ПРОЧТИ.txt LICENSE.txt)
(cd "$stage" && sha256sum "${files[@]}" | sed 's/$/\r/' >SHA256SUMS)

# Entries dated by the last commit when there is one: a user sees the date of the sources, not of
# the build.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi
zip="$out/$name.zip"
(cd "$stage" && python3 "$root/scripts/zip-for-windows.py" "$zip" "${files[@]}" SHA256SUMS)

unzip -l "$zip"
echo "$zip"
