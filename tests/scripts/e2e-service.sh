#!/usr/bin/env bash
# End to end through the «Сервис» menu, as a player would, each entry against tandemir-cli.exe on the
# same folders: the check without changes (its message, its whole list against --dry-run's, the list
# saved), the content comparison's check mark (a run that keeps a remade map, the stored value), a
# run with failures (its whole list against the tool's), the space window (its figures against
# --report's, its bars measured on the screen), a game's own copies (the confirmation's figures
# against --detach --dry-run's, the copies made, and a close part way that loses nothing), and the
# guide (missing, then opened from beside the program). Leaves screenshots in the build tree's
# screenshots folder; with TANDEMIR_UPDATE_SCREENSHOTS=1 the README's ones also into docs/.
# Usage: e2e-service.sh [BUILD_NATIVE] BUILD_WINDOWS   (the last argument is the Windows build tree)
e2e_name=e2e-service
. "$(dirname "$0")/e2e-common.bash" "$@"

cli_exe="$build/cli/tandemir-cli.exe"
[ -f "$cli_exe" ] && [ -f "$texts_exe" ] || fail "tandemir-cli.exe or window-texts.exe is missing"
shots="$build/screenshots"
mkdir -p "$shots"

# The games on a drive D: of the prefix, as a player's are.
drive="$work/drive-d"
mkdir -p "$drive/Games"
ln -sfn "$drive" "$WINEPREFIX/dosdevices/d:"
eval "$(declare -f cleanup | sed '1s/^cleanup/common_cleanup/')"
cleanup() { rm -f "$WINEPREFIX/dosdevices/d:"; common_cleanup; }

# cli ARGS...: the tool on the same folders; stdout to $work/cli.out, stderr to $work/cli.err.
cli() { wine "$cli_exe" "$@" </dev/null >"$work/cli.out" 2>"$work/cli.err"; }

# open_service: opens the «Сервис» drop-down with the mouse, beside «Меню» on the menu bar.
open_service() {
  focus_window "$app_window" || fail "the main window did not take the focus"
  xdotool mousemove $((client_x + service_x)) $((Y + (HEIGHT - 282) / 2)) click 1
  sleep 0.6
}

# russian_size BYTES: the size as the window writes it (the engine's russianSize): bytes below 1 KiB,
# else one decimal of КБ or МБ, two of ГБ, with a decimal comma.
russian_size() {
  python3 - "$1" <<'PY'
import sys
b = int(sys.argv[1]); k = 1024.0
def forms(n):
    if 11 <= n % 100 <= 14: return "байт"
    return {1: "байт", 2: "байта", 3: "байта", 4: "байта"}.get(n % 10, "байт")
if b < 1024: print(f"{b} {forms(b)}")
elif b < k * k: print(f"{b / k:.1f} КБ".replace(".", ","))
elif b < k * k * k: print(f"{b / k / k:.1f} МБ".replace(".", ","))
else: print(f"{b / k / k / k:.2f} ГБ".replace(".", ","))
PY
}
# grouped N: a count as the window writes it, its digits grouped by threes with no-break spaces.
grouped() { python3 -c "import sys; print(f'{int(sys.argv[1]):,}'.replace(',', '\u00a0'))" "$1"; }
# json_field FILE PATH: a number from the tool's JSON, by a Python subscript path such as
# ['report']['diskBytes'].
json_field() { python3 -c "import json,sys; print(json.load(open(sys.argv[1], encoding='utf-8'))$2)" "$1"; }
# sized FILE BYTES CHAR: a file of that many bytes of one character.
sized() { mkdir -p "$(dirname "$1")"; head -c "$2" /dev/zero | tr '\0' "$3" >"$1"; }

# Three games as a player keeps them. The first two have separate copies of the same maps, one of
# them remade at the same size; sixteen maps of the first stand as folders in the second, which no
# run can make alike. The third has a few files of its own.
game1="$drive/Games/Counter-Strike 1.6"
game2="$drive/Games/CS 1.6 сервер"
game3="$drive/Games/CS Турнир"
win1='D:\Games\Counter-Strike 1.6' win2='D:\Games\CS 1.6 сервер' win3='D:\Games\CS Турнир'
for g in "$game1" "$game2" "$game3"; do make_game "$g"; done
sized "$game1/cstrike/maps/de_dust2.bsp" 2600000 a
sized "$game2/cstrike/maps/de_dust2.bsp" 2600000 a
sized "$game1/cstrike/maps/de_inferno.bsp" 3100000 i
sized "$game2/cstrike/maps/de_inferno.bsp" 3100000 I   # remade at the same size
sized "$game1/cstrike/maps/cs_office.bsp" 2200000 o
sized "$game1/cstrike/halflife.wad" 4200000 w
sized "$game2/cstrike/halflife.wad" 4200000 w
sized "$game1/cstrike/sound/ambience/wind.wav" 310000 s
sized "$game2/cstrike/models/player/vip/vip.mdl" 1100000 m
sized "$game3/cstrike/maps/aim_map.bsp" 900000 t
sized "$game3/cstrike/sound/radio/go.wav" 40000 g
for i in $(seq -w 0 15); do
  printf 'x' >"$game1/cstrike/maps/x$i.bsp"
  mkdir -p "$game2/cstrike/maps/x$i.bsp"
done
import_settings '"CheckBox1"=dword:00000001' '"CheckBox2"=dword:00000001' '"CheckBox3"=dword:00000001' \
  "\"Edit1\"=\"${win1//\\/\\\\}\"" "\"Edit2\"=\"${win2//\\/\\\\}\"" "\"Edit3\"=\"${win3//\\/\\\\}\"" \
  '"isDeleteZTMP"=dword:00000000'
snapshot() { (cd "$drive" && find . -printf '%p %s %n\n' | sort); }

start_app
service_x=70  # «Сервис» on the menu bar, right of «Меню»

echo "== the menu"
open_service
screenshot "$shots/service-menu.png"
xdotool key Escape Escape
sleep 0.3

echo "== Проверить без изменений…: the message and the whole list against --dry-run"
before=$(snapshot)
cli --dry-run --json "$win1" "$win2" "$win3"
cp "$work/cli.out" "$work/dry-run.json"
cli --dry-run "$win1" "$win2" "$win3"
grep -v -e '^Готово!$' "$work/cli.out" | sed '/^Пробный запуск/,$d' | sort >"$work/dry-run-lines.txt"
open_service
xdotool key Down Return  # the first entry
# The sixteen maps that stand as folders fail in the check as they would in the run: a warning.
info=$(wait_window 'Внимание' 150) || fail "the check's message did not come"
sleep 0.5
texts 'Внимание'
message=$(control_text Static)
grep -q '^Проверка без изменений: ничего не изменено. Что сделает синхронизация:$' <<<"$message" \
  || fail "the check's message lacks its first line: $message"
for row in "linksMade:ссыл" "filesReplaced:коп" "foldersCreated:пап"; do
  n=$(json_field "$work/dry-run.json" "['summary']['${row%%:*}']")
  grep -Eq "^$n ${row#*:}" <<<"$message" || fail "the check says no \"$n ${row#*:}…\" as the tool counts: $message"
done
n=$(json_field "$work/dry-run.json" "['summary']['failures']")
grep -q "^Не удастся выполнить $n операц" <<<"$message" || fail "the check does not count the tool's $n failures"
[ "$(snapshot)" = "$before" ] || fail "the check changed the folders"
focus_window "$info" || true
shoot_window "$info" "$shots/preview-done.png"
click_control Button 'Подробнее…'
list=$(wait_window 'Проверка без изменений: что сделала бы синхронизация') || fail "«Подробнее…» opened no list"
sleep 0.5
texts 'Проверка без изменений: что сделала бы синхронизация'
control_text Edit | tr -d '\r' | sed '/^$/,$d' | sort >"$work/window-lines.txt"
diff "$work/dry-run-lines.txt" "$work/window-lines.txt" >"$work/diff.txt" \
  || fail "the check's list differs from tandemir-cli --dry-run's: $(head -20 "$work/diff.txt")"
# Its failures after the changes, the tool's first ten among them in the same words.
control_text Edit | tr -d '\r' | sed '1,/^Не удалось выполнить:$/d' >"$work/window-failures.txt"
[ "$(wc -l <"$work/window-failures.txt")" -eq "$n" ] || fail "the check's list holds not the $n failures"
sed -n 's/^ошибка: //p' "$work/cli.err" | while IFS= read -r line; do
  grep -Fxq -- "$line" "$work/window-failures.txt" || fail "the tool's failure is not in the check's list: $line"
done
screenshot_list="$shots/preview-list.png"
shoot_window "$list" "$screenshot_list"

echo "== the list saved through the save dialog"
control_text Edit >"$work/list-text.txt"
click_control Button 'Сохранить…'
dialog=$(wait_window 'Сохранить список' 100) || fail "the save dialog did not open"
sleep 1
focus_window "$dialog" || fail "the save dialog did not take the focus"
shoot_window "$dialog" "$shots/save-dialog.png"
# The file name field has the focus, holding the name offered; a path typed in its place is taken.
saved="$work/list.txt"
xdotool key End shift+Home BackSpace
xdotool type --delay 20 "$(winepath -w "$saved" 2>/dev/null)"
xdotool key Return
for _ in $(seq 50); do [ -s "$saved" ] && break; sleep 0.2; done
[ -s "$saved" ] || { import -window root "$shots/save-failed.png"; fail "the save dialog wrote no file"; }
python3 - "$saved" "$work/list-text.txt" <<'PY' || fail "the saved file is not the list as UTF-8 with BOM and CRLF"
import sys
data = open(sys.argv[1], "rb").read()
assert data.startswith(b"\xef\xbb\xbf"), "no byte order mark"
body = data[3:]
assert b"\n" not in body.replace(b"\r\n", b""), "a line end other than CRLF"
assert body == open(sys.argv[2], "rb").read(), "other text than the window's"
PY
focus_window "$list" || fail "the list did not take the focus back"
xdotool key Escape
wait_gone 'Проверка без изменений: что сделала бы синхронизация' || fail "Escape did not close the list"
sleep 0.3

echo "== Сравнивать содержимое перед заменой, set from the start, then a run with failures and its whole list"
cli --dry-run --json "$win1" "$win2" "$win3"
cp "$work/cli.out" "$work/verify.json"
open_service
screenshot "$shots/service-menu-checked.png"
xdotool key Escape Escape
sleep 0.3
click 228 264  # ЗАПУСТИТЬ СИНХРОНИЗАЦИЮ ПАПОК
warning=$(wait_window 'Внимание' 150) || fail "no warning came after the run"
sleep 0.5
texts 'Внимание'
message=$(control_text Static)
kept=$(json_field "$work/verify.json" "['summary']['keptOtherContent']")
[ "$kept" -gt 0 ] || fail "the tool keeps no remade map"
grep -q "^$kept одноимённ.* с другим содержимым оставлен" <<<"$message" \
  || fail "the run did not keep the remade map as the tool does: $message"
cmp -s "$game1/cstrike/maps/de_inferno.bsp" "$game2/cstrike/maps/de_inferno.bsp" && fail "the remade map was replaced"
failures=$(json_field "$work/verify.json" "['summary']['failures']")
grep -q "^Не удалось выполнить $failures операц" <<<"$message" || fail "the run does not count $failures failures"
shoot_window "$warning" "$shots/failures-done.png"
click_control Button 'Подробнее…'
list=$(wait_window 'Ошибки синхронизации') || fail "«Подробнее…» opened no list of failures"
sleep 0.5
texts 'Ошибки синхронизации'
control_text Edit | tr -d '\r' >"$work/window-failures.txt"
[ "$(wc -l <"$work/window-failures.txt")" -eq "$failures" ] || fail "the list holds $(wc -l <"$work/window-failures.txt") lines, not $failures"
focus_window "$list" || true
sleep 0.3
shoot_window "$list" "$shots/failure-list.png"
xdotool key Escape
wait_gone 'Ошибки синхронизации' || fail "Escape did not close the list of failures"
# The same folders once more through the tool: the same failures, the first ten in the same words.
cli "$win1" "$win2" "$win3"
sed -n 's/^ошибка: //p' "$work/cli.err" >"$work/cli-failures.txt"
[ "$(wc -l <"$work/cli-failures.txt")" -eq 10 ] || fail "the tool listed not ten failures: $(cat "$work/cli.err")"
head -10 "$work/window-failures.txt" | diff "$work/cli-failures.txt" - >"$work/diff.txt" \
  || fail "the window's failures differ from the tool's: $(cat "$work/diff.txt")"
grep -q "…и ещё $((failures - 10)) " "$work/cli.err" || fail "the tool counts other failures than the window"

echo "== Место на диске…: the figures against --report, the bars measured on the screen"
cli --report --json "$win1" "$win2" "$win3"
cp "$work/cli.out" "$work/report.json"
open_service
xdotool mousemove $((client_x + 100)) $((client_y + 26)) click 1  # the second entry
space=$(wait_window 'Место на диске' 150) || fail "the space window did not open"
sleep 0.5
texts 'Место на диске'
python3 - "$work/texts.txt" "$work/report.json" <<'PY' || fail "the space window's figures differ from tandemir-cli --report's"
import json, sys
rows = [l.rstrip("\n").split(" ", 7) for l in open(sys.argv[1], encoding="utf-8")]
labels = [r[7].replace("\\\\", "\\") for r in rows if r[0] == "Static" and len(r) > 7 and r[7]]
report = json.load(open(sys.argv[2], encoding="utf-8"))["report"]
def size(b):
    k = 1024.0
    if b < 1024: return f"{b} байт"
    for unit, div, places in (("КБ", k, 1), ("МБ", k * k, 1), ("ГБ", k * k * k, 2)):
        if b < div * k or unit == "ГБ": return f"{b / div:.{places}f} {unit}".replace(".", ",")
def grouped(n): return f"{n:,}".replace(",", "\u00a0")  # as every count of the window
def need(text):
    if text not in labels: sys.exit(f"not shown: {text!r}; shown: {labels}")
for slot, folder in enumerate(report["folders"], 1):
    files = folder["sharedFiles"] + folder["ownFiles"]
    copies = folder["sharedBytes"] + folder["ownBytes"]
    need(f"Папка CS №{slot}: {folder['folder']}")
    # The row's figures come right after its name.
    at = labels.index(f"Папка CS №{slot}: {folder['folder']}") + 1
    row = [labels[at]] if labels[at].startswith(f"файлов: {grouped(files)}, как копии: {size(copies)}, доля на диске: ") else []
    if not row: sys.exit(f"no figures for slot {slot}: {labels[at]}")
    if not row[0].endswith(f"; общих: {grouped(folder['sharedFiles'])} ({size(folder['sharedBytes'])}), своих: "
                           f"{grouped(folder['ownFiles'])} ({size(folder['ownBytes'])})"):
        sys.exit(f"slot {slot}: {row[0]}")
need(f"как отдельные копии: {size(report['apparentBytes'])}")
need(f"на диске: {size(report['diskBytes'])}")
need(f"сэкономлено ссылками: {size(report['savedBytes'])}")
PY
focus_window "$space" || true
sleep 0.3
shoot_window "$space" "$shots/space.png"
# Each game's bar, in the window as drawn: shared (blue) and own (orange) pixels along its middle
# row, against its bytes; one scale for all.
python3 - "$shots/space.png" "$work/report.json" <<'PY' || fail "the bars are not drawn to scale"
import json, subprocess, sys
report = json.load(open(sys.argv[2], encoding="utf-8"))["report"]
width, height = map(int, subprocess.check_output(["identify", "-format", "%w %h", sys.argv[1]]).split())
raw = subprocess.check_output(["convert", sys.argv[1], "-depth", "8", "rgb:-"])
def pixel(x, y):
    i = 3 * (y * width + x); return tuple(raw[i:i + 3])
shared, own = (52, 120, 200), (230, 140, 40)
bars, last = [], -10
for y in range(height):
    row = [pixel(x, y) for x in range(width)]
    s, o = row.count(shared), row.count(own)
    if s + o == 0: continue
    # A bar is several rows tall: its first row counts.
    if y > last + 1: bars.append((y, s, o))
    last = y
# The legend's squares are short: the bars are the rows of many such pixels, one per game.
bars = [b for b in bars if b[1] + b[2] > 30][:len(report["folders"])]
if len(bars) != len(report["folders"]): sys.exit(f"found {len(bars)} bars: {bars}")
longest = max(f["sharedBytes"] + f["ownBytes"] for f in report["folders"])
scale = max(s + o for _, s, o in bars) / longest
for (_, s, o), f in zip(bars, report["folders"]):
    for got, want in ((s, f["sharedBytes"]), (o, f["ownBytes"])):
        if abs(got - want * scale) > 2: sys.exit(f"a bar part of {got} px for {want} bytes at {scale} px per byte")
PY
xdotool key Escape
wait_gone 'Место на диске' || fail "Escape did not close the space window"
sleep 0.3

echo "== Отдельные копии для игры…: the confirmation's figures against --detach --dry-run, then the copies"
cli --detach --dry-run --json "$win3"
cp "$work/cli.out" "$work/detach.json"
files=$(json_field "$work/detach.json" "['summary']['filesToCopy']")
needed=$(json_field "$work/detach.json" "['summary']['bytesNeeded']")
[ "$files" -gt 0 ] || fail "the third game shares nothing to copy: $(cat "$work/cli.out")"
open_service
xdotool key Down Down Down Return  # the third entry
choice=$(wait_window 'Отдельные копии для игры') || fail "the choice of the game did not open"
sleep 0.5
texts 'Отдельные копии для игры'
# Nothing chosen for the player, and the game the others take their files from says so.
python3 -c "$controls_py
sys.exit(not any(c[0] == 'Button' and c[5] == sys.argv[2] for c in controls(sys.argv[1])))" \
  "$work/texts.txt" "Папка CS №1: $win1 — из неё берут файлы остальные" \
  || fail "the first marked game does not say the others take their files from it"
click_control Button "Папка CS №3: $win3"
focus_window "$choice" || true
shoot_window "$choice" "$shots/detach-choice.png"
click_control Button 'Далее…'
confirm=$(wait_window 'Отдельные копии' 150) || fail "no confirmation came"
sleep 0.5
texts 'Отдельные копии'
question=$(control_text Static)
# One size, the one the space check counts, with its bytes beside it.
expected="Общих файлов: $(grouped "$files"). Их копии займут на диске $(russian_size "$needed") ($(grouped "$needed") байт"
grep -qF "$expected" <<<"$question" || fail "the confirmation does not say \"$expected\": $question"
grep -qF "$win3" <<<"$question" || fail "the confirmation does not name the folder: $question"
focus_window "$confirm" || true
shoot_window "$confirm" "$shots/detach-confirm.png"
xdotool key shift+Tab Return  # «Да»: «Нет» is the default button
done_box=$(wait_window 'Инфо' 150) || fail "no message came after the copies"
sleep 0.5
texts 'Инфо'
grep -Eq "^$files файл.* получил.* отдельн.* коп" <<<"$(control_text Static)" \
  || fail "the message does not count the tool's $files copies: $(control_text Static)"
shoot_window "$done_box" "$shots/detach-done.png"
xdotool key Return
wait_gone 'Инфо' || fail "Enter did not close the message"
shared_left=$(find "$game3/cstrike" -type f -links +1 | head -3)
[ -z "$shared_left" ] || fail "files of the third game are still shared: $shared_left"
cli --detach --dry-run --json "$win3"
[ "$(json_field "$work/cli.out" "['summary']['filesToCopy']")" -eq 0 ] || fail "the tool still finds files to copy"

echo "== Руководство beside the test build: missing"
open_service
xdotool key Down Down Down Down Down Down Down Return  # the last entry
missing=$(wait_window 'Ошибка') || fail "no message said the guide is missing"
sleep 0.5
texts 'Ошибка'
grep -qF 'ПРОЧТИ.txt' <<<"$(control_text Static)" || fail "the message does not name the guide: $(control_text Static)"
shoot_window "$missing" "$shots/guide-missing.png"
xdotool key Return
wait_gone 'Ошибка'

quit_with_escape
expect_stored isVerifyContent REG_DWORD 0x1
expect_stored isDeleteZTMP REG_DWORD 0x0
expect_stored CheckBox3 REG_DWORD 0x1

echo "== Руководство beside the program, as the zip unpacks it: Notepad opens it"
app="$work/app"
mkdir -p "$app"
cp "$exe" "$app/"
# As scripts/package.sh makes it: notes for developers out, UTF-8 with BOM, CRLF.
{ printf '\xEF\xBB\xBF'; sed -e 's/@TANDEMIR_VERSION@/test/g' -e '/^##/d' "$root/docs/ПРОЧТИ.txt.in" | sed 's/$/\r/'; } \
  >"$app/ПРОЧТИ.txt"
exe="$app/tandemir.exe"
start_app
open_service
xdotool key Down Down Down Down Down Down Down Return  # the guide
notepad=
for _ in $(seq 100); do
  notepad=$(xdotool search --onlyvisible --name 'ПРОЧТИ' 2>/dev/null | head -1)
  [ -n "$notepad" ] && break
  if xdotool search --onlyvisible --name '^Ошибка$' >/dev/null 2>&1; then
    texts 'Ошибка'
    fail "the guide beside the program was not opened: $(control_text Static)"
  fi
  sleep 0.2
done
[ -n "$notepad" ] || fail "no window with the guide opened"
sleep 1
shoot_window "$notepad" "$shots/guide-open.png"
# The editor was started by the program; its own close ends it.
wine "$build/tests/ui/close-window.exe" "$(xdotool getwindowname "$notepad")" </dev/null >/dev/null 2>&1
for _ in $(seq 50); do xdotool search --onlyvisible --name 'ПРОЧТИ' >/dev/null 2>&1 || break; sleep 0.2; done
quit_with_escape
exe="$build/ui/tandemir.exe"

echo "== a close while the copies are made"
# A game whose thousands of files all share their file with another game's, in forty folders: the
# work stops between two folders, as a run does.
big1="$drive/Games/cs-big-1"
big2="$drive/Games/cs-big-2"
make_game "$big1"
make_game "$big2"
for ((d = 0; d < 40; d++)); do
  mkdir -p "$big1/cstrike/sound/d$d"
  for ((i = 0; i < 100; i++)); do printf 'wav %06d' "$((d * 100 + i))" >"$big1/cstrike/sound/d$d/s$i.wav"; done
done
mkdir -p "$big2/cstrike/sound"
cp -al "$big1/cstrike/sound/." "$big2/cstrike/sound/"
import_settings '"CheckBox1"=dword:00000001' '"CheckBox2"=dword:00000001' \
  '"Edit1"="D:\\Games\\cs-big-1"' '"Edit2"="D:\\Games\\cs-big-2"'
start_app
open_service
xdotool key Down Down Down Return
choice=$(wait_window 'Отдельные копии для игры') || fail "the choice of the game did not open"
sleep 0.5
texts 'Отдельные копии для игры'
click_control Button 'Папка CS №2: D:\Games\cs-big-2'
click_control Button 'Далее…'
confirm=$(wait_window 'Отдельные копии' 300) || fail "no confirmation came"
sleep 0.3
focus_window "$confirm" || true
xdotool key shift+Tab Return  # «Да»: «Нет» is the default button
begun=
for _ in $(seq 600); do
  xdotool search --onlyvisible --name '^Инфо$' >/dev/null 2>&1 && break
  if [ -n "$(find "$big2/cstrike/sound" -name '*.wav' -links 1 -print -quit)" ]; then begun=1; break; fi
  sleep 0.1
done
[ -n "$begun" ] || fail "the copies were done before the close could reach them"
texts 'Тандемир (v1.1)'
[ "$(window_enabled)" = 0 ] || fail "the main window takes input while the copies are made"
import -window root "$shots/detach-closing.png" 2>/dev/null
wine "$build/tests/ui/close-window.exe" 'Тандемир (v1.1)' </dev/null >/dev/null 2>&1 || fail "close-window.exe found no window"
status=
for _ in $(seq 600); do
  if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; status=$?; break; fi
  xdotool search --onlyvisible --name '^Инфо$' >/dev/null 2>&1 && fail "the copies went on to the end after the close"
  sleep 0.2
done
[ -n "$status" ] || fail "the program did not end after the close"
app_pid=
[ "$status" -eq 0 ] || fail "the program ended with exit code $status"
expect_stored CheckBox2 REG_DWORD 0x1
count=$(find "$big2/cstrike/sound" -name '*.wav' -type f -size 10c | wc -l)
[ "$count" -eq 4000 ] || fail "the game holds $count of its 4000 files after the close"
left=$(find "$big2" -name '~tandemir*' | head -3)
[ -z "$left" ] || fail "reserved names left after the close: $left"
copied=$(find "$big2/cstrike/sound" -name '*.wav' -links 1 | wc -l)
[ "$copied" -lt 4000 ] || fail "every copy was made: the close did not stop the work"
for f in d0/s0 d20/s50 d39/s99; do
  cmp -s "$big1/cstrike/sound/$f.wav" "$big2/cstrike/sound/$f.wav" || fail "$f.wav changed"
done
echo "e2e-service: closed part way with $copied of 4000 copies made"

if [ "${TANDEMIR_UPDATE_SCREENSHOTS:-0}" = 1 ]; then
  cp "$shots/space.png" "$root/docs/screenshot-space.png"
  cp "$shots/failure-list.png" "$root/docs/screenshot-failure-list.png"
  cp "$shots/service-menu.png" "$root/docs/screenshot-service-menu.png"
fi
rm -rf "$work"
echo "e2e-service: passed (screenshots in $shots)"
