#!/usr/bin/env bash
# The clipboard converted in place on a native Wayland compositor, with no X
# display: sway run headless (a wlroots compositor offering
# zwlr_data_control_manager_v1), wl-copy and wl-paste as the other programs.
# Then weston, which offers no data-control protocol: status 2, naming them.
# Exits 77 (skipped) where sway or wl-clipboard is missing.
# usage: wayland_clipboard_test.sh PATH/TO/clipboard_probe
set -uo pipefail
probe=$1
for tool in sway wl-copy wl-paste; do
  command -v "$tool" >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done
source "$(dirname "$0")/../app/session.sh"
unset DISPLAY WAYLAND_DISPLAY

workdir=$(mktemp -d)
chmod 755 "$workdir"
servers=()
# The serving processes are nobody's children here: they are ended by pid.
trap 'for s in "${servers[@]}"; do kill "$s" 2>/dev/null; done; cleanup; rm -rf "$workdir"' EXIT

# sway refuses to run as root: as root it runs as nobody, in a runtime
# directory of its own that root can still reach.
runtime=$workdir/runtime
mkdir -m 700 "$runtime"
printf 'xwayland disable\n' >"$workdir/sway.config"
as_compositor_user=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$runtime"
  as_compositor_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
env -i PATH="$PATH" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 \
  WLR_RENDERER=pixman "${as_compositor_user[@]}" sway -c "$workdir/sway.config" \
  >"$workdir/sway.log" 2>&1 &
pids+=($!)
# sway names its socket itself.
socket_up() {
  socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' -printf '%f\n' 2>/dev/null | head -n 1)
  [ -n "$socket" ]
}
wait_for 100 socket_up || { fail "sway did not start: $(tail -n 5 "$workdir/sway.log")"; exit 1; }
export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$socket

# Gone, or a zombie that nothing here can reap.
gone() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

paste_type() {  # SELECTION TYPE
  local primary=()
  [ "$1" = primary ] && primary=(--primary)
  timeout 10 wl-paste "${primary[@]}" --no-newline --type "$2" 2>/dev/null
}

offer() {  # SELECTION FILE [TYPE]
  local primary=()
  [ "$1" = primary ] && primary=(--primary)
  wl-copy "${primary[@]}" --type "${3:-text/plain;charset=utf-8}" <"$2" 2>/dev/null
  wait_for 50 bash -c "$(declare -f paste_type); paste_type $1 '${3:-text/plain;charset=utf-8}' | cmp -s - '$2'"
}

# What the shared checks offer and read with.
offer_tool=wl-copy text_type='text/plain;charset=utf-8'
read_back() { paste_type "$@"; }
source "$(dirname "$0")/probe.sh"


printf '中文汉字 a\xF0\x9F\x98\x80z' >"$workdir/cjk"
check_round_trip "CJK and an emoji" clipboard "$workdir/cjk"
types=$(timeout 5 wl-paste --list-types | tr '\n' ' ')
[ "$types" = "text/plain;charset=utf-8 UTF8_STRING text/plain TEXT " ] &&
  pass "offered types beyond Latin-1: $types" || fail "offered types beyond Latin-1: $types"

first_server=$server
if [ -n "$first_server" ] && ! gone "$first_server"; then
  printf 'other' >"$workdir/other"
  offer clipboard "$workdir/other"
  if wait_for 50 gone "$first_server"; then
    pass "the serving process ended when wl-copy took the clipboard"
  else
    fail "the serving process $first_server still runs after wl-copy took the clipboard"
  fi
else
  fail "no serving process to watch (server '$first_server')"
fi

printf 'h\xC3\xA9llo \xC3\xBF' >"$workdir/latin"
check_round_trip "PRIMARY, Latin-1 text" primary "$workdir/latin"
paste_type primary STRING >"$workdir/got"
printf '[h\xE9llo \xFF]' >"$workdir/expected"
cmp -s "$workdir/got" "$workdir/expected" && pass "STRING gives the Latin-1 bytes" ||
  fail "STRING gave $(od -An -tx1 "$workdir/got" | head -c 80)"
paste_type clipboard 'text/plain;charset=utf-8' >"$workdir/got"
cmp -s "$workdir/got" "$workdir/other" && pass "converting PRIMARY left the clipboard alone" ||
  fail "converting PRIMARY changed the clipboard to $(head -c 80 "$workdir/got")"

for ((i = 0; i < 1024; i++)); do printf '中a\xF0\x9F\x98\x80 %04d ' "$i"; done >"$workdir/block"
for ((i = 0; i < 512; i++)); do cat "$workdir/block"; done | head -c 10000000 >"$workdir/big"
check_round_trip "10 MB" clipboard "$workdir/big"

# A reader that stops reading (wl-paste's cat, whose output is never read)
# holds up nobody else: the next reader gets the whole text.
timeout 5 wl-paste --no-newline 2>/dev/null | timeout 5 sleep 5 &
sleep 0.5
paste_type clipboard 'text/plain;charset=utf-8' >"$workdir/got"
cmp -s "$workdir/got" "$workdir/expected" && pass "10 MB read whole beside a stalled reader" ||
  fail "beside a stalled reader, wl-paste read $(wc -c <"$workdir/got") bytes"

printf '\x89PNG\r\n\x1a\n' >"$workdir/image"
check_left_alone "an image-only clipboard" "$workdir/image" image/png "the clipboard holds no text"
printf 'a%%ZZ' >"$workdir/bad"
check_left_alone "a failing conversion" "$workdir/bad" 'text/plain;charset=utf-8' "cannot decode %ZZ"

# A compositor without any data-control protocol: status 2, naming both.
if command -v weston >/dev/null; then
  mkdir -m 700 "$workdir/weston"
  XDG_RUNTIME_DIR=$workdir/weston weston --backend=headless-backend.so --socket=morvane-test \
    --idle-time=0 >"$workdir/weston.log" 2>&1 &
  pids+=($!)
  if wait_for 100 test -S "$workdir/weston/morvane-test"; then
    XDG_RUNTIME_DIR=$workdir/weston WAYLAND_DISPLAY=morvane-test "$probe" --own-writer \
      >/dev/null 2>"$workdir/err"
    status=$?
    if [ "$status" = 2 ] && grep -q 'ext-data-control-v1' "$workdir/err" &&
      grep -q 'zwlr_data_control_manager_v1' "$workdir/err"; then
      pass "weston: status 2: $(cat "$workdir/err")"
    else
      fail "weston: status $status: $(cat "$workdir/err")"
    fi
  else
    fail "weston did not start: $(tail -n 5 "$workdir/weston.log")"
  fi
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
