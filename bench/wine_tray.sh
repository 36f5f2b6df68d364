#!/bin/bash
# The resident (morvane.exe --tray) under Wine, measured from outside on a
# private Xvfb with Wine's notepad as the program the user works in: the
# time from the hotkey (xdotool) until the converted text has gone into
# notepad, and, with nothing selected, until the resident has put the
# converted clipboard back (then read through the X clipboard, which Wine
# bridges, and checked whole, as each result is). The
# resident's test hook tells its own share: from WM_HOTKEY to the result on
# the clipboard, and to the paste seen in notepad's edit control. These are
# Wine's figures: its edit control and clipboard are not Windows' own.
#
#   bench/wine_tray.sh build/windows 10 10240      # sizes in KB
#
# Each size is measured twice: as one line (the text mixed_text makes), and
# as the same characters in lines of 80, as a paragraph is selected. "ASCII"
# escapes the line breaks too, so its result is one long line either way;
# back to characters, the lines come back. In notepad a line break is CR LF,
# and that is what the resident converts.
#
# Notepad under Wine takes minutes to paste a megabyte, so above 100 KB only the
# clipboard (nothing selected) is measured.
#
# Notepad alone, for comparison: the very text the resident pastes is put on
# the clipboard beforehand, notepad holds the same text selected, and Ctrl+V
# comes from xdotool; the paste is seen as the resident sees its own (the
# focused control's text changes length, asked every 10 ms), by a small
# watcher built here with mingw-w64. The text comes once from a Wine program
# (morvane-convert.exe --clipboard, as the resident puts it) and once from X
# (xclip, through Wine's clipboard bridge). As the paste of one long line
# takes notepad some 40 s at 100 KB, this is done up to NOTEPAD_ALONE KB, 10
# unless set (0 leaves it out).
# The same pastes go into our own window's source box (morvane.exe, also
# Wine's EDIT control, but a one-line box: of text in lines it keeps the
# first, as such a box does); OWN_WINDOW=0 leaves that out.
set -u
build=$(realpath "$1")
shift
sizes=("${@:-10}")
rounds=${ROUNDS:-3}
wine_run=$(dirname "$0")/../cmake/wine-run.sh
export MORVANE_WINEPREFIX=${MORVANE_WINEPREFIX:-$build/wine} LANG=en_US.UTF-8
. "$(dirname "$0")/session.sh"
start_private_xvfb

report=$workdir/report.txt
MORVANE_WIN32_REPORT=$report "$wine_run" "$build/bin/morvane.exe" --tray >/dev/null 2>&1 &
pids+=($!)
wait_for 600 grep -qs '^ready' "$report" || { echo "the resident did not start" >&2; exit 2; }
grep -q '^hotkey taken' "$report" && { grep '^hotkey taken' "$report" >&2; exit 2; }
"$wine_run" notepad >/dev/null 2>&1 &
pids+=($!)
notepad_window() { notepad=$(xdotool search --onlyvisible --class notepad | head -1); [ -n "$notepad" ]; }
wait_for 600 notepad_window || { echo "notepad did not show" >&2; exit 2; }
xdotool windowfocus --sync "$notepad"
sleep 0.5

keys() { xdotool key --clearmodifiers --delay 30 "$@"; }
clip_server=
put_clipboard() {  # put_clipboard FILE
  [ -n "$clip_server" ] && kill "$clip_server" 2>/dev/null
  xclip -selection clipboard -i -loops 0 <"$1" &
  clip_server=$!
  pids+=("$clip_server")
  sleep 0.5
}
clipboard() { timeout 180 xclip -selection clipboard -o 2>/dev/null; }
now() { date +%s%3N; }
# Until the report has more than COUNT lines starting with PATTERN, 120 s at most.
report_grows() {  # report_grows PATTERN COUNT
  for _ in $(seq 12000); do
    [ "$(grep -c "^$1" "$report")" -gt "$2" ] && return 0
    sleep 0.01
  done
  return 1
}

# The watcher: a line "length N" whenever the text of the focused control
# (in the program in front) changes length. Asked with the resident's own
# message and timeout, so a busy notepad answers late the same way; every
# 10 ms, as often as a window timer fires (the resident asks at each tick).
watcher_exe=$workdir/watch_length.exe
cat >"$workdir/watch_length.c" <<'C'
#include <windows.h>
#include <stdio.h>

int main(void) {
  LONGLONG last = -1;
  for (;;) {
    GUITHREADINFO info = {sizeof info};
    DWORD_PTR length = 0;
    if (GetGUIThreadInfo(0, &info) && info.hwndFocus != NULL &&
        SendMessageTimeoutW(info.hwndFocus, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 100,
                            &length) != 0 &&
        (LONGLONG)length != last) {
      last = (LONGLONG)length;
      printf("length %lld\n", last);
      fflush(stdout);
    }
    Sleep(10);
  }
}
C
x86_64-w64-mingw32-gcc -O2 -o "$watcher_exe" "$workdir/watch_length.c" ||
  { echo "the watcher could not be built" >&2; exit 2; }
watched=$workdir/watched.txt
watcher=
start_watcher() {  # start_watcher WINDOW: the window in front while it watches
  : >"$watched"
  "$wine_run" "$watcher_exe" >"$watched" 2>/dev/null &
  watcher=$!
  pids+=("$watcher")
  wait_for 300 grep -qs '^length' "$watched" || { echo "the watcher did not start" >&2; exit 2; }
  xdotool windowfocus --sync "$1"
  sleep 0.5
}
stop_watcher() {
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  watcher=
}
# Until the watcher has seen more than COUNT changes, 120 s at most.
watched_grows() {  # watched_grows COUNT
  for _ in $(seq 12000); do
    [ "$(grep -c '^length' "$watched")" -gt "$1" ] && return 0
    sleep 0.01
  done
  return 1
}

# pastes_alone LABEL WHERE [one-line]: ROUNDS times, with the window in front
# holding the text before the key selected, the resident's result for "u"
# and then for "b" pasted by Ctrl+V alone, the two sources in turns. $shape,
# $what, $texts (the folder with "ascii" and $shape) and the watcher are
# set. A one-line box is checked against the first line of the text.
pastes_alone() {
  local source round row key want from procedure before start done_at whole expected
  for round in $(seq "$rounds"); do
    for source in wine x; do
      for row in "u ascii $shape ASCII" "b $shape ascii decode"; do
        read -r key want from procedure <<<"$row"
        if [ "$source" = wine ]; then
          put_clipboard "$texts/$from"
          "$wine_run" "$build/bin/morvane-convert.exe" --clipboard "$procedure" ||
            echo "  morvane-convert.exe --clipboard $procedure failed"
          sleep 0.5
        else
          put_clipboard "$texts/$want"
        fi
        keys ctrl+a
        sleep 0.3
        before=$(grep -c '^length' "$watched")
        start=$(now)
        xdotool key ctrl+v
        watched_grows "$before" || echo "  no paste seen in 120 s"
        done_at=$(now)
        keys ctrl+a ctrl+c
        sleep 0.3
        expected=$texts/$want
        if [ "${3:-}" = one-line ]; then
          awk 'NR == 1 { printf "%s", $0 }' "$expected" >"$workdir/first_line"
          expected=$workdir/first_line
        fi
        whole=$(cmp -s <(clipboard) "$expected" && echo whole || echo "NOT WHOLE")
        echo "$what $1, the result of key $key from $source, round $round:" \
             "$((done_at - start)) ms to the paste in $2, result $whole"
      done
    done
  done
}

# Our own window (morvane.exe).
own_window=
own_pid=
own_window_of() { own_window=$(xdotool search --onlyvisible --pid "$own_pid" | head -1); [ -n "$own_window" ]; }
own_window_shown() {
  "$wine_run" "$build/bin/morvane.exe" >/dev/null 2>&1 &
  own_pid=$!
  pids+=("$own_pid")
  wait_for 600 own_window_of || { echo "our window did not show"; return 1; }
}

# lines FILE OUT: FILE's characters in lines of 80, ended by LF.
lines() {
  python3 - "$1" "$2" <<'PY'
import sys
text = open(sys.argv[1], encoding="utf-8").read()
open(sys.argv[2], "w", encoding="utf-8", newline="").write(
    "\n".join(text[i:i + 80] for i in range(0, len(text), 80)))
PY
}

for kb in "${sizes[@]}"; do
  mixed_text "$(echo "$kb / 1024" | bc -l)" "$workdir/line"
  lines "$workdir/line" "$workdir/lines"
  for shape in line lines; do
    input=$workdir/$shape
    # What the resident gets from notepad or Wine's clipboard: CR LF breaks.
    sed 's/$/\r/;$s/\r$//' "$input" >"$workdir/windows_text"
    "$wine_run" "$build/bin/morvane-convert.exe" ASCII "$workdir/windows_text" >"$workdir/ascii"
    bytes=$(stat -c %s "$input")
    what="$kb KB ($bytes bytes, $(($(wc -l <"$input") + 1)) line(s))"
    # Other work on the machine shows in these figures.
    echo "$what: load average $(cut -d' ' -f1-3 /proc/loadavg)"
    if [ "$kb" -le 100 ] && [ "${OWN_WINDOW:-1}" != 0 ]; then
      # Kept for our own window's rounds at the end.
      mkdir -p "$workdir/kept/$kb/$shape"
      cp "$input" "$workdir/ascii" "$workdir/kept/$kb/$shape/"
      echo "$what" >"$workdir/kept/$kb/$shape/what"
    fi

    if [ "$kb" -le 100 ]; then
      # The selection: the text pasted into notepad and selected, converted to
      # "\u" escapes and back again with "decode", in turns.
      keys ctrl+a Delete
      put_clipboard "$input"
      keys ctrl+v
      sleep 1
      for round in $(seq "$rounds"); do
        for row in "u ascii" "b $shape"; do
          read -r key want <<<"$row"
          keys ctrl+a
          sleep 0.3
          before=$(grep -c '^pasted after' "$report")
          start=$(now)
          xdotool key ctrl+shift+alt+"$key"
          report_grows 'pasted after' "$before" || echo "  no paste seen in 120 s"
          done_at=$(now)
          keys ctrl+a ctrl+c
          sleep 0.3
          whole=$(cmp -s <(clipboard) "$workdir/$want" && echo whole || echo "NOT WHOLE")
          echo "$what selection, key $key, round $round: $((done_at - start)) ms to the paste in notepad, result $whole;" \
               "resident: $(grep '^converted ' "$report" | tail -1 | sed 's/.* after //') to the clipboard, $(grep '^pasted after' "$report" | tail -1 | sed 's/pasted after //') to the paste"
        done
      done

      # Notepad alone: the same pastes without the resident. Notepad holds the
      # text before the key, as after the last round above.
      if [ "$kb" -le "${NOTEPAD_ALONE:-10}" ]; then
        start_watcher "$notepad"
        texts=$workdir
        pastes_alone "notepad alone" "notepad"
        stop_watcher
      fi
    fi

    # Nothing selected: the clipboard converted in place.
    keys ctrl+End
    for round in $(seq "$rounds"); do
      put_clipboard "$input"
      before=$(grep -c '^converted ' "$report")
      start=$(now)
      xdotool key ctrl+shift+alt+u
      report_grows 'converted ' "$before" || echo "  no conversion seen in 120 s"
      done_at=$(now)
      clipboard >"$workdir/got"
      read_at=$(now)
      whole=$(cmp -s "$workdir/got" "$workdir/ascii" && echo whole || echo "NOT WHOLE")
      echo "$what clipboard, round $round: $((done_at - start)) ms to the result on the clipboard" \
           "(the resident's own count: $(grep '^converted ' "$report" | tail -1 | sed 's/.* after //'), including its 500 ms wait for a copy)," \
           "then $((read_at - done_at)) ms to read it through Wine's X clipboard bridge, result $whole"
    done
  done
done

# Our own window's source box, last: once our window had been in front,
# focusing notepad again (no window manager here) left the resident's Ctrl+C
# going elsewhere. The box starts with the text before the key, as notepad did.
if [ -d "$workdir/kept" ] && own_window_shown; then
  xdotool windowfocus --sync "$own_window"
  sleep 0.5
  for kb in "${sizes[@]}"; do
    for shape in line lines; do
      texts=$workdir/kept/$kb/$shape
      [ -d "$texts" ] || continue
      what=$(cat "$texts/what")
      echo "$what: load average $(cut -d' ' -f1-3 /proc/loadavg)"
      keys ctrl+a Delete
      put_clipboard "$texts/$shape"
      keys ctrl+v
      sleep 1
      start_watcher "$own_window"
      pastes_alone "own window" "our window's source box" one-line
      stop_watcher
    done
  done
fi
