#!/usr/bin/env bash
# The resident (morvane.exe --tray) under Wine on a private Xvfb, with Wine's
# own notepad as the program the user works in: a hotkey held by another
# program is named, a second resident steps aside, text selected in notepad
# comes back converted in place, with nothing selected the clipboard is
# converted, and a failed conversion or a clipboard held open by another
# program leaves the clipboard as it was; its icon's menu converts the
# clipboard, opens the window and quits, and then the hotkeys are free. The
# resident tells what cannot be
# seen from outside (its balloons, its hotkeys) through MORVANE_WIN32_REPORT;
# notepad's text is read back through the X clipboard, which Wine bridges.
# usage: wine_tray_test.sh WINE-RUN MORVANE.EXE HOTKEY-HOLDER.EXE CLIPBOARD-HOLDER.EXE
set -uo pipefail
wine_run=$1 program=$2 hotkey_holder=$3 clipboard_holder=$4
export LANG=en_US.UTF-8
source "$(dirname "$0")/wine_session.sh"
in_report() { grep -q "$1" "$report" 2>/dev/null; }
put_clipboard() {  # put_clipboard TEXT: on the X clipboard, served until another owner takes it
  printf '%s' "$1" >"$work/put"
  xclip -selection clipboard -i -loops 0 <"$work/put" 2>/dev/null &
  pids+=($!)
  sleep 0.5
}
clipboard() { timeout 10 xclip -selection clipboard -o 2>/dev/null; }
keys() { xdotool key --clearmodifiers --delay 30 "$@" 2>/dev/null; sleep 0.2; }
# Notepad's whole text, through the clipboard.
notepad_text() {
  keys ctrl+a ctrl+c
  clipboard
}
lines() { grep -c "^$1" "$report"; }
# After a hotkey: until the resident has done a conversion more than before.
after_hotkey() {  # after_hotkey PATTERN COUNT-BEFORE
  wait_for 10 bash -c "[ \$(grep -c '^$1' '$report') -gt $2 ]" || echo "no '$1' line after 10 s"
}

# Another program holds Ctrl+Shift+Alt+E first.
step hotkey held by another program
"$wine_run" "$hotkey_holder" E 120000 >"$work/holder" 2>/dev/null &
pids+=($!)
wait_for 60 grep -qs held "$work/holder"
check holder.held held "$(tr -d '\r' <"$work/holder")"

report=$work/report.txt
MORVANE_WIN32_REPORT=$report "$wine_run" "$program" --tray >/dev/null 2>&1 &
resident=$!
pids+=("$resident")
wait_for 60 in_report '^ready' || echo "the resident did not start in 60 s"
check icon "icon added" "$(grep '^icon' "$report")"
check hotkeys.registered "5" "$(grep -c '^hotkey Ctrl+Shift+Alt+' "$report")"
check hotkeys.taken "hotkey taken Ctrl+Shift+Alt+E encodeURL" "$(grep '^hotkey taken' "$report")"
check hotkeys.balloon 1 "$(grep '^balloon ' "$report" | grep -c 'Ctrl+Shift+Alt+E (encodeURL)')"

step one resident at a time
second=$work/second.txt
MORVANE_WIN32_REPORT=$second "$wine_run" "$program" --tray >/dev/null 2>&1 &
second_pid=$!
reap "$second_pid" 30
check second.status 0 $?
check second.report "already running" "$(cat "$second" 2>/dev/null)"

step notepad
"$wine_run" notepad >/dev/null 2>&1 &
pids+=($!)
notepad_window() { notepad=$(xdotool search --onlyvisible --class notepad 2>/dev/null | head -1); [ -n "$notepad" ]; }
wait_for 60 notepad_window || echo "notepad did not show in 60 s"
xdotool windowfocus --sync "$notepad" 2>/dev/null
sleep 0.5

step selection converted in place
text='中é<a 😀'
put_clipboard "$text"
keys ctrl+v ctrl+a
before=$(lines 'pasted after')
keys ctrl+shift+alt+u
after_hotkey 'pasted after' "$before"
check selection.ascii 'converted ASCII selection 7' "$(grep '^converted ' "$report" | tail -1 | cut -d' ' -f1-4)"
check selection.notepad '\u4e2d\u00e9\u003c\u0061\u0020\ud83d\ude00' "$(notepad_text)"
# Back again with "decode", the command line's own procedure.
keys ctrl+a
before=$(lines 'pasted after')
keys ctrl+shift+alt+b
after_hotkey 'pasted after' "$before"
check selection.decode "$text" "$(notepad_text)"

step nothing selected: the clipboard converted
keys ctrl+End
put_clipboard '%E4%B8%AD%F0%9F%98%80'
before=$(lines 'converted ')
keys ctrl+shift+alt+d
after_hotkey 'converted ' "$before"
check clipboard.line 'converted decodeURL clipboard' "$(grep '^converted ' "$report" | tail -1 | cut -d' ' -f1-3)"
check clipboard.decoded '中😀' "$(clipboard)"
check clipboard.notepad_untouched "$text" "$(notepad_text)"

step a failed conversion leaves the clipboard
keys ctrl+End
put_clipboard 'a%ZZ'
before=$(lines balloon)
keys ctrl+shift+alt+d
after_hotkey balloon "$before"
check failed.balloon "balloon decodeURL: '%' not followed by two hexadecimal digits at character 2; the clipboard is left as it was." \
      "$(grep '^balloon ' "$report" | tail -1)"
check failed.clipboard 'a%ZZ' "$(clipboard)"

step clipboard held open by another program
keys ctrl+End
"$wine_run" "$clipboard_holder" 4000 text held >"$work/held" 2>/dev/null &
holder=$!
wait_for 30 grep -qs held "$work/held"
before=$(lines balloon)
keys ctrl+shift+alt+m
after_hotkey balloon "$before"
check held.balloon 'balloon Another program holds the clipboard open; nothing was converted.' \
      "$(grep '^balloon ' "$report" | tail -1)"
reap "$holder" 30
check held.clipboard 'held' "$(clipboard)"

check resident.running yes "$(kill -0 "$resident" 2>/dev/null && echo yes)"

# The icon's menu, clicked (Wine gives the keys to notepad, which has the X
# focus): Open Morvane, a separator, the six conversions, a separator, Quit.
# Wine shows the icon in a small window of its own when no desktop tray is
# there.
step the icon menu
tray=$(xdotool search --name 'Wine System Tray' 2>/dev/null | head -1)
read -r tray_x tray_y < <(xdotool getwindowgeometry "$tray" 2>/dev/null |
                          sed -n 's/ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p')
echo "tray window ${tray:-not found} at ${tray_x:-?},${tray_y:-?}"
menu() {  # menu ITEM: the icon right-clicked (above notepad), then item 0 (Open) to 7 (Quit)
  xdotool windowraise "$tray" 2>/dev/null
  sleep 0.3
  xdotool mousemove $((tray_x + 10)) $((tray_y + 10)) 2>/dev/null
  sleep 0.2
  xdotool click 3 2>/dev/null
  sleep 0.7
  # The menu opens under the pointer: eight items of one height, and two
  # separators of 8 pixels.
  local WINDOW X Y WIDTH HEIGHT SCREEN
  eval "$(xdotool getmouselocation --shell 2>/dev/null)"
  eval "$(xdotool getwindowgeometry --shell "$WINDOW" 2>/dev/null)"
  local item=$(((HEIGHT - 16) / 8)) at
  case $1 in
    0) at=$((item / 2)) ;;
    7) at=$((HEIGHT - item / 2)) ;;
    *) at=$((item + 8 + ($1 - 1) * item + item / 2)) ;;
  esac
  xdotool mousemove $((X + 30)) $((Y + at)) 2>/dev/null
  sleep 0.2
  xdotool click 1 2>/dev/null
  sleep 0.3
}
put_clipboard 'é'
before=$(lines 'converted ')
menu 2  # unicode
after_hotkey 'converted ' "$before"
check menu.convert 'converted unicode clipboard' "$(grep '^converted ' "$report" | tail -1 | cut -d' ' -f1-3)"
check menu.clipboard '&#233;' "$(clipboard)"
menu 0
morvane_window() {
  window=$(xdotool search --onlyvisible --name '^Morvane$' 2>/dev/null | head -1)
  [ -n "$window" ]
}
wait_for 60 morvane_window
check menu.open_window yes "$([ -n "$window" ] && echo yes)"
if [ -n "$window" ]; then
  xdotool windowfocus --sync "$window" key Escape 2>/dev/null
  wait_for 10 bash -c '! xdotool search --onlyvisible --name "^Morvane\$" >/dev/null 2>&1'
fi
menu 7
reap "$resident" 10
check menu.quit 0 $?
# The hotkeys are free again once the resident has quit.
"$wine_run" "$hotkey_holder" U 0 >"$work/freed" 2>/dev/null
check quit.hotkeys_freed held "$(tr -d '\r' <"$work/freed")"
finish
