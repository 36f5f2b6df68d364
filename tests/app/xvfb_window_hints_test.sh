#!/usr/bin/env bash
# The real program under a private Xvfb: what its window asks of a window
# manager, read back with xprop. The window has one size, so its Motif hints
# offer neither maximising nor resizing (openbox shows a maximise button for
# any window it may resize), and its size hints fix the size.
# usage: xvfb_window_hints_test.sh PATH/TO/morvane PATH/TO/morvane-places
set -uo pipefail
binary=$1
eval "$("$2")" || { echo "FAIL: $2 printed no places"; exit 1; }
read -r window_width window_height <<<"$window_size"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
source "$(dirname "$0")/session.sh"
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

find_window() {
  window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}

start_xvfb 300 399 1024x768x24 || { fail "could not start Xvfb"; exit 1; }
"$binary" 2>"$workdir/stderr" &
program=$!
pids+=("$program")
wait_for 150 find_window || { fail "the window did not appear"; cat "$workdir/stderr"; exit 1; }

# _MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x2c, 0x3a, 0x0, 0x0
hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
read -r flags functions decorations _ <<<"$(sed 's/.*= //; s/,//g' <<<"$hints")"
if [[ "$flags" != 0x* ]]; then
  fail "no Motif hints: $hints"
else
  # Bits of Motif's MwmUtil.h.
  (( flags & 1 && flags & 2 )) && pass "the hints give functions and decorations ($flags)" ||
    fail "the hints' flags are $flags, wanted functions and decorations"
  (( functions & 1 )) && fail "functions $functions: all (bit 0) offers every function"
  (( functions & 0x10 )) && fail "functions $functions offer maximising"
  (( functions & 0x2 )) && fail "functions $functions offer resizing"
  (( (functions & 0x2c) == 0x2c )) && pass "functions $functions: move, minimise, close only" ||
    fail "functions $functions lack move, minimise or close"
  (( decorations & 1 )) && fail "decorations $decorations: all (bit 0) draws every button"
  (( decorations & 0x40 )) && fail "decorations $decorations ask for a maximise button"
  (( decorations & 0x4 )) && fail "decorations $decorations ask for resize handles"
  (( (decorations & 0x3a) == 0x3a )) &&
    pass "decorations $decorations: border, title, menu, minimise button only" ||
    fail "decorations $decorations lack border, title, menu or minimise"
fi

sizes=$(xprop -id "$window" WM_NORMAL_HINTS)
if grep -q "minimum size: $window_width by $window_height" <<<"$sizes" &&
   grep -q "maximum size: $window_width by $window_height" <<<"$sizes"; then
  pass "the size hints fix the size at ${window_width}x$window_height"
else
  fail "size hints: $sizes"
fi

xdotool key Escape
wait_exit
[ "$status" = 0 ] || fail "Escape: status $status"
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
