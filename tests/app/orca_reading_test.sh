#!/usr/bin/env bash
# Orca itself reading the boxes, as a user hears them: each text put into the
# source box, the box clicked, then walked with the keys, and Orca's speech
# read from its debug output (it logs every utterance, with or without a
# speech synthesizer). A stock QPlainTextEdit holding the same text is read
# the same way beside it.
# usage: orca_reading_test.sh PATH/TO/morvane PATH/TO/morvane-places PATH/TO/orca_plain_edit
set -uo pipefail
binary=$1
plain=$3
skip() {
  echo "SKIP: $*"
  exit 77
}
command -v orca >/dev/null || skip "Orca is not installed (Debian package orca)"
for tool in Xvfb xdotool xclip xdpyinfo dbus-daemon busctl; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "at-spi2-core is not installed"
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  skip "the system's Python has no AT-SPI (gir1.2-atspi-2.0)"
# Orca refuses to start beside another Orca of the same user.
pgrep -u "$(id -u)" -x orca >/dev/null && skip "another Orca runs for this user"
eval "$("$2")" || { echo "FAIL: $2 printed no places"; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
source "$(dirname "$0")/session.sh"

workdir=$(mktemp -d)
trap 'stop_orca; cleanup; rm -rf "$workdir"' EXIT

start_xvfb 200 299 1024x768x24 || { fail "could not start Xvfb"; exit 1; }
read -r bus bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null |
  tr '\n' ' ')
pids+=("$bus_pid")
mkdir -m 700 "$workdir/runtime"
mkdir "$workdir/home" "$workdir/prefs"
export DBUS_SESSION_BUS_ADDRESS=$bus XDG_RUNTIME_DIR=$workdir/runtime
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=("$!")
a11y_bus() {
  busctl --address="$bus" call org.a11y.Bus /org/a11y/bus org.a11y.Bus GetAddress >/dev/null 2>&1
}
wait_for 50 a11y_bus || { fail "the accessibility bus did not start"; exit 1; }
# Qt would wait for the desktop's setting, which Orca sets in a GSettings
# store of its own here.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# Orca writes its debug output to a terminal of ours, where Python flushes
# each line, and its utterances are kept one a line as they come. Without a
# speech server to reach (SPEECHD_CMD fails at once) Orca still logs what it
# would have said. Its settings stay in the work folder.
speech=$workdir/speech
: >"$speech"
HOME=$workdir/home XDG_CONFIG_HOME=$workdir/home/.config XDG_DATA_HOME=$workdir/home/.local \
  XDG_CACHE_HOME=$workdir/home/.cache SPEECHD_CMD=/bin/false GSETTINGS_BACKEND=memory \
  /usr/bin/python3 - "$workdir" <<'PY' &
import ctypes, os, pty, re, signal, subprocess, sys, tty
work = sys.argv[1]
# Orca ends with us, and we with the test (prctl PR_SET_PDEATHSIG).
libc = ctypes.CDLL(None)
libc.prctl(1, signal.SIGTERM)
master, slave = pty.openpty()
tty.setraw(slave)
orca = subprocess.Popen(['orca', '-d', 'braille', '-u', work + '/prefs',
                         f'--debug-file=/dev/fd/{slave}'], pass_fds=[slave],
                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL, preexec_fn=lambda: libc.prctl(1, signal.SIGKILL))
os.close(slave)
signal.signal(signal.SIGTERM, lambda *_: orca.kill())
utterance = re.compile(r"^[0-9:.]+ - SPEECH OUTPUT: '(.*)'[ \[]?\{.*$")
pending = b''
with open(work + '/speech', 'w') as speech:
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # the terminal closed with Orca
            break
        if not data:
            break
        *lines, pending = (pending + data).split(b'\n')
        for line in lines:
            found = utterance.match(line.decode(errors='replace'))
            if found:
                speech.write(found[1] + '\n')
                speech.flush()
orca.wait()
PY
relay=$!
# Ends Orca (its own handler of SIGTERM runs only once its main loop wakes,
# which may be never here) and waits until it is gone for good, so that the
# next Orca of this user may start.
stop_orca() {
  [ -n "${relay:-}" ] || return
  kill "$relay" 2>/dev/null
  wait "$relay" 2>/dev/null
  relay=
}

said_count() { wc -l <"$speech"; }
# Waits for more than $1 utterances, then for the burst to end.
wait_said() {
  wait_for 50 bash -c "[ \$(wc -l <'$speech') -gt $1 ]" || return 1
  local before
  while before=$(said_count); sleep 0.2; [ "$(said_count)" != "$before" ]; do :; done
}
if ! wait_for 100 grep -q . "$speech"; then
  fail "Orca did not start"
  exit 1
fi

find_window() {
  window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
# Clicks the middle of a place (left top width height) in $window.
click() {
  local left top width height
  read -r left top width height <<<"$1"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --sync $((X + left + width / 2)) $((Y + top + height / 2)) click 1
}
# Whether an application of that name is on the accessibility bus.
registered() {
  /usr/bin/python3 - "$1" <<'PY' 2>/dev/null
import sys, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
desktop = Atspi.get_desktop(0)
names = [desktop.get_child_at_index(i).get_name() for i in range(desktop.get_child_count())]
sys.exit(sys.argv[1] not in names)
PY
}
clipboard_is() { [ "$(timeout 2 xclip -selection clipboard -o 2>/dev/null)" = "$1" ]; }

# What Orca said from the first $1 utterances on, quoted, on one line.
spoken_since() { tail -n +$(($1 + 1)) "$speech" | sed "s/.*/'&'/" | paste -sd' '; }

# Presses $1 with Ctrl held, released only once Orca has spoken, so that Orca
# takes the caret's move for a move to the start or end of the text; what it
# said to the key goes to $ctrl_said.
ctrl_key() {
  local mark
  mark=$(said_count)
  xdotool keydown Control_L
  wait_said "$mark"
  mark=$(said_count)
  xdotool key "$1"
  wait_said "$mark"
  ctrl_said=$(spoken_since "$mark")
  xdotool keyup Control_L
}

# read_box LABEL TEXT: starts the program (morvane or the stock box) with
# TEXT in its box, clicks into the box and reads it as a user does: Ctrl+Home
# says the line, then Right each next character.
read_box() {
  local label=$1 text=$2 caption=Morvane box=$source_box path=$binary mark
  [ "$label" = plain ] && caption='Plain edit' box='10 10 300 30' path=$plain
  if [ "$label" = plain ]; then
    "$plain" "$text" 2>"$workdir/stderr" &
  else
    LANG=zh_CN.UTF-8 "$binary" 2>"$workdir/stderr" &
  fi
  program=$!
  pids+=("$program")
  if ! wait_for 150 find_window "$caption" || ! wait_for 50 registered "$(basename "$path")"; then
    fail "$label: the window did not appear or did not reach the accessibility bus"
    cat "$workdir/stderr"
    return
  fi
  if [ "$label" != plain ]; then
    # xclip serves it until the display ends.
    printf '%s' "$text" | xclip -selection clipboard -i 2>/dev/null
    wait_for 50 clipboard_is "$text"
    mark=$(said_count)
    click "$paste_button"
    wait_said "$mark"
  fi
  local focus walk i count before
  mark=$(said_count)
  click "$box"
  wait_said "$mark"
  focus=$(spoken_since "$mark")
  ctrl_key Home
  count=$(printf '%s' "$text" | LC_ALL=C.UTF-8 wc -m)
  mark=$(said_count)
  for ((i = 1; i <= count; i++)); do
    before=$(said_count)
    xdotool key Right
    wait_said "$before"
  done
  walk=$(spoken_since "$mark")
  kill "$program"
  wait "$program" 2>/dev/null

  # Whole: the text itself among the utterances of the click (a pause after
  # it may add a full stop), as the line, and character by character up to
  # the end of the text.
  local expected_walk
  expected_walk="$(printf '%s' "$text" | LC_ALL=C.UTF-8 sed "s/./'&' /g; s/^'[^']*' //")'blank'"
  local reading="$label holding '$text': clicked: $focus; Ctrl+Home: $ctrl_said; Right: $walk"
  if [[ " $focus " == *" '$text' "* || " $focus " == *" '$text.' "* ]] && [ "$ctrl_said" = "'$text'" ] &&
    [ "$walk" = "$expected_walk" ]; then
    pass "$reading"
  else
    fail "$reading"
  fi
}

for text in 'hello world' '中文A'; do
  read_box morvane "$text"
  read_box plain "$text"
done
[ "$failures" -eq 0 ]
