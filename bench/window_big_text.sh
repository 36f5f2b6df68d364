#!/bin/bash
# The real program on big clipboard text, measured from outside under a
# private Xvfb: the ASCII chain button is clicked with xdotool, and the time
# runs until the program hands the escaped result out of the clipboard, which
# it can only do once the press is handled and the window painted. Peak
# memory is the program's maximum resident size over the whole run.
#
#   bench/window_big_text.sh build/bench/bin/morvane 1 10 100
set -u
binary=$1
shift
sizes=("${@:-1 10}")
workdir=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$workdir"
}
trap cleanup EXIT

for n in $(seq 150 199); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=":$n"
  break
done
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

now_ms() { date +%s%3N; }

for mb in ${sizes[@]}; do
  # Mixed CJK and ASCII, as the offscreen benchmark makes it; the escaped
  # result is six bytes a UTF-16 unit.
  python3 - "$mb" "$workdir/input" <<'EOF'
import random, sys
random.seed(20261211)
target = int(sys.argv[1]) << 20
out, size = [], 0
while size < target:
    c = chr(0x4E00 + random.randrange(0x51A6)) if random.random() < 0.5 else chr(0x20 + random.randrange(0x5F))
    out.append(c)
    size += len(c.encode())
open(sys.argv[2], "w", encoding="utf-8").write("".join(out))
EOF
  units=$(python3 -c "import sys; print(len(open(sys.argv[1], encoding='utf-8').read()))" "$workdir/input")
  want=$((units * 6))

  /usr/bin/time -f "%M" -o "$workdir/rss" "$binary" 2>/dev/null &
  program=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Morvane$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    sleep 0.1
  done
  eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/window_/')"
  xclip -selection clipboard -i "$workdir/input"
  start=$(now_ms)
  # The ASCII chain button, by its place in the client area.
  xdotool mousemove --sync $((window_X + 702 + 32)) $((window_Y + 382 + 16)) click 1
  got=0
  while [ "$got" -ne "$want" ] && [ $(($(now_ms) - start)) -lt 60000 ]; do
    got=$(xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null | wc -c)
  done
  elapsed=$(($(now_ms) - start))
  xdotool key Escape
  wait "$program"
  printf '%4s MB (%s units): chain to result on the clipboard %s ms, result %s bytes, peak RSS %s MB\n' \
    "$mb" "$units" "$elapsed" "$got" $(($(cat "$workdir/rss") / 1024))
done
