#!/usr/bin/env bash
# morvane-convert --clipboard against a compositor double that offers a seat
# and one data-control protocol only: ext_data_control_manager_v1 (which no
# Debian 12 compositor offers), then zwlr_data_control_manager_v1. The double
# owns the clipboard first and reads back whatever a client sets, as a
# program pasting would; its log tells which protocol was bound and whether
# the clipboard was set at all.
# usage: data_control_test.sh PATH/TO/morvane-convert PATH/TO/data_control_server
set -uo pipefail
program=$1 double=$2
source "$(dirname "$0")/../app/session.sh"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS

workdir=$(mktemp -d)
export XDG_RUNTIME_DIR=$workdir/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap 'cleanup; rm -rf "$workdir"' EXIT

# start_double NAME ARGS...: the double on socket NAME, its log in NAME.log
# and the text it read back in NAME.out.
start_double() {
  local name=$1
  shift
  "$double" --socket "$name" --out "$workdir/$name.out" "$@" 2>"$workdir/$name.log" &
  double_pid=$!
  pids+=("$double_pid")
  export WAYLAND_DISPLAY=$name
  wait_for 50 grep -q '^listening' "$workdir/$name.log"
}
stop_double() {
  kill "$double_pid" 2>/dev/null
  wait "$double_pid" 2>/dev/null
}
gone() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# NAME | the double's clipboard | arguments | status | what the double reads
# back ("-": the clipboard is never set) | in the message.
rows=(
  "CJK and an emoji|--text 中文😀|--clipboard ASCII|0|\\u4e2d\\u6587\\ud83d\\ude00|"
  "decodeURL on %ZZ|--text a%ZZ|--clipboard decodeURL|1|-|decodeURL"
  "an image only|--image|--clipboard ASCII|1|-|the clipboard holds no text"
  "--paste|--text é|--selection --paste ASCII|2|-|--paste needs X11"
  "the selected text|--text before --primary é中|--selection UTF8|0|&#x00e9;&#x4e2d;|"
)
# The ext protocol is also offered at a version newer than the client knows:
# it must bind the version it was built with.
for protocol in "ext_data_control_manager_v1 1|--advertise-version 2" \
  "zwlr_data_control_manager_v1 2|--wlr"; do
  IFS='|' read -r manager_version flags <<<"$protocol"
  manager=${manager_version% *}
  n=0
  for row in "${rows[@]}"; do
    IFS='|' read -r name initial args want_status want_text message <<<"$row"
    name="$manager: $name"
    socket=double-$((n++))-${manager%%_*}
    # shellcheck disable=SC2086 # the options are words; the text has no space
    if ! start_double "$socket" $flags $initial; then
      fail "$name: the double did not start: $(cat "$workdir/$socket.log")"
      continue
    fi
    # shellcheck disable=SC2086
    timeout 20 "$program" $args >/dev/null 2>"$workdir/err"
    status=$?
    log=$workdir/$socket.log
    out=$workdir/$socket.out
    [ "$want_text" = - ] || wait_for 50 test -e "$out"
    problems=()
    [ "$status" = "$want_status" ] || problems+=("status $status, not $want_status")
    [ -z "$message" ] || grep -qF -- "$message" "$workdir/err" ||
      problems+=("no '$message' in: $(cat "$workdir/err")")
    if [ "$want_text" = - ]; then
      ! grep -q '^selection set' "$log" && [ ! -e "$out" ] ||
        problems+=("the clipboard was set: $(grep '^selection set' "$log")")
    else
      [ "$(cat "$out" 2>/dev/null)" = "$want_text" ] ||
        problems+=("read back '$(cat "$out" 2>/dev/null)'")
    fi
    if [ "$want_status" != 2 ]; then
      bound=$(sed -n 's/^bound \([a-z_0-9]*manager[a-z_0-9]*\) /\1 /p' "$log" | sort -u)
      [ "$bound" = "$manager_version" ] || problems+=("bound '$bound', not $manager_version")
    fi
    server=$(sed -n 's/^selection set by \([0-9]*\):.*/\1/p' "$log")
    stop_double
    # The process serving the result ends with the compositor.
    [ -z "$server" ] || wait_for 50 gone "$server" ||
      problems+=("the serving process $server outlived the compositor")
    if [ ${#problems[@]} = 0 ]; then
      pass "$name: status $status; $(grep -h "^selection set" "$log")$(cat "$workdir/err")"
    else
      fail "$name: ${problems[*]}"
      sed 's/^/  double: /' "$log"
    fi
  done
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
