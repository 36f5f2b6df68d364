#!/usr/bin/env bash
# The real program under a private Xvfb, driven from outside: its window's
# size and centred place, Esc ending it with status 0, no display at all
# ending it with status 255 and one line on stderr; then the buttons clicked
# with xdotool, with xclip as the other program on the clipboard; the X11
# selection habits (PRIMARY read with xclip) and real drags between X
# clients; pastes from a test owner that misbehaves in chosen ways; last,
# the boxes read over AT-SPI as a screen reader reads them.
# usage: xvfb_window_test.sh PATH/TO/morvane PATH/TO/morvane-convert PATH/TO/morvane-places
#                            PATH/TO/clipboard_owner
set -uo pipefail
binary=$1
convert=$2
owner=$4
# The caption, the window's size and the control places, from the description.
eval "$("$3")" || { echo "FAIL: $3 printed no places"; exit 1; }
read -r window_width window_height <<<"$window_size"
# In sanitizer builds: libxkbcommon-x11 gives strndup a buffer that is not
# zero-terminated within its bound, which strict string checks report.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}strict_string_checks=0"
source "$(dirname "$0")/session.sh"

# The program's visible top-level window, once it is mapped.
find_window() {
  window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}

start_program() {
  "$binary" 2>"$workdir/stderr" &
  program=$!
  pids+=("$program")
  wait_for 150 find_window
}


workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

# Without any display the program says why in one line and ends with -1.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$binary" 2>"$workdir/nodisplay"
status=$?
lines=$(wc -l <"$workdir/nodisplay")
if [ "$status" -eq 255 ] && [ "$lines" -eq 1 ] && grep -q '^morvane: ' "$workdir/nodisplay"; then
  pass "no display: status 255, one line: $(cat "$workdir/nodisplay")"
else
  fail "no display: status $status, $lines lines on stderr:"; cat "$workdir/nodisplay"
fi

start_xvfb 100 199 1024x768x24 || { fail "could not start Xvfb"; exit 1; }

if start_program; then
  geometry=$(xwininfo -id "$window")
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry")
  width=$(awk '/Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/Height:/ {print $2}' <<<"$geometry")
  # Centred on the 1024x768 screen, truncated toward zero.
  wanted="$(((1024 - window_width) / 2)),$(((768 - window_height) / 2)),$window_width,$window_height"
  if [ "$x,$y,$width,$height" = "$wanted" ]; then
    pass "window at (x,y,width,height) $wanted on 1024x768"
  else
    fail "window at ($x,$y) size ${width}x$height, wanted $wanted"
  fi
  if wait_for 50 bash -c "[ \"\$(xdotool getwindowfocus 2>/dev/null)\" = $window ]"; then
    pass "the window has the keyboard focus"
  else
    fail "the window did not get the keyboard focus"
  fi
  xdotool key Escape
  wait_exit
  if [ "$status" = 0 ]; then pass "Escape from another process: status 0"; else
    fail "Escape: status $status"; cat "$workdir/stderr"
  fi
else
  fail "the window did not appear"; cat "$workdir/stderr"
fi

# With a Wayland display named too (as on a Wayland desktop with XWayland),
# the window still runs on X11, where it can be centred: Qt's Wayland plugin
# is never loaded.
export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=morvane-test-no-such-socket
if start_program; then
  if grep -q 'qwayland' "/proc/$program/maps" 2>/dev/null; then
    fail "with DISPLAY and WAYLAND_DISPLAY set, the Wayland plugin was loaded"
  else
    pass "with DISPLAY and WAYLAND_DISPLAY set, the window runs on X11"
  fi
  xdotool key Escape
  wait_exit
  [ "$status" = 0 ] || fail "Escape on X11 beside Wayland: status $status"
else
  fail "with WAYLAND_DISPLAY set too, no window appeared on X11"; cat "$workdir/stderr"
fi
unset XDG_SESSION_TYPE WAYLAND_DISPLAY

# Clicks the middle of a control given by its client-area place
# (left top width height).
click() {
  local left top width height
  read -r left top width height <<<"$1"
  xdotool mousemove --sync $((window_x + left + width / 2)) $((window_y + top + height / 2)) click 1
}

# Bounded: a test owner may never answer.
clipboard_is() {
  timeout 2 xclip -selection clipboard -o >"$workdir/got" 2>/dev/null && cmp -s "$workdir/got" "$1"
}

# Puts a file's bytes on the clipboard, owned by xclip, and waits until it
# serves them.
offer() {
  xclip -selection clipboard -i <"$1" 2>/dev/null
  wait_for 100 clipboard_is "$1"
}

# A text from xclip, pasted, converted by "转ASCII" and copied back: the
# escapes xclip then reads show every code unit that reached the source box.
check_paste() {
  local name=$1 file=$2
  "$convert" ASCII "$file" >"$workdir/expected"
  if ! offer "$file"; then fail "paste $name: xclip did not take the clipboard"; return; fi
  click "$paste_button"
  click "$ascii_button"
  click "$copy_button"
  if wait_for 100 clipboard_is "$workdir/expected"; then
    pass "paste $name arrives unchanged"
  else
    fail "paste $name: xclip read back $(head -c 120 "$workdir/got")"
  fi
}

check_chain() {
  local caption=$1 place=$2 expected=$3
  printf '中' >"$workdir/input"
  printf '%s' "$expected" >"$workdir/expected"
  if ! offer "$workdir/input"; then fail "chain $caption: xclip did not take the clipboard"; return; fi
  click "$place"
  if wait_for 100 clipboard_is "$workdir/expected"; then
    pass "chain $caption: xclip reads $expected"
  else
    fail "chain $caption: xclip read $(head -c 120 "$workdir/got"), wanted $expected"
  fi
}

# X11 selection habits: whatever way the user selects, the selection is
# offered as PRIMARY; a middle click pastes PRIMARY at the pointer.
primary_is() {
  timeout 2 xclip -selection primary -o >"$workdir/got" 2>/dev/null && cmp -s "$workdir/got" "$1"
}

# check_primary NAME TEXT ACTION...: xclip takes PRIMARY first, so that only
# the action can hand it to the program again.
check_primary() {
  local name=$1 text=$2
  shift 2
  printf 'stale' >"$workdir/stale"
  xclip -selection primary -i <"$workdir/stale" 2>/dev/null
  wait_for 50 primary_is "$workdir/stale"
  printf '%s' "$text" >"$workdir/primary"
  "$@"
  if wait_for 50 primary_is "$workdir/primary"; then
    pass "PRIMARY after $name: xclip reads $(printf '%q' "$text")"
  else
    fail "PRIMARY after $name: xclip read $(head -c 60 "$workdir/got" | od -An -c | head -c 120), wanted $(printf '%q' "$text")"
  fi
}

# Clicks N times at a point inside a control: x and y from its top left.
click_at() {
  local left top width height
  read -r left top width height <<<"$1"
  xdotool mousemove --sync $((window_x + left + $2)) $((window_y + top + $3)) \
    click --repeat "$4" --delay 80 "${5:-1}"
}

# Drags the mouse from the start of a one-line box to near its right end,
# from a caret without a selection.
drag_across() {
  local left top width height
  read -r left top width height <<<"$1"
  xdotool key End mousemove --sync $((window_x + left + 3)) $((window_y + top + height / 2)) \
    mousedown 1 mousemove --sync $((window_x + left + width / 2)) $((window_y + top + height / 2)) \
    mousemove --sync $((window_x + left + width - 10)) $((window_y + top + height / 2)) mouseup 1
}

check_selection_habits() {
  printf 'hello world' >"$workdir/hello_world"
  if ! offer "$workdir/hello_world"; then fail "PRIMARY: xclip did not take the clipboard"; return; fi
  click "$paste_button"
  click "$source_box"
  # name | what xclip then reads | the user's action
  check_primary "Shift+Home" "hello world" xdotool key End shift+Home
  check_primary "Shift+Right" "hello" xdotool key Home shift+Right shift+Right shift+Right \
    shift+Right shift+Right
  check_primary "Ctrl+Shift+Left" "world" xdotool key End ctrl+shift+Left
  check_primary "Ctrl+A" "hello world" xdotool key Home ctrl+a
  check_primary "Ctrl+A again" "hello world" xdotool key ctrl+a
  check_primary "a double-click" "hello" click_at "$source_box" 12 "$((${source_box##* } / 2))" 2
  check_primary "a triple-click in the source box" "hello world" \
    click_at "$source_box" 12 "$((${source_box##* } / 2))" 3
  check_primary "a mouse drag" "hello world" drag_across "$source_box"

  printf 'one\ntwo' >"$workdir/two_lines"
  if offer "$workdir/two_lines"; then
    click "$paste_button"
    click "$reconvert_button"
    check_primary "a triple-click in the result box" $'one\n' click_at "$result_box" 10 8 3
  else
    fail "PRIMARY: xclip did not take the clipboard for two lines"
  fi

  # The source box holds "one\ntwo"; a middle click past its end pastes there.
  printf 'ZZ' >"$workdir/zz"
  xclip -selection primary -i <"$workdir/zz" 2>/dev/null
  wait_for 50 primary_is "$workdir/zz"
  click_at "$source_box" "$(($(cut -d' ' -f3 <<<"$source_box") - 10))" \
    "$((${source_box##* } / 2))" 1 2
  click "$reconvert_button"
  click "$copy_button"
  printf 'one\ntwoZZ' >"$workdir/expected"
  if wait_for 100 clipboard_is "$workdir/expected"; then
    pass "a middle click pastes PRIMARY at the pointer"
  else
    fail "middle click: the box then held $(head -c 60 "$workdir/got")"
  fi
}

# Drags with the left button from one point of the screen to another in
# steps, as a hand does: a drag starts once the pointer has moved a little.
drag_mouse() {
  xdotool mousemove --sync "$1" "$2" mousedown 1
  sleep 0.2
  xdotool mousemove --sync $(($1 + 8)) "$2"
  sleep 0.2
  xdotool mousemove --sync $((($1 + $3) / 2)) $((($2 + $4) / 2))
  sleep 0.2
  xdotool mousemove --sync "$3" "$4"
  sleep 0.3
  xdotool mouseup 1
  sleep 0.3
}

# Real drags between X clients: selected text moved within a box, and text
# dragged from a second instance of the program into this one's result box,
# a copy that leaves the other instance's text as it was.
check_drag_and_drop() {
  local left top width height
  read -r left top width height <<<"$source_box"
  local y=$((window_y + top + height / 2))
  printf 'hello world' >"$workdir/hello_world"
  offer "$workdir/hello_world" || { fail "drag: xclip did not take the clipboard"; return; }
  click "$paste_button"
  click_at "$source_box" 12 $((height / 2)) 2
  sleep 0.6  # not a triple-click
  drag_mouse $((window_x + left + 12)) "$y" $((window_x + left + width - 10)) "$y"
  click "$reconvert_button"
  click "$copy_button"
  printf ' worldhello' >"$workdir/expected"
  if wait_for 50 clipboard_is "$workdir/expected"; then
    pass "drag within the source box moves the selection to the drop point"
  else
    fail "drag within the source box: the box then held $(head -c 60 "$workdir/got")"
  fi

  printf 'one\ntwo' >"$workdir/two_lines"
  offer "$workdir/two_lines" || { fail "drag: xclip did not take the clipboard"; return; }
  click "$paste_button"
  click "$reconvert_button"
  "$binary" 2>"$workdir/stderr2" &
  local other=$! other_window=
  pids+=("$other")
  find_other() {
    other_window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | grep -vx "$window" | head -n 1)
    [ -n "$other_window" ]
  }
  if ! wait_for 150 find_other; then fail "drag: the second window did not appear"; return; fi
  # Side by side as far as the screen allows: the other instance at the top
  # left, above this one, whose result box shows below it.
  xdotool windowmove --sync "$other_window" 0 0
  xdotool windowmove --sync "$window" 224 268
  eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/window_/')"
  window_x=$window_X window_y=$window_Y
  printf 'drag me' >"$workdir/drag_me"
  offer "$workdir/drag_me" || { fail "drag: xclip did not take the clipboard"; return; }
  xdotool mousemove --sync 740 25 click 1  # the other's paste button
  xdotool mousemove --sync $((left + 12)) $((top + height / 2)) click --repeat 2 --delay 80 1
  sleep 0.6
  drag_mouse $((left + 12)) $((top + height / 2)) 600 650
  click "$copy_button"
  printf 'one\ntwodrag' >"$workdir/expected"
  if wait_for 50 clipboard_is "$workdir/expected"; then
    pass "text dragged from another program drops into the result box"
  else
    fail "drag from another program: the result box then held $(head -c 60 "$workdir/got")"
  fi
  xdotool mousemove --sync 65 196 click 1 mousemove --sync 740 72 click 1  # its 转回汉字, 复制
  if wait_for 50 clipboard_is "$workdir/drag_me"; then
    pass "a drop into another program copies: the dragged text stays"
  else
    fail "drag to another program: its source box then held $(head -c 60 "$workdir/got")"
  fi
  kill "$other"
  wait "$other" 2>/dev/null
  xdotool windowfocus --sync "$window"
}

# The boxes read over AT-SPI as a screen reader reads them: for each line
# (GetTextAtOffset, line boundary) the attribute runs that cover it, and each
# character, to the end of the text; every walk must give back the whole
# text. Needs a session bus, at-spi2-core and busctl; skipped without them.
check_screen_reader() {
  if ! command -v dbus-daemon >/dev/null || ! command -v busctl >/dev/null ||
    [ ! -x /usr/libexec/at-spi-bus-launcher ]; then
    echo "SKIP: screen reader: no dbus-daemon, busctl or at-spi2-core"
    return
  fi
  local bus bus_pid
  read -r bus bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | tr '\n' ' ')
  pids+=("$bus_pid")
  mkdir -m 700 -p "$workdir/runtime"
  export DBUS_SESSION_BUS_ADDRESS=$bus XDG_RUNTIME_DIR=$workdir/runtime
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  pids+=("$!")
  a11y_bus() {
    a11y=$(busctl --address="$bus" call org.a11y.Bus /org/a11y/bus org.a11y.Bus GetAddress \
      2>/dev/null | sed -n 's/^s "\(.*\)"$/\1/p')
    [ -n "$a11y" ]
  }
  if ! wait_for 50 a11y_bus; then
    fail "screen reader: the accessibility bus did not start"
  elif QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program; then
    python3 - "$a11y" 'hello world' '中文A' <<'PY' >"$workdir/reader"
import json, subprocess, sys, time
address = sys.argv[1]
A, T = 'org.a11y.atspi.Accessible', 'org.a11y.atspi.Text'

def busctl(*args):
    done = subprocess.run(['busctl', '--address=' + address, '--json=short', *map(str, args)],
                          check=True, capture_output=True, text=True)
    return json.loads(done.stdout)['data']

def call(dest, path, interface, method, signature=None, *args):
    return busctl('call', dest, path, interface, method, *([signature, *args] if signature else []))

def boxes(dest, path):
    if call(dest, path, A, 'GetRoleName')[0] == 'text':
        yield dest, path, busctl('get-property', dest, path, A, 'Name')
    for child in call(dest, path, A, 'GetChildren')[0]:
        yield from boxes(*child)

for _ in range(50):  # the application registers a moment after its window shows
    apps = call('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root', A, 'GetChildren')[0]
    if apps: break
    time.sleep(0.1)
found = [box for app in apps for box in boxes(*app)]
if len(found) != 2:
    print(f'FAIL: screen reader: {len(found)} text boxes in the AT-SPI tree, wanted 2')
for dest, path, name in found:
    for text in sys.argv[2:]:
        call(dest, path, 'org.a11y.atspi.EditableText', 'SetTextContents', 's', text)
        count = busctl('get-property', dest, path, T, 'CharacterCount')

        def walk(item):  # items from offset 0 on, each starting where the last ended
            read, offset = [], 0
            while offset < count:
                got, start, end = item(offset)
                if start > offset or end <= offset:
                    read.append(f'[stuck at {offset}: {start}, {end})')
                    break
                read.append(got)
                offset = end
            return read

        def spoken(offset):  # a line, piece by piece as its attribute runs cover it
            line, start, end = call(dest, path, T, 'GetTextAtOffset', 'iu', offset, 5)
            pieces, at = [], start
            while at < end:
                _, run_start, run_end = call(dest, path, T, 'GetAttributeRun', 'ib', at, 'false')
                if run_start > at or run_end <= at:
                    return ''.join(pieces) + f'[no run at {at}]', start, end
                pieces.append(line[at - start:min(run_end, end) - start])
                at = run_end
            return ''.join(pieces), start, end

        characters = walk(lambda o: call(dest, path, T, 'GetTextAtOffset', 'iu', o, 0))
        speech = walk(spoken)
        _, _, last_end = call(dest, path, T, 'GetAttributeRun', 'ib', count, 'false')
        verdict = 'PASS' if ''.join(characters) == text == ''.join(speech) and last_end == count else 'FAIL'
        print(f'{verdict}: screen reader, {name} holding {text}: lines spoken as {speech}, '
              f'characters {characters}, the run at the end ends at {last_end}')
PY
    cat "$workdir/reader"
    failures=$((failures + $(grep -c '^FAIL' "$workdir/reader")))
    [ -s "$workdir/reader" ] || fail "screen reader: the reader printed nothing"
    xdotool key Escape
    wait_exit
  else
    fail "screen reader: the window did not appear"; cat "$workdir/stderr"
  fi
  unset DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR
}

# The test owner, started with options; it holds the clipboard once it says
# so and ends when it loses it.
start_owner() {
  "$owner" "$@" >"$workdir/owner_out" 2>"$workdir/owner_err" &
  owner_pid=$!
  wait_for 50 grep -q ready "$workdir/owner_out"
}
owner_gone() { ! kill -0 "$owner_pid" 2>/dev/null; }

# The source box made to hold "kept", proven by reading its escapes back.
keep_text_in_box() {
  printf 'kept' >"$workdir/kept"
  "$convert" ASCII "$workdir/kept" >"$workdir/expected"
  offer "$workdir/kept" || return 1
  click "$paste_button"
  click "$ascii_button"
  click "$copy_button"
  wait_for 100 clipboard_is "$workdir/expected"
}

# One owner behaviour: the box holds "kept", the owner takes the clipboard,
# then paste, "转ASCII" and copy are pressed at once (presses made during a
# read run after it). The copy ends the owner; the escapes read back show
# what the paste left in the box.
check_owner() {
  local name=$1 expected=$2
  shift 2
  if ! keep_text_in_box; then fail "$name: could not fill the box first"; return; fi
  if ! start_owner "$@"; then fail "$name: the owner did not start"; return; fi
  # The program learns that it lost the clipboard from an event of its own;
  # a press before that event is handled would still paste its own text.
  sleep 0.5
  local start
  start=$(date +%s%N)
  click "$paste_button"
  local pinger=
  if [ "$name" = "hung owner" ]; then
    "$owner" --ping "$window" --for 1500 >"$workdir/ping" &
    pinger=$!
  fi
  click "$ascii_button"
  click "$copy_button"
  "$convert" ASCII "$expected" >"$workdir/expected"
  # Done when the copy arrives; an owner may have ended before that.
  wait_for 300 clipboard_is "$workdir/expected"
  local arrived=$?
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  [ -n "$pinger" ] && wait "$pinger"
  if ! kill -0 "$program" 2>/dev/null; then
    fail "$name: the program ended"; cat "$workdir/stderr"; start_program
  elif [ "$arrived" -eq 0 ]; then
    pass "$name: the box holds $(head -c 40 "$expected") (press to copy: $elapsed_ms ms)"
  else
    fail "$name: the box held $(head -c 120 "$workdir/got"), wanted the escapes of $(head -c 40 "$expected")"
  fi
  kill "$owner_pid" 2>/dev/null
  wait "$owner_pid" 2>/dev/null
}

check_owners() {
  printf 'h\xC3\xA9llo \xC3\xBF' >"$workdir/hello"
  printf 'h\xE9llo \xFF' >"$workdir/hello_latin1"
  printf '\xEF\xBB\xBFbom' >"$workdir/bom"
  head -c 5000 /dev/zero | tr '\0' 'x' >"$workdir/x5000"
  local kept=$workdir/kept
  # name | what the box must then hold | the owner's behaviour
  check_owner "hung owner" "$kept" --never-answer
  if grep -qx '[0-9]*' "$workdir/ping"; then
    pass "hung owner: the window answered pings throughout, the longest wait $(cat "$workdir/ping") ms"
  else
    fail "hung owner: pings went unanswered: $(cat "$workdir/ping")"
  fi
  [ "$elapsed_ms" -le 5000 ] || fail "hung owner: giving up took $elapsed_ms ms"
  check_owner "late owner (2 s)" "$kept" --delay 2000 --text late
  check_owner "slow owner, a piece each 0.5 s" "$workdir/x5000" --incr 1000 --piece-delay 500 \
    --file "$workdir/x5000"
  check_owner "endless pieces of 16 MB" "$kept" --incr 16777216 --endless
  check_owner "owner dying mid-transfer" "$kept" --incr 1000 --die-after 2 --file "$workdir/x5000"
  check_owner "STRING only, Latin-1" "$workdir/hello" --targets STRING --file "$workdir/hello_latin1"
  check_owner "STRING reply to UTF8_STRING" "$workdir/hello" --targets UTF8_STRING --type STRING \
    --file "$workdir/hello_latin1"
  check_owner "ATOM reply to UTF8_STRING" "$kept" --targets UTF8_STRING --type ATOM --text ab
  check_owner "text/plain;charset=utf-8 only" "$workdir/hello" \
    --targets 'text/plain;charset=utf-8' --file "$workdir/hello"
  check_owner "COMPOUND_TEXT only" "$workdir/hello" --targets COMPOUND_TEXT \
    --file "$workdir/hello_latin1"
  check_owner "TEXT answered as COMPOUND_TEXT" "$workdir/hello" --targets TEXT \
    --type COMPOUND_TEXT --file "$workdir/hello_latin1"
  check_owner "a leading U+FEFF" "$workdir/bom" --file "$workdir/bom"
  check_owner "UTF8_STRING in format 16" "$workdir/bom" --format 16 --file "$workdir/bom"
  check_owner "nothing but an image" "/dev/null" --targets image/png --text x

  # A chain after a failed read converts and copies nothing: the owner keeps
  # the clipboard. The read fails at once; 3 s leaves room to spare.
  if keep_text_in_box && start_owner --targets UTF8_STRING --type ATOM --text ab; then
    click "$ascii_chain_button"
    sleep 3
    if owner_gone; then fail "chain after a failed read took the clipboard"; else
      pass "chain after a failed read leaves the clipboard to its owner"
      kill "$owner_pid"; wait "$owner_pid" 2>/dev/null
    fi
  else
    fail "chain after a failed read: could not set up"
  fi
}

if start_program; then
  eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/window_/')"
  window_x=$window_X window_y=$window_Y

  printf '中文汉字' >"$workdir/chinese"
  printf 'a\xF0\x9F\x98\x80z' >"$workdir/emoji"
  printf 'one\r\ntwo\r\n' >"$workdir/crlf"
  printf '\xEF\xBB\xBFbom' >"$workdir/bom"
  for ((i = 0; i < 10000; i++)); do printf '中a\xF0\x9F\x98\x80'; done >"$workdir/long"  # 40 000 units
  check_paste "Chinese" "$workdir/chinese"
  check_paste "an emoji" "$workdir/emoji"
  check_paste "CR LF" "$workdir/crlf"
  check_paste "a leading U+FEFF" "$workdir/bom"
  check_paste "40 000 characters" "$workdir/long"
  # Over 1 MB, more than xclip sends at once: both sides pass it in pieces.
  for ((i = 0; i < 15; i++)); do cat "$workdir/long"; done >"$workdir/pieces"
  check_paste "1.2 MB in pieces" "$workdir/pieces"

  check_chain Unicode "$unicode_chain_button" '&#20013;'
  check_chain ASCII "$ascii_chain_button" '\u4e2d'
  check_chain UTF-8 "$utf8_chain_button" '&#x4e2d;'

  # A leading U+FEFF made by "↑转回汉字↑" reaches xclip as its three bytes.
  printf '\\ufeffa' >"$workdir/escaped"
  printf '\xEF\xBB\xBFa' >"$workdir/expected"
  if offer "$workdir/escaped"; then
    click "$paste_button"
    click "$reconvert_button"
    click "$copy_button"
    if wait_for 100 clipboard_is "$workdir/expected"; then
      pass "copy hands over a leading U+FEFF"
    else
      fail "copy of a leading U+FEFF: xclip read $(od -An -tx1 "$workdir/got" | head -c 60)"
    fi
  else
    fail "copy of a leading U+FEFF: xclip did not take the clipboard"
  fi

  check_selection_habits
  check_owners
  check_drag_and_drop

  xdotool key Escape
  wait_exit
  [ "$status" = 0 ] || { fail "Escape after the commands: status $status"; cat "$workdir/stderr"; }
else
  fail "the window did not appear for the commands"; cat "$workdir/stderr"
fi

check_screen_reader

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
