#!/usr/bin/env bash
# morvane-convert on growing inputs: the time of each procedure from 1 M to
# 64 M units (each step 4 times the input), adversarial inputs included, and
# the peak memory of the whole process on 1 GB of input arriving by a pipe.
# usage: bench/scaling.sh [path/to/morvane-convert] [GB for the memory run, default 1]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/bench/bin/morvane-convert}
gigabytes=${2:-1}
[ -x "$cli" ] || { echo "scaling: no $cli; build the bench preset first" >&2; exit 2; }
command -v node >/dev/null || { echo "scaling: node is not on the PATH" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "scaling: needs /usr/bin/time (scripts/install-deps.sh bench)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mib=1048576

# One unit of each input kind, 1 M units of it: the mixed text, its
# encodings, and inputs built to hit each decoder's slowest path.
node "$here/make_input.js" $mib "$work/mixed.1"
"$cli" ASCII "$work/mixed.1" >"$work/ascii.1"
"$cli" UTF8 "$work/mixed.1" >"$work/utf8.1"
"$cli" encodeURL "$work/mixed.1" >"$work/url.1"
repeat() { # TEXT UNITS: TEXT repeated whole, up to UNITS units
  node -e 'const [t, n] = process.argv.slice(1); process.stdout.write(t.repeat(Math.floor(n / t.length)))' "$1" "$2"
}
repeat '&#' $mib >"$work/amp.1"               # a trigger at every other unit, no match
repeat '\u\u12' $mib >"$work/backslash.1"     # "\u" runs cut short
repeat '&#1234567' $mib >"$work/digits.1"     # decimal runs one too long
repeat '&#x123&#x12345;' $mib >"$work/hexrun.1"
repeat '%41' $mib >"$work/pct.1"
repeat '%F0%9F%98%80' $mib >"$work/pct4.1"

grow() { # NAME: the 4, 16 and 64 M unit inputs, as copies of the 1 M one
  for scale in 4 16 64; do
    for _ in $(seq $scale); do cat "$work/$1.1"; done >"$work/$1.$scale"
  done
}

# Wall time of one run in nanoseconds, from the shell's own clock: two date
# processes around it would add milliseconds to the small sizes' times.
elapsed() {
  local start end
  start=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null
  end=${EPOCHREALTIME/[.,]/}
  echo $(((end - start) * 1000))
}

printf '%-10s %-10s %9s %9s %9s %9s %7s %7s %7s\n' procedure input 1M_s 4M_s 16M_s 64M_s 4/1 16/4 64/16
while read -r procedure input; do
  # Written out before the clock starts: the kernel's writeback of the new
  # files would otherwise share the machine with the timed runs.
  [ -e "$work/$input.64" ] || { grow "$input" && sync; }
  # Best of 5 for each size, the sizes taken in turn so that all of them
  # meet the same load on a shared machine.
  best=(999999999999 999999999999 999999999999 999999999999)
  for _ in 1 2 3 4 5; do
    k=0
    for scale in 1 4 16 64; do
      t=$(elapsed "$cli" "$procedure" "$work/$input.$scale")
      [ "$t" -lt "${best[$k]}" ] && best[$k]=$t
      k=$((k + 1))
    done
  done
  times=()
  for t in "${best[@]}"; do times+=("$(awk -v ns="$t" 'BEGIN { printf "%.4f", ns / 1e9 }')"); done
  awk -v p="$procedure" -v i="$input" -v a="${times[0]}" -v b="${times[1]}" -v c="${times[2]}" \
    -v d="${times[3]}" 'BEGIN { printf "%-10s %-10s %9.4f %9.4f %9.4f %9.4f %7.2f %7.2f %7.2f\n",
      p, i, a, b, c, d, b / a, c / b, d / c }'
done <<'LIST'
ASCII mixed
unicode mixed
UTF8 mixed
encodeURL mixed
reconvert ascii
reconvert utf8
reconvert amp
reconvert backslash
reconvert digits
reconvert hexrun
decodeURL url
decodeURL pct
decodeURL pct4
LIST
rm -f "$work"/*.4 "$work"/*.16 "$work"/*.64

# Peak memory with $gigabytes GB arriving on a pipe.
printf '\n%-10s %-10s %10s %9s\n' procedure input input_MB peak_MiB
while read -r procedure input; do
  size=$(stat -c %s "$work/$input.1")
  copies=$(((gigabytes * 1000000000 + size - 1) / size))
  peak=$({ for _ in $(seq $copies); do cat "$work/$input.1"; done |
    /usr/bin/time -f '%M' "$cli" "$procedure" >/dev/null; } 2>&1 | tail -1)
  printf '%-10s %-10s %10d %9d\n' "$procedure" "$input" $((copies * size / 1000000)) $((peak / 1024))
done <<'LIST'
ASCII mixed
unicode mixed
UTF8 mixed
encodeURL mixed
reconvert ascii
decodeURL url
LIST
