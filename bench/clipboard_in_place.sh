#!/usr/bin/env bash
# morvane-convert --clipboard on a private Xvfb, from outside: the time from
# the command to its return (the result then served), and to the whole
# result read back by xclip, for texts of the sizes given in bytes.
#
#   bench/clipboard_in_place.sh build/ci/bin/morvane-convert 10000 10000000
#
set -u
program=$(realpath "$1")
shift
cd "$(dirname "$0")/.." || exit 1
source tests/app/session.sh
workdir=$(mktemp -d)
trap 'pkill -f "^$program --clipboard" 2>/dev/null; cleanup; rm -rf "$workdir"' EXIT
start_xvfb 700 799 640x480x24 || { echo "no Xvfb"; exit 1; }

ms() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) * 1000 }'; }
for size in "${@:-10000}"; do
  # Mixed CJK, ASCII and emoji, cut at a character boundary.
  while [ "$(stat -c %s "$workdir/in" 2>/dev/null || echo 0)" -lt "$size" ]; do
    printf '中文ab\xF0\x9F\x98\x80 %.0s' $(seq 1000) >>"$workdir/in"
  done
  head -c "$size" "$workdir/in" | iconv -c -f UTF-8 -t UTF-8 >"$workdir/text" 2>/dev/null
  for run in 1 2 3; do
    xclip -selection clipboard -i <"$workdir/text"
    sleep 0.3
    start=$EPOCHREALTIME
    "$program" --clipboard ASCII
    returned=$EPOCHREALTIME
    xclip -selection clipboard -o >"$workdir/out"
    read_back=$EPOCHREALTIME
    echo "$size bytes, run $run: command $(ms "$start" "$returned") ms," \
         "result read back $(ms "$start" "$read_back") ms ($(wc -c <"$workdir/out") bytes)"
  done
done
