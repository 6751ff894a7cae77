#!/usr/bin/env bash
# «Сервис» → «Найти игры…» end to end, as a player would: a machine with Steam (its copy with
# downloads) and two copies of its own on a drive D:, slot 1 holding one of them, slot 2 holding a
# folder and left unmarked. The window lists the three, the one in slot 1 marked so; «Заполнить
# слоты» puts the two others into slots 3 and 4 (slot 2 is not free) and marks them; the downloads'
# check mark set in the window is the menu's and is stored. Leaves find-found.png (before filling),
# find-filled.png (after) and find-slots.png (the main window) in the screenshots folder; with
# TANDEMIR_UPDATE_SCREENSHOTS=1 also in docs/ as the README's screenshot-find*.png.
# The prefix is one of its own, whose drives are C: and the D: made here: the walk of Z: (the whole
# Unix tree) would depend on this machine.
# Usage: e2e-find.sh [BUILD_NATIVE] BUILD_WINDOWS   (the last argument is the Windows build tree)
e2e_name=e2e-find
. "$(dirname "$0")/e2e-common.bash" "$@"
[ -f "$texts_exe" ] || fail "window-texts.exe is missing"
shots="$build/screenshots"
mkdir -p "$shots"

export WINEPREFIX="$build/wine-find"
tandemir_wine_up
drive="$work/drive-d"
mkdir -p "$drive"
for link in "$WINEPREFIX/dosdevices"/[d-z]:; do [ -L "$link" ] && rm -f "$link"; done
ln -s "$drive" "$WINEPREFIX/dosdevices/d:"
# Wine's mount manager learns the drives when it starts: a server of this prefix started anew.
wineserver -k </dev/null >/dev/null 2>&1
wineserver -w </dev/null >/dev/null 2>&1
tandemir_wine_up
# What tests/scripts/find-games.sh puts on C: of the same prefix, should it have stopped midway.
rm -rf "$WINEPREFIX/drive_c/Games" "$WINEPREFIX/drive_c/windows/CS"

steam_game="$drive/Steam/steamapps/common/Half-Life"
for g in "$steam_game" "$drive/Games/CS 1.6" "$drive/Games/CS Турнир"; do make_game "$g"; done
mkdir -p "$steam_game/cstrike/maps" "$steam_game/cstrike_downloads/maps" "$drive/Games/CS 1.6/cstrike/maps" "$drive/Old"
head -c 2600000 /dev/zero >"$steam_game/cstrike/maps/de_dust2.bsp"
head -c 900000 /dev/zero >"$steam_game/cstrike_downloads/maps/aim_map.bsp"
head -c 3100000 /dev/zero >"$drive/Games/CS 1.6/cstrike/maps/de_inferno.bsp"
wine reg add 'HKCU\Software\Valve\Steam' /v SteamPath /t REG_SZ /d 'd:/steam' /f </dev/null >/dev/null 2>&1 \
  || fail "could not write Steam's registry value"
import_settings '"CheckBox1"=dword:00000001' '"CheckBox2"=dword:00000000' \
  '"Edit1"="D:\\Games\\CS 1.6"' '"Edit2"="D:\\Old"' '"isDeleteZTMP"=dword:00000000'

start_app
service_x=70  # «Сервис» on the menu bar, right of «Меню»
focus_window "$app_window" || fail "the main window did not take the focus"
xdotool mousemove $((client_x + service_x)) $((Y + (HEIGHT - 282) / 2)) click 1
sleep 0.6
xdotool key Down Down Down Down Return  # the fourth entry
found=$(wait_window 'Найти игры' 100) || fail "the window «Найти игры» did not open"
# The search ends when the button that stopped it closes the window.
for _ in $(seq 150); do
  texts 'Найти игры'
  grep -q 'Заполнить слоты' "$work/texts.txt" && break
  sleep 0.2
done
grep -q 'Найдено игр: 3' "$work/texts.txt" || fail "the window does not list three games: $(cat "$work/texts.txt")"
rows=$(python3 -c "$controls_py
for c in controls(sys.argv[1]):
    if c[0] in ('Button', 'Static') and c[5]: print(c[5])" "$work/texts.txt")
grep -qx 'D:\\Steam\\steamapps\\common\\Half-Life' <<<"$rows" || fail "no row for Steam's copy: $rows"
grep -q 'Steam, есть cstrike_downloads, ресурсы 2,5 МБ' <<<"$rows" || fail "Steam's copy without its details: $rows"
grep -q 'ресурсы 3,0 МБ — уже в слоте №1' <<<"$rows" || fail "slot 1's game is not marked: $rows"
grep -qx 'D:\\Games\\CS Турнир' <<<"$rows" || fail "no row for the third game: $rows"
focus_window "$found" || true
shoot_window "$found" "$shots/find-found.png"

click_control Button 'Брать и загруженное с серверов (cstrike_downloads)'
click_control Button 'Заполнить слоты'
sleep 0.5
texts 'Найти игры'
rows=$(python3 -c "$controls_py
for c in controls(sys.argv[1]):
    if c[0] == 'Static' and c[5]: print(c[5])" "$work/texts.txt")
grep -q 'уже в слоте №3' <<<"$rows" && grep -q 'уже в слоте №4' <<<"$rows" \
  || fail "the window does not mark slots 3 and 4: $rows"
shoot_window "$found" "$shots/find-filled.png"
click_control Button 'Закрыть'
wait_gone 'Найти игры' || fail "the window did not close"

texts 'Тандемир (v1.1)'
fields=$(python3 -c "$controls_py
for c in controls(sys.argv[1]):
    if c[0] == 'Edit': print(c[5])" "$work/texts.txt")
expected='D:\Games\CS 1.6
D:\Old
D:\Steam\steamapps\common\Half-Life
D:\Games\CS Турнир
не выбрана
не выбрана
не выбрана
не выбрана
не выбрана'
[ "$fields" = "$expected" ] || fail "the slots are not as expected: $fields"
screenshot "$shots/find-slots.png"

quit_with_escape
expect_stored Edit2 REG_SZ 'D:\Old'
expect_stored CheckBox2 REG_DWORD 0x0
expect_stored Edit3 REG_SZ 'D:\Steam\steamapps\common\Half-Life'
expect_stored CheckBox3 REG_DWORD 0x1
expect_stored CheckBox4 REG_DWORD 0x1
expect_stored isWithDownloads REG_DWORD 0x1

if [ "${TANDEMIR_UPDATE_SCREENSHOTS:-0}" = 1 ]; then
  cp "$shots/find-found.png" "$root/docs/screenshot-find.png"
  cp "$shots/find-filled.png" "$root/docs/screenshot-find-filled.png"
  cp "$shots/find-slots.png" "$root/docs/screenshot-find-slots.png"
fi
echo "$e2e_name: passed"
