#!/bin/bash
# The Windows program under Wine on big clipboard text, measured from
# outside on a private Xvfb: the ASCII chain button is clicked and the time
# runs until the escaped result is on the X clipboard (Wine bridges it),
# then it is checked whole. Then a key typed at the end of each box: the
# program's test hook tells how long each message kept it busy (every
# message of 1 ms or more), and the peak memory of the process is read from
# /proc. These are Wine's figures; the boxes are the program's own.
#
#   bench/wine_chain.sh build/windows 0.1 1 10
#
# MORVANE_WINE_CHAIN_LIMIT: seconds a chain may take before the size is
# given up (600 unless set).
set -u
build=$(realpath "$1")
shift
sizes=("${@:-1}")
limit=${MORVANE_WINE_CHAIN_LIMIT:-600}
wine_run=$(dirname "$0")/../cmake/wine-run.sh
export MORVANE_WINEPREFIX=${MORVANE_WINEPREFIX:-$build/wine} LANG=zh_CN.UTF-8
. "$(dirname "$0")/session.sh"
start_private_xvfb
eval "$("$wine_run" "$build/bin/morvane-places.exe" | tr -d '\r')"

click() {  # click VARIABLE: the middle of a described control
  read -r left top w h <<<"${!1}"
  xdotool mousemove $((client_x + left + w / 2)) $((client_y + top + h / 2)) click 1
}
# The largest resident size of the process that runs the program, in MB
# (Wine's loader execs in place: the pid started is the program's).
peak_memory() { awk '/^VmHWM/ { printf "%d", $2 / 1024 }' "/proc/$program/status"; }

for mb in "${sizes[@]}"; do
  mixed_text "$mb" "$workdir/input"
  "$wine_run" "$build/bin/morvane-convert.exe" ASCII "$workdir/input" >"$workdir/want"
  report=$workdir/report.txt
  rm -f "$report"
  MORVANE_WIN32_REPORT=$report MORVANE_WIN32_BUSY_MS=1 \
    "$wine_run" "$build/bin/morvane.exe" >/dev/null 2>&1 &
  program=$!
  for _ in $(seq 1200); do grep -q '^ready' "$report" 2>/dev/null && break; sleep 0.05; done
  read -r _ client_x client_y < <(grep '^client ' "$report")
  xclip -selection clipboard -i -loops 0 <"$workdir/input" &
  sleep 0.5
  start=$(date +%s%3N)
  click ascii_chain_button
  deadline=$((start + limit * 1000))
  while cmp -s <(xclip -selection clipboard -o 2>/dev/null | head -c 64) <(head -c 64 "$workdir/input") &&
    [ "$(date +%s%3N)" -lt "$deadline" ]; do
    sleep 0.2
  done
  done_at=$(date +%s%3N)
  timeout 120 xclip -selection clipboard -o >"$workdir/got" 2>/dev/null
  whole=$(cmp -s "$workdir/got" "$workdir/want" && echo whole || echo "NOT WHOLE")
  echo "$mb MB: ASCII chain $((done_at - start)) ms, result $whole ($(stat -c %s "$workdir/want") bytes)"
  grep '^busy ' "$report" | awk '$(NF - 1) >= 50' | sed 's/^/  /'
  # A key at the end of each box, once the chain is over (the clicks queue
  # behind it): the key-down, the character and the paint after them.
  for box in source_box result_box; do
    click "$box"
    sleep 1
    lines=$(grep -c '^busy ' "$report")
    xdotool key ctrl+End x
    sleep 2
    echo "  ctrl+End x in $box (messages of 1 ms or more: 0x0100 key, 0x0102 character, 0x000f paint):"
    tail -n +"$((lines + 1))" <(grep '^busy ' "$report") |
      grep -E 'message=0x(0100|0102|000f) ' | sed 's/^/    /'
  done
  echo "  peak memory $(peak_memory) MB"
  xdotool key Escape
  for _ in $(seq 600); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program" 2>/dev/null && { echo "  still running; killed"; kill -9 "$program"; }
  wait "$program"
done
