#!/bin/sh
# convert/named_references.cpp is exactly what its generator writes: a hand
# edit, or a generator changed without running it, fails here.
# usage: named_references_generated.sh SOURCE_DIR
set -eu
root=$1
if ! command -v python3 >/dev/null 2>&1; then
  echo "skipped: python3 is not on the PATH to rerun scripts/generate_named_references.py"
  exit 77
fi
generated=$(mktemp)
trap 'rm -f "$generated"' EXIT
python3 "$root/scripts/generate_named_references.py" >"$generated"
if ! cmp -s "$generated" "$root/convert/named_references.cpp"; then
  echo "convert/named_references.cpp differs from what scripts/generate_named_references.py writes:"
  diff -u "$root/convert/named_references.cpp" "$generated" | head -n 40
  echo "rerun: scripts/generate_named_references.py > convert/named_references.cpp"
  exit 1
fi
