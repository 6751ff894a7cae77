#!/usr/bin/env bash
# The Windows package as a user gets it. scripts/package.sh makes the archive; it is unpacked into a
# fresh folder, and what a user relies on is checked there: the entry names (readable by Windows'
# own zip folders and by other unpackers), the checksums, the guide and licence as Notepad needs
# them, the version in both executables' resources. Then the programs run from that folder in a
# fresh Wine prefix of their own: tandemir-cli.exe --version prints the package's version, and
# tandemir.exe shows its window and ends with exit code 0 on Escape.
# Usage: package-check.sh [BUILD_NATIVE BUILD_WINDOWS]   (the package is built in a tree of its own)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work="$root/build/package-check"
unpacked="$work/unpacked"
app_pid=
fail() { echo "package-check: FAILED: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
bash "$root/scripts/package.sh" >"$work/package.log" 2>&1 ||
  { tail -20 "$work/package.log" >&2; fail "scripts/package.sh failed (log: $work/package.log)"; }

version=$(sed -n 's/^project(tandemir VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no version in project() of CMakeLists.txt"
zip=$(tail -1 "$work/package.log")
[ "$zip" = "$root/build/package/tandemir-$version-win64.zip" ] ||
  fail "package.sh made '$zip', not tandemir-$version-win64.zip"
[ -f "$zip" ] || fail "$zip is missing"

# The entries, flat and in this order; unzip reads the names from their UTF-8 field.
expected=$'tandemir.exe\ntandemir-cli.exe\nПРОЧТИ.txt\nLICENSE.txt\nSHA256SUMS'
names=$(LC_ALL=C.UTF-8 unzip -Z1 "$zip") || fail "unzip cannot list $zip"
[ "$names" = "$expected" ] || fail "the archive holds:
$names"
# Windows' zip folders read a name without the UTF-8 flag in the OEM code page, CP866 in Russia.
python3 - "$zip" "$expected" <<'EOF' || fail "the entry names are not stored in CP866 without the UTF-8 flag"
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1], metadata_encoding="cp866")
names = [info.filename for info in archive.infolist() if not info.flag_bits & 0x800]
sys.exit(names != sys.argv[2].split("\n"))
EOF

LC_ALL=C.UTF-8 unzip -q "$zip" -d "$unpacked" || fail "unzip cannot unpack $zip"
(cd "$unpacked" && sha256sum --check --quiet SHA256SUMS) || fail "SHA256SUMS does not match the files"
[ "$(sed 's/^[0-9a-f]*  //; s/\r$//' "$unpacked/SHA256SUMS")" = "$(head -4 <<<"$expected")" ] ||
  fail "SHA256SUMS does not list the other four files"

# for_notepad_ok FILE: a BOM first, and every line ended by CR LF, the last one too.
for_notepad_ok() {
  local lf cr crlf
  [ "$(head -c 3 "$1" | od -An -tx1 | tr -d ' ')" = efbbbf ] || fail "$(basename "$1") has no UTF-8 BOM"
  lf=$(tr -cd '\n' <"$1" | wc -c)
  cr=$(tr -cd '\r' <"$1" | wc -c)
  crlf=$(grep -c $'\r$' "$1")
  [ "$lf" -gt 0 ] && [ "$lf" = "$cr" ] && [ "$cr" = "$crlf" ] && [ "$(tail -c 2 "$1" | od -An -tx1 | tr -d ' ')" = 0d0a ] ||
    fail "$(basename "$1") does not end every line with CR LF ($lf LF, $cr CR, $crlf CR LF)"
}
guide="$unpacked/ПРОЧТИ.txt"
for_notepad_ok "$guide"
for_notepad_ok "$unpacked/LICENSE.txt"
head -1 "$guide" | grep -q "Тандемир $version " || fail "the guide's first line does not name version $version"
grep -q '^Содержание' "$guide" || fail "the guide has no table of contents"
! grep -Eq '@[A-Z_]+@|^##' "$guide" || fail "the guide still holds placeholders or notes for its editors"
grep -q 'MIT License' "$unpacked/LICENSE.txt" || fail "LICENSE.txt is not the MIT licence"

# The version resources, as Explorer's Properties > Details shows them.
for exe in tandemir.exe tandemir-cli.exe; do
  resources=$(x86_64-w64-mingw32-windres -i "$unpacked/$exe" -O rc 2>/dev/null) || fail "$exe has no resources"
  grep -q "VALUE \"FileVersion\", \"$version.0\"" <<<"$resources" || fail "$exe: FileVersion is not $version.0"
  grep -q "VALUE \"ProductVersion\", \"$version\"" <<<"$resources" || fail "$exe: ProductVersion is not $version"
done

# A fresh prefix in the check's folder, and a display of our own unless one is given.
. "$root/scripts/wine-env.sh" "$work"
. "$root/scripts/xvfb.sh"
e2e_functions_only=1
. "$root/tests/scripts/e2e-common.bash"
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null; fi
  tandemir_wine_down
  tandemir_xvfb_down
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  tandemir_xvfb_up || fail "could not start Xvfb"
fi
tandemir_wine_up
cd "$unpacked" || fail "no folder $unpacked"

wine ./tandemir-cli.exe --version </dev/null >"$work/cli.out" 2>"$work/cli.err" ||
  fail "tandemir-cli.exe --version ended with code $?: $(cat "$work/cli.err")"
[ "$(tr -d '\r' <"$work/cli.out")" = "tandemir-cli $version" ] ||
  fail "tandemir-cli.exe --version printed '$(cat "$work/cli.out")', not 'tandemir-cli $version'"

wine ./tandemir.exe </dev/null >"$work/app.log" 2>&1 &
app_pid=$!
window=
for _ in $(seq 150); do
  window=$(xdotool search --onlyvisible --name '^Тандемир \(v1\.1\)$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || fail "tandemir.exe ended before showing its window: $(cat "$work/app.log")"
  sleep 0.2
done
[ -n "$window" ] || fail "tandemir.exe showed no window \"Тандемир (v1.1)\""
sleep 1
focus_window "$window" || fail "tandemir.exe's window did not take the focus for Escape"
xdotool key Escape
status=
for _ in $(seq 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; status=$?; break; fi
  sleep 0.2
done
[ -n "$status" ] || fail "Escape did not end tandemir.exe"
app_pid=
[ "$status" -eq 0 ] || fail "tandemir.exe ended with exit code $status"

cd "$root"
tandemir_wine_down
wineserver -w </dev/null >/dev/null 2>&1  # the server writes the prefix's registry as it ends
rm -rf "$work"
echo "package-check: passed ($(basename "$zip"), $(stat -c %s "$zip") bytes)"
