#!/usr/bin/env bash
# Settings survive a restart, as a user would see it: the stored settings hold damaged values (a
# check box stored as a string, a folder as an expandable string, the option as an eight-byte
# integer); the program starts all the same, a folder is chosen through the real folder dialog,
# slots are marked, the option is set, and Escape stores it all. The program is started again and
# left at once: what it stores then must be exactly what it stored before, which it can only do if
# every setting came back into the window.
# Usage: e2e-restart.sh [BUILD_NATIVE] BUILD_WINDOWS   (the last argument is the Windows build tree)
e2e_name=e2e-restart
. "$(dirname "$0")/e2e-common.bash" "$@"

game1="$work/cs-one"
game2="$work/cs-two"
make_game "$game1"
make_game "$game2"
win1=$(winepath -w "$game1" 2>/dev/null)
win2=$(winepath -w "$game2" 2>/dev/null)
[ -n "$win1" ] && [ -n "$win2" ] || fail "winepath gave no Windows paths"

# A REG_EXPAND_SZ of game1's path, as regedit writes it: UTF-16LE bytes and a closing zero.
expand_hex=$(printf '%s' "$win1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ' ' |
  sed 's/^ //; s/ $//; s/ /,/g')
import_settings '"CheckBox1"=dword:00000001' "\"Edit1\"=\"$(reg_path "$game1")\"" \
  '"CheckBox5"="1"' "\"Edit3\"=hex(2):$expand_hex,00,00" \
  '"isDeleteZTMP"=hex(4):01,00,00,00,00,00,00,00'

start_app
click 16 40                  # check slot 2
click 420 42                 # its "Обзор..." button
picker=$(wait_window 'Выберите папку') || fail "the folder dialog did not open"
sleep 0.5
focus_window "$picker" || fail "the folder dialog did not take the focus"
xdotool type --delay 20 "$win2"
xdotool key Return
wait_gone 'Выберите папку' || fail "the folder dialog did not take the folder"
click 16 88                  # check slot 4, which has no folder yet
xdotool mousemove $((client_x + 20)) $((Y + (HEIGHT - 282) / 2)) click 1
sleep 0.5
click 40 10                  # Меню > Настройки
settings=$(wait_window 'Настройки') || fail "the settings window did not open"
sleep 0.5
focus_window "$settings" || fail "the settings window did not take the focus"
xdotool key space            # the .ztmp option, focused at the first opening
xdotool key Return           # Применить
wait_gone 'Настройки' || fail "Enter did not close the settings window"
sleep 0.5
screenshot "$work/first-start.png"
quit_with_escape

# What the first start stored: the damaged values replaced by sound ones of the right types.
expect_stored CheckBox1 REG_DWORD 0x1
expect_stored CheckBox2 REG_DWORD 0x1
expect_stored CheckBox4 REG_DWORD 0x1
expect_stored CheckBox5 REG_DWORD 0x0
expect_stored Edit1 REG_SZ "$win1"
expect_stored Edit2 REG_SZ "$win2"
expect_stored isDeleteZTMP REG_DWORD 0x1
stored_values | grep -Eq '^    Edit3    REG_SZ    ' || fail "Edit3 was not rewritten as a plain string"
first=$(stored_values)

start_app
screenshot "$work/second-start.png"
quit_with_escape
second=$(stored_values)
[ "$first" = "$second" ] || fail "the second start did not restore every setting:
$(diff <(echo "$first") <(echo "$second"))"

mkdir -p "$build/screenshots"
cp "$work/first-start.png" "$work/second-start.png" "$build/screenshots/"
rm -rf "$work"
echo "e2e-restart: passed"
