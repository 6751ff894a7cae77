#!/usr/bin/env bash
# The window at work on big folders, under Wine: how long its re-sync, its check without changes and
# its space report take, how long the window takes to answer meanwhile (it must stay responsive: the
# work runs on its worker thread), and the program's peak memory; beside the same work through the
# native tool. Writes (or rewrites) the "The window at work" section of bench/results.md.
#
#   bash bench/window.sh [--names N]
#
# --names  files per game folder (default 100000)
#
# Uses the three folders bench/detach.sh uses (made in step if missing), and one more game folder
# holding only hl.exe, for the check of a first sync whose list holds every file of a game. Needs
# the Windows tree (bash scripts/build.sh windows) for tandemir.exe and window-probe.exe.
set -euo pipefail
cd "$(dirname "$0")/.."

names=100000
while [ $# -gt 0 ]; do
  case "$1" in
    --names) names=$2; shift 2 ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench/window.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
case "$names" in ''|*[!0-9]*) echo "bench/window.sh: --names needs a number" >&2; exit 2 ;; esac
for tool in hyperfine /usr/bin/time xdotool xwininfo Xvfb wine; do
  command -v "$tool" >/dev/null || { echo "bench/window.sh: $tool is missing" >&2; exit 1; }
done

. bench/common.sh
bench_prepare bench/window.sh
windows=$PWD/build/windows
TANDEMIR_TARGET=tandemir bash scripts/build.sh windows >/dev/null
TANDEMIR_TARGET=window-probe bash scripts/build.sh windows >/dev/null
exe=$windows/ui/tandemir.exe
probe=$windows/bench/window-probe.exe

bench_folders_in_step "$names" window
E=$data/E
rm -rf "$E"
mkdir -p "$E/cstrike/gfx"  # as a game holds it: a run makes the resource places, not their parents
: >"$E/hl.exe"
[ -f "$A/hl.exe" ] || : >"$A/hl.exe"
out=build/bench-results
mkdir -p "$out"

echo "== window: the same work through the native tool" >&2
peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}'; }
# The window's space report walks the folders together, then each alone for its share on disk.
cat >"$out/window-report.sh" <<SH
"$cli" --report "$A" "$B" "$C" && "$cli" --report "$A" && "$cli" --report "$B" && "$cli" --report "$C"
SH
hyperfine --style basic --warmup 1 --runs 3 --export-csv "$out/window-native.csv" \
  -n resync "$cli $A $B $C" -n check "$cli --dry-run $A $B $C" -n report "$cli --report $A $B $C" \
  -n report-as-the-window "bash $out/window-report.sh" -n check-first-sync "$cli --dry-run $A $E" >&2
native_mean() { awk -F, -v n="$1" '$1 == n {printf "%.3f s", $2}' "$out/window-native.csv"; }
mem_resync=$(peak_kb "$cli" "$A" "$B" "$C")
mem_check=$(peak_kb "$cli" --dry-run "$A" "$B" "$C")
mem_report=$(peak_kb "$cli" --report "$A" "$B" "$C")
check_lines=$("$cli" --dry-run "$A" "$E" | grep -c -v -e '^Готово!$' -e '^Пробный запуск' -e '^  ')

echo "== window: the window under Wine" >&2
. scripts/wine-env.sh "$windows"
. scripts/xvfb.sh
app_pid=
stop() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid"; fi
  tandemir_xvfb_down
}
trap stop EXIT
tandemir_xvfb_up || { echo "bench/window.sh: no Xvfb" >&2; exit 1; }
tandemir_wine_up
key='HKEY_LOCAL_MACHINE\SOFTWARE\WOW6432Node\Тандемир'
w() { winepath -w "$1" 2>/dev/null | sed 's/\\/\\\\/g'; }
# settings SLOT=FOLDER...: the marked slots, in a fresh key.
settings() {
  local reg=$out/window-settings.reg line
  {
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[-%s]\r\n\r\n[%s]\r\n' "$key" "$key"
    for line in "$@"; do printf '"CheckBox%s"=dword:00000001\r\n"Edit%s"="%s"\r\n' "${line%%=*}" "${line%%=*}" "$(w "${line#*=}")"; done
  } | iconv -f UTF-8 -t UTF-16 >"$reg"
  wine regedit /s "$(winepath -w "$reg" 2>/dev/null)" </dev/null >/dev/null 2>&1
}
start() {
  wine "$exe" </dev/null >/dev/null 2>&1 &
  app_pid=$!
  tandemir_main_window || { echo "bench/window.sh: no window" >&2; exit 1; }
  sleep 1
  local info
  info=$(xwininfo -id "$window")
  wx=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
  wy=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  wh=$(sed -n 's/^ *Height: *//p' <<<"$info")
  cy=$((wy + wh - 282))  # the client area's top, under the menu bar
}
peak_now() { awk '/^VmHWM/ {print $2}' "/proc/$app_pid/status"; }
# timed DONE_TITLE X Y [X Y]: clicks (screen coordinates), the last one starting the work, while the
# probe times the window's answers until the DONE_TITLE window appears; sets elapsed (ms from the last
# click until then), longest, answers and mean (µs).
timed() {
  local done_title=$1
  shift
  rm -f "$out/probe.txt"
  wine "$probe" 'Тандемир (v1.1)' "$done_title" "$(winepath -w "$out/probe.txt" 2>/dev/null)" </dev/null >/dev/null 2>&1 &
  local probe_pid=$! started
  sleep 1
  while [ $# -gt 2 ]; do xdotool mousemove "$1" "$2" click 1; sleep 0.5; shift 2; done
  started=$(date +%s%N)
  xdotool mousemove "$1" "$2" click 1
  wait "$probe_pid"
  elapsed=$((($(date +%s%N) - started) / 1000000))
  read -r _ longest answers mean <"$out/probe.txt"
}
seconds() { awk -v ms="$1" 'BEGIN {printf "%.1f s", ms / 1000}'; }
dismiss() {
  local box
  sleep 0.5
  box=$(xdotool search --onlyvisible --name "^$1\$" | head -1 || true)
  [ -n "$box" ] && xdotool windowfocus --sync "$box" 2>/dev/null && xdotool key Return
  sleep 1
}

# The same work through tandemir-cli.exe under Wine: what the engine's walk costs there, apart from
# the window.
wine_cli() {
  local started
  started=$(date +%s%N)
  wine "$windows/cli/tandemir-cli.exe" "$@" </dev/null >/dev/null 2>&1 || true
  echo $((($(date +%s%N) - started) / 1000000))
}
wa=$(winepath -w "$A" 2>/dev/null) wb=$(winepath -w "$B" 2>/dev/null) wc=$(winepath -w "$C" 2>/dev/null)
we=$(winepath -w "$E" 2>/dev/null)
c_resync=$(wine_cli "$wa" "$wb" "$wc")
c_check=$(wine_cli --dry-run "$wa" "$wb" "$wc")
c_report=$(wine_cli --report "$wa" "$wb" "$wc")
c_first=$(wine_cli --dry-run "$wa" "$we")

settings 1="$A" 2="$B" 3="$C"
start
menu_y=$(((wy + cy) / 2))
timed 'Инфо' $((wx + 228)) $((cy + 264))
t_resync=$elapsed l_resync=$longest n_resync=$answers a_resync=$mean m_resync=$(peak_now)
dismiss 'Инфо'
timed 'Инфо' $((wx + 70)) "$menu_y" $((wx + 100)) $((cy + 10))
t_check=$elapsed l_check=$longest n_check=$answers a_check=$mean m_check=$(peak_now)
dismiss 'Инфо'
timed 'Место на диске' $((wx + 70)) "$menu_y" $((wx + 100)) $((cy + 26))
t_report=$elapsed l_report=$longest n_report=$answers a_report=$mean m_report=$(peak_now)
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=

settings 1="$A" 2="$E"
start
timed 'Инфо' $((wx + 70)) "$menu_y" $((wx + 100)) $((cy + 10))
t_first=$elapsed l_first=$longest n_first=$answers a_first=$mean m_first=$(peak_now)
kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=
rm -rf "$E"

section=$(mktemp)
{
  echo "## The window at work (\`bench/window.sh\`)"
  echo
  echo "Command: \`bash bench/window.sh --names $names\`. The folders A B C of $names files each, in"
  echo "step, marked in slots 1–3 of \`tandemir.exe\` under Wine (the test tree's build), started from"
  echo "the start button and the \`Сервис\` menu; then A and an empty game folder E (a first sync, every"
  echo "file of A a planned link: $check_lines lines in the check's list). Time: from the click until the"
  echo "result is up (the message, or the space window). Answers: \`window-probe.exe\` sends the main"
  echo "window \`WM_NULL\` every 20 ms while the work goes on and times each answer. Peak memory: the"
  echo "program's \`VmHWM\` after that work (the process's own peak so far, Wine's share included)."
  echo "\`tandemir-cli.exe\` under Wine: the same walk on the same folders without the window (wall time)."
  echo
  echo "| Work | In the window under Wine | Answers meanwhile: mean, longest (how many) | Peak memory | \`tandemir-cli.exe\` under Wine | The same work, native tool | Its peak memory |"
  echo "|---|---|---|---|---|---|---|"
  echo "| Re-sync of A B C | $(seconds "$t_resync") | $(awk -v us="$a_resync" 'BEGIN {printf "%.1f ms", us / 1000}'), $l_resync ms ($n_resync) | $((m_resync / 1024)) MB | $(seconds "$c_resync") | $(native_mean resync) | $((mem_resync / 1024)) MB |"
  echo "| Check without changes of A B C | $(seconds "$t_check") | $(awk -v us="$a_check" 'BEGIN {printf "%.1f ms", us / 1000}'), $l_check ms ($n_check) | $((m_check / 1024)) MB | $(seconds "$c_check") | $(native_mean check) (\`--dry-run\`) | $((mem_check / 1024)) MB |"
  echo "| Space report of A B C | $(seconds "$t_report") | $(awk -v us="$a_report" 'BEGIN {printf "%.1f ms", us / 1000}'), $l_report ms ($n_report) | $((m_report / 1024)) MB | $(seconds "$c_report") (\`--report\` of the three) | $(native_mean report-as-the-window) (\`--report\` of the three, then of each; \`--report\` alone $(native_mean report)) | $((mem_report / 1024)) MB |"
  echo "| Check of A into an empty E | $(seconds "$t_first") | $(awk -v us="$a_first" 'BEGIN {printf "%.1f ms", us / 1000}'), $l_first ms ($n_first) | $((m_first / 1024)) MB | $(seconds "$c_first") | $(native_mean check-first-sync) | |"
  echo
} >"$section"
python3 - bench/results.md "$section" <<'PY'
import sys
path, new = sys.argv[1], open(sys.argv[2], encoding="utf-8").read()
text = open(path, encoding="utf-8").read()
head = "## The window at work"
if head in text:
    start = text.index(head)
    end = text.find("\n## ", start + 1)
    text = text[:start] + new + (text[end + 1:] if end != -1 else "")
else:
    at = text.find("## Notes on this round")
    text = text[:at] + new + "\n" + text[at:] if at != -1 else text + "\n" + new
open(path, "w", encoding="utf-8").write(text)
PY
rm -f "$section"
cat bench/results.md | sed -n "/^## The window at work/,/^## /p"
