#!/bin/bash
# The Windows program under Wine on big clipboard text, measured from
# outside on a private Xvfb: the ASCII chain button is clicked and the time
# runs until the escaped result is on the X clipboard (Wine bridges it),
# then it is checked whole. These are Wine's figures: its edit control is
# not Windows' own. The program's test hook tells where the time went.
#
#   bench/wine_chain.sh build/windows 0.1 1 10
#
set -u
build=$(realpath "$1")
shift
sizes=("${@:-1}")
wine_run=$(dirname "$0")/../cmake/wine-run.sh
export MORVANE_WINEPREFIX=${MORVANE_WINEPREFIX:-$build/wine} LANG=zh_CN.UTF-8
. "$(dirname "$0")/session.sh"
start_private_xvfb
eval "$("$wine_run" "$build/bin/morvane-places.exe" | tr -d '\r')"

for mb in "${sizes[@]}"; do
  mixed_text "$mb" "$workdir/input"
  "$wine_run" "$build/bin/morvane-convert.exe" ASCII "$workdir/input" >"$workdir/want"
  report=$workdir/report.txt
  rm -f "$report"
  MORVANE_WIN32_REPORT=$report "$wine_run" "$build/bin/morvane.exe" >/dev/null 2>&1 &
  program=$!
  for _ in $(seq 300); do grep -q '^ready' "$report" 2>/dev/null && break; sleep 0.05; done
  read -r _ client_x client_y < <(grep '^client ' "$report")
  xclip -selection clipboard -i -loops 0 <"$workdir/input" &
  sleep 0.5
  read -r left top w h <<<"$ascii_chain_button"
  start=$(date +%s%3N)
  xdotool mousemove $((client_x + left + w / 2)) $((client_y + top + h / 2)) click 1
  while cmp -s <(xclip -selection clipboard -o 2>/dev/null | head -c 64) <(head -c 64 "$workdir/input"); do
    sleep 0.2
  done
  done_at=$(date +%s%3N)
  xclip -selection clipboard -o >"$workdir/got" 2>/dev/null
  whole=$(cmp -s "$workdir/got" "$workdir/want" && echo whole || echo "NOT WHOLE")
  echo "$mb MB: ASCII chain $((done_at - start)) ms, result $whole ($(stat -c %s "$workdir/want") bytes)"
  grep '^busy ' "$report" | sed 's/^/  /'
  xdotool key Escape
  wait "$program"
done
