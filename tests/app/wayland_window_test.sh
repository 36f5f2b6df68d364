#!/usr/bin/env bash
# The real program as a native Wayland client of weston, which runs inside the
# test's own Xvfb (its headless backend has no seat, so no input): a maximise
# request from the compositor leaves the program alive at its one size, Esc
# still ends it with status 0, and a clipboard text with a leading U+FEFF,
# put there by wl-copy, reaches the source box whole.
# usage: wayland_window_test.sh PATH/TO/morvane PATH/TO/morvane-places
# Exits 77 (skipped) where weston, wl-clipboard, Qt's Wayland plugin or
# ImageMagick is missing.
set -uo pipefail
binary=$1
eval "$("$2")" || { echo "FAIL: $2 printed no places"; exit 1; }
# In sanitizer builds: Qt's Wayland plugin and libxkbcommon keep allocations
# until exit, some behind the unloaded plugin where no suppression can match
# them; the program's own leaks are checked by every other window test.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0:detect_leaks=0"

for tool in Xvfb weston wl-copy wl-paste xdotool import compare; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
  { echo "SKIP: Qt's Wayland plugin (qt6-wayland) is not installed"; exit 77; }

source "$(dirname "$0")/session.sh"
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

start_xvfb 200 299 1280x1024x24 || { echo "FAIL: could not start Xvfb"; exit 1; }

export XDG_RUNTIME_DIR=$workdir/runtime WAYLAND_DISPLAY=morvane-test
mkdir -m 700 "$XDG_RUNTIME_DIR"
weston --backend=x11-backend.so --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 \
  --idle-time=0 >"$workdir/weston.log" 2>&1 &
pids+=($!)
wait_for 100 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ||
  { echo "FAIL: weston did not start"; cat "$workdir/weston.log"; exit 1; }
# The keys xdotool sends go to weston's own X window.
weston_window=$(wait_for 50 xdotool search --name 'Weston Compositor' >/dev/null &&
                xdotool search --name 'Weston Compositor' | head -n 1)
xdotool mousemove --window "$weston_window" 900 700

start_program() {
  env -u DISPLAY QT_QPA_PLATFORM=wayland "$binary" 2>"$workdir/stderr" &
  program=$!
  pids+=("$program")
  sleep 2
  kill -0 "$program" 2>/dev/null
}


if start_program; then
  import -window root "$workdir/before.png" 2>/dev/null
  xdotool key super+shift+m  # weston's maximise binding
  sleep 2
  if kill -0 "$program" 2>/dev/null; then
    pass "a maximise request leaves the program running"
  else
    fail "a maximise request ended the program: $(tail -n 2 "$workdir/stderr")"
  fi
  import -window root "$workdir/after.png" 2>/dev/null
  # Outside the window nothing changes but the clock; a maximised window
  # would cover most of the screen.
  changed=$(compare -metric AE -fuzz 5% "$workdir/before.png" "$workdir/after.png" null: 2>&1 || true)
  if [ "${changed%% *}" -lt $((1024 * 768 / 4)) ] 2>/dev/null; then
    pass "after the request the window keeps its size ($changed pixels changed)"
  else
    fail "after the maximise request $changed pixels changed"
  fi
  # After the maximise request weston may give the keyboard back to the
  # window a moment later than the key comes (seen on a loaded machine): the
  # key again, at most twice more.
  for _ in 1 2 3; do
    xdotool key Escape
    wait_for 50 bash -c "! kill -0 $program 2>/dev/null" && break
  done
  wait_exit
  if [ "$status" = 0 ]; then pass "Esc under Wayland: status 0"; else
    fail "Esc under Wayland: status $status"; cat "$workdir/stderr"
  fi
else
  fail "the window did not start under Wayland"; cat "$workdir/stderr"
fi

# The ASCII chain, reached with Shift+Tab from the source box: it pastes what
# wl-copy offers, converts it and copies the escapes back.
printf '\xEF\xBB\xBFbom' | wl-copy
if start_program; then
  for ((i = 0; i < focus_count - ascii_chain_button_focus; i++)); do xdotool key shift+Tab; done
  xdotool key space
  expected='\ufeff\u0062\u006f\u006d'
  if wait_for 50 bash -c "[ \"\$(wl-paste -n 2>/dev/null)\" = '$expected' ]"; then
    pass "a leading U+FEFF pasted under Wayland arrives whole"
  else
    fail "chain under Wayland: wl-paste read $(wl-paste -n 2>/dev/null | head -c 80), wanted $expected"
  fi
  xdotool key Escape
  wait_exit
else
  fail "the window did not start under Wayland for the paste"; cat "$workdir/stderr"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
