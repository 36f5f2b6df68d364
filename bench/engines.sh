#!/usr/bin/env bash
# "decode", "encodeForm" and "decodeForm" on 4 M units against Python's
# html.unescape, urllib.parse.quote_plus/unquote_plus and node's
# URLSearchParams, and "decode" on text made of "\u" escapes against Python's
# unicode_escape, node's JSON.parse and "reconvert": whole processes on the
# same input file, best of three wall times, and the peak resident memory of
# the last run.
# usage: bench/engines.sh [path/to/morvane-convert]
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/bench/bin/morvane-convert}
[ -x "$bin" ] || { echo "engines: build $bin first (cmake --workflow --preset bench or pass a path)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "engines: needs /usr/bin/time (scripts/install-deps.sh bench)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 4 M UTF-16 units of mixed text: CJK, ASCII, an emoji, and in the HTML
# input references of every kind; the same text with every unit a "\u"
# escape (what "ASCII" makes of it).
python3 - "$work" <<'PY'
import sys, urllib.parse
work = sys.argv[1]
def units(s): return len(s.encode("utf-16-le")) // 2
def fill(piece):
    reps = (4 << 20) // units(piece) + 1
    return (piece * reps)
html = fill("中文 a&amp;b &lt;tag&gt; &#20013;&#x1F600; &eacute;&copy &notit; plain text ")
form = fill(urllib.parse.quote_plus("中文 a&b=c 😀 plain text "))
plain = fill("中文 a&b=c 😀 plain text ")
units = plain.encode("utf-16-le")
uescapes = "".join(f"\\u{units[i] | units[i + 1] << 8:04x}" for i in range(0, len(units), 2))
for name, text in (("html", html), ("form", form), ("plain", plain), ("uescapes", uescapes)):
    open(f"{work}/{name}.txt", "w", encoding="utf-8").write(text)
PY

run() {  # label, input, command...
  local label=$1 input=$2
  shift 2
  local best=""
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" < "$input" > "$work/out"
    read -r seconds kib < "$work/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
  done
  printf '%-44s %6.2f s %8d KiB peak\n' "$label" "$best" "$kib"
}

py_unescape='import sys, html; sys.stdout.write(html.unescape(sys.stdin.read()))'
py_quote='import sys, urllib.parse; sys.stdout.write(urllib.parse.quote_plus(sys.stdin.read(), safe="*"))'
py_unquote='import sys, urllib.parse; sys.stdout.write(urllib.parse.unquote_plus(sys.stdin.read(), errors="strict"))'
node_encode='const fs=require("fs");process.stdout.write(new URLSearchParams({a:fs.readFileSync(0,"utf8")}).toString().slice(2))'
node_decode='const fs=require("fs");process.stdout.write(new URLSearchParams("a="+fs.readFileSync(0,"utf8")).get("a"))'
# Python leaves the halves of a pair apart; surrogatepass writes them as they are.
py_uescape='import sys; sys.stdout.buffer.write(sys.stdin.buffer.read().decode("unicode_escape").encode("utf-8", "surrogatepass"))'
node_uescape='const fs=require("fs");process.stdout.write(JSON.parse("\""+fs.readFileSync(0,"latin1")+"\""))'

echo "4 M units; morvane-convert = $bin"
run "decode (morvane-convert)" "$work/html.txt" "$bin" decode
run "html.unescape (python3)" "$work/html.txt" python3 -c "$py_unescape"
run "decode \\u escapes (morvane-convert)" "$work/uescapes.txt" "$bin" decode
run "reconvert \\u escapes (morvane-convert)" "$work/uescapes.txt" "$bin" reconvert
run "unicode_escape (python3)" "$work/uescapes.txt" python3 -c "$py_uescape"
run "JSON.parse (node)" "$work/uescapes.txt" node -e "$node_uescape"
run "encodeForm (morvane-convert)" "$work/plain.txt" "$bin" encodeForm
run "urllib.parse.quote_plus (python3)" "$work/plain.txt" python3 -c "$py_quote"
run "URLSearchParams serialize (node)" "$work/plain.txt" node -e "$node_encode"
run "decodeForm (morvane-convert)" "$work/form.txt" "$bin" decodeForm
run "urllib.parse.unquote_plus (python3)" "$work/form.txt" python3 -c "$py_unquote"
run "URLSearchParams parse (node)" "$work/form.txt" node -e "$node_decode"
