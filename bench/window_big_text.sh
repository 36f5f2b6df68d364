#!/bin/bash
# The real program on big clipboard text, measured from outside under a
# private Xvfb: the ASCII chain button is clicked with xdotool, and the time
# runs until the program has taken the clipboard over with its result and
# then answers a window manager's ping (_NET_WM_PING), which it does once the
# window is painted. (A ping alone is answered during the paste too: the
# window stays responsive while a read is pending.) The ping comes from the
# test clipboard owner built beside the program (the ci build has it). The
# result is then read whole to check it. Then, with the texts still in the
# boxes, each step below is timed the same way, from the click or key to the
# answered ping (an idle ping, the tools' own overhead, is printed first).
# Peak memory is the program's maximum resident size.
#
#   bench/window_big_text.sh build/ci/bin/morvane 1 10 100
#
# A big conversion is also undone (Ctrl+Z in the result box) and the text it
# brings back compared with a copy made before.
#
set -u
binary=$1
eval "$("$(dirname "$binary")/morvane-places")"  # caption and places
pinger=$(dirname "$binary")/clipboard_owner
[ -x "$pinger" ] || { echo "window_big_text: no $pinger beside the program" >&2; exit 2; }
shift
sizes=("${@:-1 10}")
. "$(dirname "$0")/session.sh"
start_private_xvfb

now_ms() { date +%s%3N; }

for mb in ${sizes[@]}; do
  # Mixed CJK and ASCII, as the offscreen benchmark makes it; the escaped
  # result is six bytes a UTF-16 unit.
  mixed_text "$mb" "$workdir/input"
  units=$(python3 -c "import sys; print(len(open(sys.argv[1], encoding='utf-8').read()))" "$workdir/input")
  want=$((units * 6))

  /usr/bin/time -f "%M" -o "$workdir/rss" "$binary" 2>/dev/null &
  program=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/window_/')"
  # xclip holds the input until the program's copy takes the clipboard over.
  xclip -quiet -selection clipboard -i "$workdir/input" 2>/dev/null &
  holder=$!
  for _ in $(seq 100); do xclip -o -selection clipboard -t TARGETS >/dev/null 2>&1 && break; sleep 0.1; done
  read -r left top width height <<<"$ascii_chain_button"
  xdotool mousemove --sync $((window_X + left + width / 2)) $((window_Y + top + height / 2))
  start=$(now_ms)
  xdotool click 1
  while kill -0 "$holder" 2>/dev/null && [ $(($(now_ms) - start)) -lt 60000 ]; do sleep 0.002; done
  "$pinger" --ping "$window" --for 1 >/dev/null
  elapsed=$(($(now_ms) - start))
  got=$(xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | wc -c)
  printf '%4s MB (%s units): press to the window free again %s ms, result %s of %s bytes\n' \
    "$mb" "$units" "$elapsed" "$got" "$want"
  step() {  # step NAME ACTION...: the action, then the time until the ping is answered
    local begin=$(now_ms)
    "${@:2}"
    "$pinger" --ping "$window" --for 1 >/dev/null
    printf '       %-28s %5s ms\n' "$1" $(($(now_ms) - begin))
  }
  click() {
    read -r left top width height <<<"${!1}"
    xdotool mousemove --sync $((window_X + left + width / 2)) $((window_Y + top + height / 2))
    xdotool click 1
  }
  step "idle ping" true
  step "click on the face" xdotool mousemove --sync $((window_X + 5)) $((window_Y + 5)) click 1
  # The chain's figure starts with the pointer in place: its overhead is this.
  step "click, pointer in place" xdotool click 1
  for button in unicode_button ascii_button utf8_button reconvert_button encode_url_button \
                decode_url_button copy_button; do
    step "$button" click "$button"
  done
  # Again, once every glyph's advance is known.
  step "reconvert_button again" click reconvert_button
  # A big conversion undone and redone in the result box; the text undone to
  # is copied out and checked against the copy made before the conversion.
  step "unicode_button again" click unicode_button
  click copy_button
  before=$(xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | md5sum)
  step "ascii_button again" click ascii_button
  click result_box
  step "result box: ctrl+z (the conversion)" xdotool key ctrl+z
  click copy_button
  after=$(xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | md5sum)
  [ "$before" = "$after" ] && echo "       undone: the text before, whole" ||
    echo "       undone: NOT the text before"
  step "result box: ctrl+y" xdotool key ctrl+y
  click source_box
  step "source box: End" xdotool key End
  step "source box: keystroke" xdotool key x
  step "source box: Shift+Home" xdotool key shift+Home
  click result_box
  step "no-op key: F12" xdotool key F12
  step "no-op key: ctrl+shift+F12" xdotool key ctrl+shift+F12
  for key in ctrl+End Prior Next ctrl+Home shift+Right ctrl+shift+End a ctrl+a ctrl+z; do
    step "result box: $key" xdotool key "$key"
  done
  step "result box: wheel" xdotool click 5
  xdotool key Escape
  wait "$program"
  printf '       peak RSS %s MB\n' $(($(cat "$workdir/rss") / 1024))
done
