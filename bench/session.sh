# Shared by the benchmarks that drive a real program under a private Xvfb:
# a work folder, the server, ending what they started, and the mixed text
# they measure on. Source it; it starts nothing by itself.

# The tests' own: pids, cleanup, start_xvfb.
. "$(dirname "${BASH_SOURCE[0]}")/../tests/app/session.sh"
workdir=$(mktemp -d)
trap 'cleanup; rm -rf "$workdir"' EXIT

# An Xvfb of 1024 x 768 on a free display from :150, as DISPLAY.
start_private_xvfb() {
  start_xvfb 150 199 1024x768x24 || { echo "no display could be started" >&2; exit 2; }
}

# mixed_text MB FILE: MB megabytes (a fraction too) of UTF-8, half CJK and
# half printable ASCII characters, the same for the same size every time.
mixed_text() {
  python3 - "$1" "$2" <<'PY'
import random, sys
random.seed(20261211)
target = int(float(sys.argv[1]) * (1 << 20))
out, size = [], 0
while size < target:
    c = chr(0x4E00 + random.randrange(0x51A6)) if random.random() < 0.5 else chr(0x20 + random.randrange(0x5F))
    out.append(c)
    size += len(c.encode())
open(sys.argv[2], "w", encoding="utf-8").write("".join(out))
PY
}
