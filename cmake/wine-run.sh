#!/bin/sh
# Runs a Windows program under Wine: the CMAKE_CROSSCOMPILING_EMULATOR of the
# mingw-w64 toolchain. The prefix is private (MORVANE_WINEPREFIX, else one
# under /tmp for this user) and made on first use; no Mono or Gecko installer
# prompts, no debug chatter.
#   wine-run.sh PROGRAM.exe ARGS...   run a program
#   wine-run.sh --init                make the prefix anew (once per test run)
set -eu
export WINEPREFIX="${MORVANE_WINEPREFIX:-/tmp/morvane-wine-$(id -u)}"
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"
WINE=wine

make_prefix() {
  mkdir -p "$WINEPREFIX"
  "$WINE" wineboot --init >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
  [ -f "$WINEPREFIX/system.reg" ] || { echo "wine-run: could not make $WINEPREFIX" >&2; exit 1; }
}

if [ "${1:-}" = "--init" ]; then
  rm -rf "$WINEPREFIX"
  make_prefix
  exit 0
fi
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  # Tests that run side by side make the prefix once between them.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  [ -f "$WINEPREFIX/system.reg" ] || make_prefix
  exec 9>&-
fi
exec "$WINE" "$@"
