# Sourced by the scripts that run Windows programs: one Wine prefix per build tree, quiet, UTF-8.
# Usage: . scripts/wine-env.sh BUILD_DIR
tandemir_build_dir=$(cd "$1" && pwd)
export WINEPREFIX="$tandemir_build_dir/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine turns arguments into UTF-16 through the locale: without UTF-8 Cyrillic paths arrive mangled.
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# The README's screenshots (TANDEMIR_UPDATE_SCREENSHOTS=1) are taken as a player's Russian Windows
# shows them: Wine then gives the system's own texts (the reasons in failure lines, its dialogs) in
# Russian. The locale is compiled into the build tree, so the machine's own set is left alone.
if [ "${TANDEMIR_UPDATE_SCREENSHOTS:-0}" = 1 ]; then
  if [ ! -d "$tandemir_build_dir/locale/ru_RU.UTF-8" ]; then
    mkdir -p "$tandemir_build_dir/locale"
    localedef -i ru_RU -f UTF-8 "$tandemir_build_dir/locale/ru_RU.UTF-8" >/dev/null 2>&1 || true
  fi
  if [ -d "$tandemir_build_dir/locale/ru_RU.UTF-8" ]; then
    export LOCPATH="$tandemir_build_dir/locale" LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
  fi
fi

# Creates the prefix once and keeps one wineserver running for it, started with its output
# elsewhere: a server started by a program under test inherits that program's pipes, and whoever
# reads them (CTest) would wait for end-of-file forever.
tandemir_wine_up() {
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    # The persistent server first, so that nothing started below (wineboot included) starts one
    # of its own on our standard handles. It exits with 2 when the prefix's server already runs.
    local server=0
    wineserver -p </dev/null >/dev/null 2>&1 9>&- || server=$?
    # A new server has no services yet.
    [ "$server" -eq 2 ] || rm -f "$WINEPREFIX/.tandemir-services"
    # The registry reaches system.reg only when the server ends, so a marker of our own says the
    # prefix was set up.
    if [ ! -f "$WINEPREFIX/.tandemir-ready" ]; then
      wineboot -i </dev/null >/dev/null 2>&1 9>&- && touch "$WINEPREFIX/.tandemir-ready"
    fi
    # The prefix's services (services.exe, winedevice.exe, ...) start with the first program and
    # outlive it, holding its standard handles: start them here, with nothing of ours to hold. Once
    # per server: every Windows test is started through here, and a Wine start costs more than
    # many a test.
    if [ ! -f "$WINEPREFIX/.tandemir-services" ]; then
      wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- && touch "$WINEPREFIX/.tandemir-services"
    fi
    # Wine's stand-in for the windows' "MS Sans Serif" is wider than the real font and cuts off
    # the end of texts sized for Windows (the settings window's hint); Liberation Sans Narrow fits
    # them. regedit reads a .reg file in UTF-16.
    if [ ! -f "$WINEPREFIX/.tandemir-fonts" ]; then
      local reg="$WINEPREFIX/tandemir-fonts.reg"
      printf 'Windows Registry Editor Version 5.00\r\n\r\n%s\r\n%s\r\n' \
        '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]' '"MS Sans Serif"="Liberation Sans Narrow"' |
        iconv -f UTF-8 -t UTF-16 >"$reg" &&
        wine regedit /s "Z:${reg//\//\\}" </dev/null >/dev/null 2>&1 9>&- &&
        touch "$WINEPREFIX/.tandemir-fonts"
    fi
  ) 9>"$tandemir_build_dir/wineprefix.lock"
  return 0
}

tandemir_wine_down() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
}
