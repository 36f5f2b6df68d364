#!/usr/bin/env bash
# Times morvane-convert against node running each procedure's source text on
# the same input, and prints the speed ratio and both peak memories.
# usage: bench/compare_node.sh [path/to/morvane-convert]
#   (default build/bench/bin/morvane-convert: cmake --preset bench && cmake --build --preset bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/bench/bin/morvane-convert}
[ -x "$cli" ] || { echo "compare_node: no $cli; build the bench preset first" >&2; exit 2; }
command -v node >/dev/null || { echo "compare_node: node is not on the PATH" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "compare_node: needs /usr/bin/time (scripts/install-deps.sh bench)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run of a command: its wall time in seconds, from the shell's own clock,
# so that no other process (date, time) is timed with it: that added some
# 8 ms to every run, a third of the command line's time.
timed() {
  local start end
  start=${EPOCHREALTIME/[.,]/}
  "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }
  end=${EPOCHREALTIME/[.,]/}
  awk -v us=$((end - start)) 'BEGIN { printf "%.4f\n", us / 1e6 }'
}

# Peak RSS in MiB of one more run, under /usr/bin/time.
peak() {
  /usr/bin/time -f '%M' -o "$work/time" "$@" >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; return 1; }
  awk '{ printf "%d\n", $1 / 1024 }' "$work/time"
}

# The best wall time: the least disturbed.
best() { sort -g | head -n 1; }

for units in 1048576 4194304; do
  node "$here/make_input.js" "$units" "$work/mixed-$units.txt"
  "$cli" ASCII "$work/mixed-$units.txt" >"$work/ASCII-$units.txt"
  "$cli" UTF8 "$work/mixed-$units.txt" >"$work/UTF8-$units.txt"
  "$cli" encodeURL "$work/mixed-$units.txt" >"$work/encodeURL-$units.txt"
done

printf '%-10s %-10s %9s %9s %8s %9s %9s %7s %s\n' procedure input cli_s node_s speedup cli_MiB node_MiB mem 4M/1M
for procedure in $("$cli" --list); do
  # The command line's own procedures have no source text to run in node.
  "$cli" --source "$procedure" >"$work/$procedure.js" 2>/dev/null || continue
  case $procedure in
    reconvert) inputs="ASCII UTF8" ;;
    decodeURL) inputs="encodeURL" ;;
    *) inputs="mixed" ;;
  esac
  for input in $inputs; do
    # The runs alternate, so that both sides meet the same load on a shared
    # machine, and both write to /dev/null, so that neither pays for a file.
    : >"$work/small" && : >"$work/cli" && : >"$work/node"
    for _ in 1 2 3 4 5; do
      timed "$cli" "$procedure" "$work/$input-1048576.txt" >>"$work/small"
      timed "$cli" "$procedure" "$work/$input-4194304.txt" >>"$work/cli"
      timed node "$here/node_run_record.js" "$work/$procedure.js" "$procedure" \
        "$work/$input-4194304.txt" /dev/null >>"$work/node"
    done
    small=$(best <"$work/small")
    cli_t=$(best <"$work/cli")
    node_t=$(best <"$work/node")
    cli_m=$(peak "$cli" "$procedure" "$work/$input-4194304.txt")
    node_m=$(peak node "$here/node_run_record.js" "$work/$procedure.js" "$procedure" \
      "$work/$input-4194304.txt" /dev/null)
    awk -v p="$procedure" -v i="$input" -v ct="$cli_t" -v nt="$node_t" -v cm="$cli_m" \
      -v nm="$node_m" -v s="$small" 'BEGIN {
        printf "%-10s %-10s %9.4f %9.4f %7.1fx %9d %9d %6.2f %6.2f\n", p, i, ct, nt,
          nt / (ct > 0 ? ct : 0.001), cm, nm, cm / nm, ct / (s > 0 ? s : 0.001) }'
  done
done
echo "(4 M units of mixed CJK/ASCII text; best of 5 alternating runs, timed by the shell; mem = cli/node peak RSS of one more run; 4M/1M = cli time ratio)"
