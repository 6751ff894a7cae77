#!/usr/bin/env bash
# scripts/wine-run.sh, the wrapper CTest starts every Windows test through, tells a program Wine
# could not start from a test that ran: the first is started again, at most twice, and the log says
# so each time; the second is never run again, and a passing test runs once. Wine is a stub on PATH
# that fails a start the way the real loader does (exit 53 with "wine: failed to open ...", a server
# failure: exit 1 with "wine: ...", or nothing at all with any exit code), so nothing here depends on
# the machine's load; the programs are shell scripts.
# Usage: wine-run-retry.sh [BUILD_NATIVE] [BUILD_WINDOWS]   (neither is used)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tandemir-wine-run-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "wine-run-retry: FAILED: $*" >&2; failures=$((failures + 1)); }

# A build tree whose prefix is already set up, so the wrapper's start-up calls only the stubs.
build="$work/build"
mkdir -p "$build/wineprefix" "$work/bin"
touch "$build/wineprefix/.tandemir-ready" "$build/wineprefix/.tandemir-fonts"

# The stub Wine: the wrapper's own set-up call (cmd /c exit) succeeds; each start of a program
# takes the next step of STUB_PLAN (comma-separated) and counts itself in STUB_STARTS:
#   noload  the loader cannot open the program: its message on stderr, exit 53 (c0000135)
#   server  the loader cannot reach the wineserver: its message on stderr, exit 1
#   silent:N  exit N with no output at all
#   run     the program runs
cat >"$work/bin/wine" <<'EOF'
#!/usr/bin/env bash
[ "${1:-}" = cmd ] && exit 0
n=$(($(cat "$STUB_STARTS" 2>/dev/null || echo 0) + 1))
echo "$n" >"$STUB_STARTS"
IFS=, read -ra plan <<<"$STUB_PLAN"
step=${plan[n - 1]:-run}
case $step in
  noload) echo "wine: failed to open \"$1\": c0000135" >&2; exit 53 ;;
  server) echo "wine: could not exec wineserver" >&2; exit 1 ;;
  silent:*) exit "${step#silent:}" ;;
  run) exec "$@" ;;
esac
EOF
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"
cp "$work/bin/wineserver" "$work/bin/wineboot"
chmod +x "$work/bin/wine" "$work/bin/wineserver" "$work/bin/wineboot"

# The programs: their output is checked to come through byte for byte (CRs, no final newline).
program() {  # program NAME EXIT STDOUT STDERR
  printf '#!/usr/bin/env bash\nprintf %%b %q\nprintf %%b %q >&2\nexit %s\n' "$3" "$4" "$2" >"$work/$1"
  chmod +x "$work/$1"
}
program passes 0 '[==========] 1 test\r\n[  PASSED  ] 1 test.' 'a note\n'
program fails 1 '[ RUN      ] T.x\n[  FAILED  ] T.x\n' ''
program fails-quietly 1 '' ''
program complains 53 '' 'the program'"'"'s own message\n'

retry_line='^wine-run: the program wrote nothing \(exit [0-9]+\): Wine did not start it; starting it again \([12] of 2\)$'

# check WHAT PLAN PROGRAM EXIT STARTS RETRIES: the wrapper's exit code, how often the program was
# started, how often the log says it starts it again, and the program's last output passed on as is.
check() {
  local what=$1 plan=$2 prog=$3 want_exit=$4 want_starts=$5 want_retries=$6 status starts retries
  rm -f "$work/starts"
  PATH="$work/bin:$PATH" STUB_PLAN=$plan STUB_STARTS="$work/starts" \
    "$root/scripts/wine-run.sh" "$build" "$work/$prog" >"$work/out" 2>"$work/err"
  status=$?
  starts=$(cat "$work/starts" 2>/dev/null || echo 0)
  retries=$(grep -Ec "$retry_line" "$work/err")
  [ "$status" -eq "$want_exit" ] || fail "$what: exit code $status, not $want_exit"
  [ "$starts" -eq "$want_starts" ] || fail "$what: started $starts times, not $want_starts"
  [ "$retries" -eq "$want_retries" ] || fail "$what: the log tells of $retries new starts, not $want_retries: $(cat "$work/err")"
  IFS=, read -ra steps <<<"$plan"
  if [ "${steps[starts - 1]:-run}" = run ]; then  # the last start ran the program
    "$work/$prog" >"$work/own-out" 2>"$work/own-err"
    cmp -s "$work/out" "$work/own-out" || fail "$what: stdout was not passed on as the program wrote it"
    { grep -Ev "$retry_line|^wine:" "$work/err" || true; } | cmp -s - "$work/own-err" ||
      fail "$what: stderr was not passed on as the program wrote it"
  fi
}

#     what                                            plan                   program        exit starts retries
check "a passing test runs once"                      run                    passes         0    1      0
check "a test that ran and failed is not run again"   run                    fails          1    1      0
check "the program's own message: it ran"             run                    complains      53   1      0
check "the loader could not open it: started again"   noload,run             passes         0    2      1
check "no wineserver: started again"                  server,run             passes         0    2      1
check "no output at all, exit 53: started again"      silent:53,run          passes         0    2      1
check "no output at all, exit 1: started again"       silent:1,run           passes         0    2      1
check "no output at all, exit 0: started again"       silent:0,run           passes         0    2      1
check "exits 1 silently: started twice more, no more" run                    fails-quietly  1    3      2
check "the third start runs"                          noload,silent:1,run    passes         0    3      2
check "started again twice only"                      noload,noload,noload   passes         53   3      2
check "a failing test after a failed start"           noload,run             fails          1    2      1

[ "$failures" -eq 0 ] || exit 1
echo "wine-run-retry: passed"
