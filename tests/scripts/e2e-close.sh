#!/usr/bin/env bash
# End to end: closing the window while a run links. Starts tandemir.exe under Wine over three game
# folders of a few thousand same-named, same-sized separate files, starts the run, closes the main
# window mid-run through its close command, and checks: exit code 0, every name still there with a
# size it may have, no temporary name left, the settings stored on the way out, and that the run had
# not finished (else the close showed nothing: it tries again with more files).
# Usage: e2e-close.sh [BUILD_NATIVE] BUILD_WINDOWS   (the last argument is the Windows build tree)
# TANDEMIR_CLOSE_HOW=key|post: how the close is sent (default: post, see close_window).
e2e_name=e2e-close
. "$(dirname "$0")/e2e-common.bash" "$@"

start_x=228 start_y=264  # the start button, in client coordinates

# make_games N: folders A, B and C, each with N maps of one size and the same bytes as the other
# folders' maps of that name, each a separate file: pass 1 replaces A's copies, pass 2 those of B
# and C (bytes that differed would keep every copy where it is).
make_games() {
  local g i dir
  for g in A B C; do
    make_game "$work/$g"
    dir="$work/$g/cstrike/maps"
    mkdir -p "$dir"
    for ((i = 0; i < $1; i++)); do printf 'M%06d' "$i" >"$dir/m$i.bsp"; done
  done
}

# close_window: the close command a user gives. Under Wine a window manager's close (Alt+F4, the
# close box: WM_DELETE_WINDOW) is dropped while the window is disabled, as it is during a run, so
# by default the command the taskbar's Close sends, WM_SYSCOMMAND with SC_CLOSE, is posted to the
# window from a Windows process, as the taskbar does.
close_window() {
  case "${TANDEMIR_CLOSE_HOW:-post}" in
    key) focus_window "$app_window" || fail "the main window did not take the focus for Alt+F4"
         xdotool key --clearmodifiers alt+F4 ;;
    post) wine "$build/tests/ui/close-window.exe" 'Тандемир (v1.1)' </dev/null >>"$work/close.log" 2>&1 \
            || fail "close-window.exe could not find the window: $(cat "$work/close.log")" ;;
  esac
}

# linked_count FOLDER: how many of C's maps are already one file with FOLDER's of that name. One
# stat a folder: a process a file would cost minutes.
linked_count() {
  local i names=()
  for ((i = 0; i < files; i++)); do names+=("m$i.bsp"); done
  awk 'NR == FNR { inode[$1] = $2; next } $1 in inode && inode[$1] == $2 { n++ } END { print n + 0 }' \
    <(cd "$work/C/cstrike/maps" && stat -c '%n %i' "${names[@]}") \
    <(cd "$1/cstrike/maps" && stat -c '%n %i' "${names[@]}")
}

attempt() {
  files=$1
  rm -rf "$work/A" "$work/B" "$work/C"
  make_games "$files"
  # The option stored as a string: not applied at start, and only the exit writes it as a number.
  import_settings '"CheckBox1"=dword:00000001' '"CheckBox2"=dword:00000001' '"CheckBox3"=dword:00000001' \
    "\"Edit1\"=\"$(reg_path "$work/A")\"" "\"Edit2\"=\"$(reg_path "$work/B")\"" \
    "\"Edit3\"=\"$(reg_path "$work/C")\"" '"isDeleteZTMP"="1"'

  start_app
  click "$start_x" "$start_y"
  # Under way once A's first map has become a name of another folder's copy.
  local _ begun=
  for _ in $(seq 600); do
    xdotool search --onlyvisible --name '^Ошибка$' >/dev/null 2>&1 && fail "the run was refused"
    xdotool search --onlyvisible --name '^Инфо$' >/dev/null 2>&1 && break
    if [ "$(stat -c %h "$work/A/cstrike/maps/m0.bsp")" -gt 1 ]; then begun=1; break; fi
    sleep 0.1
  done
  if [ -z "$begun" ]; then
    xdotool search --onlyvisible --name '^Инфо$' >/dev/null 2>&1 || fail "the run did not begin"
    echo "e2e-close: the run of $files files per folder ended before it could be closed" >&2
    kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=
    return 1
  fi
  import -window root "$work/closing.png" 2>/dev/null
  local closed_at
  closed_at=$(date +%s%N)
  close_window

  local status=
  for _ in $(seq 600); do
    if ! kill -0 "$app_pid" 2>/dev/null; then wait "$app_pid"; status=$?; break; fi
    xdotool search --onlyvisible --name '^Инфо$' >/dev/null 2>&1 && fail "\"Готово!\" came up: the close did not stop the run"
    sleep 0.2
  done
  [ -n "$status" ] || fail "the program did not end within 120 s of the close"
  local waited_ms=$((($(date +%s%N) - closed_at) / 1000000))
  app_pid=
  [ "$status" -eq 0 ] || fail "the program ended with exit code $status"

  # Every name is still there, with its own copy or another folder's (all of one size).
  local g count
  for g in A B C; do
    count=$(find "$work/$g/cstrike/maps" -name 'm*.bsp' -type f -size 7c | wc -l)
    [ "$count" -eq "$files" ] || fail "$g holds $count of its $files maps (or some changed size)"
  done
  local left
  left=$(find "$work/A" "$work/B" "$work/C" -name '~tandemir-*' | head -5)
  [ -z "$left" ] || fail "temporary names left: $left"

  expect_stored CheckBox3 REG_DWORD 0x1
  expect_stored isDeleteZTMP REG_DWORD 0x0
  expect_stored Edit3 REG_SZ "$(winepath -w "$work/C" 2>/dev/null)"

  # Pass 2 links A's copies into C last: had it finished, every one of C's maps would be linked.
  local linked
  linked=$(linked_count "$work/A")
  if [ "$linked" -eq "$files" ]; then
    echo "e2e-close: the run of $files files per folder finished before the close reached it" >&2
    return 1
  fi
  echo "e2e-close: closed mid-run ($linked of $files maps of C linked to A's); ended ${waited_ms} ms after the close"
  return 0
}

for files in 3000 9000; do
  attempt "$files" && { rm -rf "$work"; echo "e2e-close: passed"; exit 0; }
done
fail "every run finished before the close reached it, even with $files files per folder"
