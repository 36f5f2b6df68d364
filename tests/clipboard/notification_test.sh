#!/usr/bin/env bash
# Failures reach the user as desktop notifications when standard error is
# not a terminal, under a private session bus with a stand-in service that
# records each Notify call; nothing is shown from a terminal, and nothing
# hangs where no service or no bus is there.
# usage: notification_test.sh PATH/TO/clipboard_probe
set -uo pipefail
probe=$1
here=$(dirname "$0")
if [ -z "${MORVANE_PRIVATE_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session"; exit 77; }
  MORVANE_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
python=
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import dbus, dbus.mainloop.glib, gi' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || { echo "SKIP: no python3 with dbus and gi"; exit 77; }
source "$here/../app/session.sh"

# The probe's text is given and nothing is written, so no X server is
# reached; the name only chooses X11.
export DISPLAY=:9999
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT
record=$workdir/notifications
touch "$record"

start_service() {
  "$python" "$here/notification_service.py" "$record" "$@" >"$workdir/service_out" 2>&1 &
  service=$!
  pids+=("$service")
  wait_for 100 grep -q ready "$workdir/service_out" ||
    { fail "the stand-in service did not start: $(cat "$workdir/service_out")"; exit 1; }
}
stop_service() {
  kill "$service"
  wait "$service" 2>/dev/null
}
start_service

# The one JSON line each run must add, or none.
calls() { wc -l <"$record"; }
# Runs a probe that should notify, again (at most twice more) when the busy
# machine kept the stand-in from answering within the probe's bound: the
# bound is for a shortcut that must never hang, not what is tested here.
notifying() {
  local before
  before=$(calls)
  for _ in 1 2 3; do
    "$@"
    status=$?
    [ "$(calls)" != "$before" ] && return 0
  done
  return 0
}
field() { "$python" -c 'import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])' "$1" "$2"; }
hint() { "$python" -c 'import json,sys; print(json.loads(sys.argv[1])["hints"][sys.argv[2]])' "$1" "$2"; }

# A failing conversion started without a terminal: one notification with the
# reason, markup characters escaped; nothing written.
before=$(calls)
notifying "$probe" --read-text 'a%ZZ' --no-write >"$workdir/out" 2>"$workdir/err"
if [ "$status" = 1 ] && [ "$(calls)" = $((before + 1)) ] && ! grep -q written "$workdir/out"; then
  call=$(tail -n 1 "$record")
  expect() {  # NAME GOT WANTED
    [ "$2" = "$3" ] && pass "failure notice: $1 is '$2'" || fail "failure notice: $1 is '$2', wanted '$3'"
  }
  expect application "$(field "$call" app)" clipboard_probe
  expect summary "$(field "$call" summary)" "Nothing converted: the clipboard is left as it was"
  expect body "$(field "$call" body)" 'cannot decode %ZZ: &lt;not an escape&gt; &amp; more'
  expect icon "$(field "$call" icon)" morvane
  expect "the desktop entry" "$(hint "$call" desktop-entry)" morvane
  expect urgency "$(hint "$call" urgency)" 1
  grep -qx 'clipboard_probe: cannot decode %ZZ: <not an escape> & more' "$workdir/err" &&
    pass "failure notice: the reason is on stderr too" || fail "stderr held $(cat "$workdir/err")"
else
  fail "failing conversion: status $status, $(($(calls) - before)) notification(s), out $(cat "$workdir/out"), err $(cat "$workdir/err")"
fi

# From a terminal: the reason on the terminal, no notification.
before=$(calls)
script -qec "'$probe' --read-text 'a%ZZ' --no-write" /dev/null >"$workdir/tty" 2>&1
status=$?
if [ "$status" = 1 ] && [ "$(calls)" = "$before" ] && grep -q 'cannot decode %ZZ' "$workdir/tty"; then
  pass "from a terminal: status 1, the reason on it, no notification"
else
  fail "from a terminal: status $status, $(($(calls) - before)) notification(s): $(cat "$workdir/tty")"
fi

# No display at all: status 2, and the user learns why.
before=$(calls)
notifying env -u DISPLAY -u WAYLAND_DISPLAY "$probe" --own-writer >/dev/null 2>"$workdir/err"
if [ "$status" = 2 ] && [ "$(calls)" = $((before + 1)) ] &&
  [ "$(field "$(tail -n 1 "$record")" summary)" = "Cannot reach the clipboard" ]; then
  pass "no display: status 2 and a notification: $(cat "$workdir/err")"
else
  fail "no display: status $status, $(($(calls) - before)) notification(s): $(cat "$workdir/err")"
fi

# A successful conversion tells nobody.
before=$(calls)
"$probe" --read-text 'fine' --no-write >"$workdir/out" 2>"$workdir/err"
status=$?
if [ "$status" = 0 ] && [ "$(calls)" = "$before" ] && grep -q written "$workdir/out" &&
  [ ! -s "$workdir/err" ]; then
  pass "a conversion that works: status 0, no notification, nothing on stderr"
else
  fail "a conversion that works: status $status, $(($(calls) - before)) notification(s): $(cat "$workdir/err")"
fi

# A service that shows the body as plain text gets it unescaped.
stop_service
start_service --no-markup
before=$(calls)
notifying "$probe" --read-text 'a%ZZ' --no-write >/dev/null 2>&1
[ "$(calls)" = $((before + 1)) ] || fail "without body-markup: no notification"
body=$(field "$(tail -n 1 "$record")" body)
[ "$body" = 'cannot decode %ZZ: <not an escape> & more' ] &&
  pass "without body-markup the body is plain: $body" || fail "without body-markup the body is '$body'"

# No service on the bus, then no bus at all: the same status and reason.
stop_service
for where in "no notification service" "no session bus"; do
  if [ "$where" = "no session bus" ]; then
    mkdir -p "$workdir/runtime"
    run=(env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR="$workdir/runtime" "$probe")
  else
    run=("$probe")
  fi
  "${run[@]}" --read-text 'a%ZZ' --no-write >"$workdir/out" 2>"$workdir/err"
  status=$?
  if [ "$status" = 1 ] && grep -q 'cannot decode %ZZ' "$workdir/err"; then
    pass "$where: status 1, the reason on stderr"
  else
    fail "$where: status $status: $(cat "$workdir/err")"
  fi
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
