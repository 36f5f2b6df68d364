#!/usr/bin/env bash
# morvane-convert --clipboard and --selection on a private Xvfb, with xclip as
# the program the user copied from: the clipboard comes back converted with
# the procedure and options given, the selected text (PRIMARY) is converted
# onto the clipboard, and a failing conversion or a clipboard without text
# leaves the clipboard to its owner with status 1.
# usage: clipboard_option_test.sh PATH/TO/morvane-convert
set -uo pipefail
program=$1
source "$(dirname "$0")/../app/session.sh"

workdir=$(mktemp -d)
trap 'pkill -f "^$program --" 2>/dev/null; cleanup; rm -rf "$workdir"' EXIT
start_xvfb 400 499 640x480x24 || { fail "could not start Xvfb"; exit 1; }

read_selection() { timeout 10 xclip -selection "$1" -o -t "${2:-UTF8_STRING}" 2>/dev/null; }
offer() {  # SELECTION TEXT [TARGET]
  printf '%s' "$2" | xclip -selection "$1" -i -t "${3:-UTF8_STRING}" 2>/dev/null
  wait_for 50 bash -c "[ \"\$(timeout 2 xclip -selection $1 -o -t ${3:-UTF8_STRING} 2>/dev/null)\" = '$2' ]"
}
run() {  # ARGS...: the status goes to $status, standard error to $workdir/err
  timeout 20 "$program" "$@" 2>"$workdir/err"
  status=$?
}

# NAME, what xclip offers on CLIPBOARD, the arguments, what CLIPBOARD then holds.
rows=(
  "ASCII, CJK and an emoji|中文😀|--clipboard ASCII|\\u4e2d\\u6587\\ud83d\\ude00"
  "unicode with options|a中😀|--only-non-ascii --code-points --clipboard unicode|a&#20013;&#128512;"
  "decode back to characters|\\u4e2d&#x6587;|--clipboard decode|中文"
  "encodeURL|中 a&b|--clipboard encodeURL|%E4%B8%AD%20a%26b"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name offered args expected <<<"$row"
  if ! offer clipboard "$offered"; then fail "$name: xclip did not take the clipboard"; continue; fi
  # shellcheck disable=SC2086 # the arguments are words
  run $args
  got=$(read_selection clipboard)
  if [ "$status" = 0 ] && [ "$got" = "$expected" ]; then
    pass "$name: $got"
  else
    fail "$name: status $status, clipboard '$got', $(cat "$workdir/err")"
  fi
done

# The selected text, with nothing copied: converted onto the clipboard, the
# selection itself untouched.
offer clipboard "before" && offer primary "中" || fail "xclip did not take the selections"
run --selection UTF8
[ "$status" = 0 ] && [ "$(read_selection clipboard)" = "&#x4e2d;" ] &&
  [ "$(read_selection primary)" = "中" ] && pass "--selection: &#x4e2d; on the clipboard" ||
  fail "--selection: status $status, clipboard '$(read_selection clipboard)', $(cat "$workdir/err")"

# A failing conversion and a clipboard without text: status 1, the reason,
# and the clipboard as it was.
offer clipboard "%ZZ" || fail "xclip did not take the clipboard"
run --clipboard decodeURL
[ "$status" = 1 ] && grep -q "decodeURL" "$workdir/err" && [ "$(read_selection clipboard)" = "%ZZ" ] &&
  pass "failed decodeURL: $(cat "$workdir/err")" ||
  fail "failed decodeURL: status $status, clipboard '$(read_selection clipboard)', $(cat "$workdir/err")"
printf '\x89PNG' | xclip -selection clipboard -i -t image/png 2>/dev/null
wait_for 50 bash -c "timeout 2 xclip -selection clipboard -o -t TARGETS 2>/dev/null | grep -qx image/png"
run --clipboard ASCII
targets=$(read_selection clipboard TARGETS | tr '\n' ' ')
[ "$status" = 1 ] && [[ "$targets" == *image/png* ]] && [[ "$targets" != *UTF8_STRING* ]] &&
  pass "image only: left as it was ($(cat "$workdir/err"))" ||
  fail "image only: status $status, targets $targets, $(cat "$workdir/err")"

# Select, then the shortcut's command: the selection in another program's text
# field is replaced by its conversion (a GTK entry; skipped without GTK).
if /usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null; then
  /usr/bin/python3 "$(dirname "$0")/gtk_entry.py" '中文😀 a' "$workdir/entry" >"$workdir/entry_out" 2>&1 &
  pids+=($!)
  if wait_for 100 grep -qx ready "$workdir/entry_out" &&
     window=$(xdotool search --sync --name 'morvane paste target' 2>/dev/null | head -1) &&
     xdotool windowfocus --sync "$window" 2>/dev/null && xdotool key --window "$window" ctrl+a &&
     wait_for 50 bash -c "[ \"\$(timeout 2 xclip -selection primary -o 2>/dev/null)\" = '中文😀 a' ]"; then
    run --only-non-ascii --selection --paste ASCII
    want='\u4e2d\u6587\ud83d\ude00 a'
    if [ "$status" = 0 ] && wait_for 50 bash -c "[ \"\$(cat '$workdir/entry')\" = '$want' ]"; then
      pass "--selection --paste into a GTK entry: $(cat "$workdir/entry")"
    else
      fail "--selection --paste: status $status, the entry holds '$(cat "$workdir/entry")', $(cat "$workdir/err")"
    fi
    # And back, with the shortcut's modifiers still held down.
    xdotool key --window "$window" ctrl+a
    wait_for 50 bash -c "[ \"\$(timeout 2 xclip -selection primary -o 2>/dev/null)\" = '$want' ]"
    xdotool keydown ctrl+shift+alt
    run --selection --paste decode
    xdotool keyup ctrl+shift+alt
    if [ "$status" = 0 ] && wait_for 50 bash -c "[ \"\$(cat '$workdir/entry')\" = '中文😀 a' ]"; then
      pass "--paste with Ctrl+Shift+Alt held: $(cat "$workdir/entry")"
    else
      fail "--paste with Ctrl+Shift+Alt held: status $status, the entry holds '$(cat "$workdir/entry")', $(cat "$workdir/err")"
    fi
  else
    fail "the GTK entry did not start or take the selection: $(cat "$workdir/entry_out")"
  fi
else
  echo "SKIP: --paste into a GTK entry (no GTK 3 for python3: gir1.2-gtk-3.0)"
fi
env -u DISPLAY "$program" --selection --paste ASCII 2>"$workdir/err"
status=$?
[ "$status" = 2 ] && grep -q "XTest" "$workdir/err" && pass "--paste without X11: $(cat "$workdir/err")" ||
  fail "--paste without X11: status $status, $(cat "$workdir/err")"

# Usage: no FILE and no --in-place beside it; no display at all is status 2.
run --clipboard ASCII notes.txt
[ "$status" = 2 ] && pass "a FILE beside --clipboard: $(head -1 "$workdir/err")" ||
  fail "a FILE beside --clipboard: status $status"
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --clipboard ASCII 2>"$workdir/err"
status=$?
[ "$status" = 2 ] && pass "no display: $(cat "$workdir/err")" ||
  fail "no display: status $status, $(cat "$workdir/err")"

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
