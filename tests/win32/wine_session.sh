# What the Wine scripts share: checks that count, named steps, a private
# Xvfb, and waits that are all bounded. Source it after `set -uo pipefail`;
# it sets $work (removed at exit), $DISPLAY and an empty pids array, whose
# processes are killed at exit.

work=$(mktemp -d)
passed=0 failed=0
pids=()
# Where the test is, so that a run cut off by the time limit shows its last step.
step() { echo "-- $*"; }
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAILED %s\n  expected: %.300s\n  actual:   %.300s\n' "$1" "$2" "$3"
  fi
}
# The count, and the script's status.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# Our own X server, with no reset when the last client leaves, so that what
# is set on its root (a work area) stays.
display=
for n in $(seq 70 99); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || { display=:$n; break; }
done
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Every wait is bounded: a process that hangs is killed and named, and the
# checks after it fail, instead of the test running silently into CTest's
# time limit.
wait_for() {  # wait_for SECONDS COMMAND...: until COMMAND succeeds; false once the time is up
  local tries=$(($1 * 20))
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.05; done
  return 1
}
reap() {  # reap PID SECONDS: its exit status, or 124 once it is killed after SECONDS
  for _ in $(seq $(($2 * 10))); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$1" 2>/dev/null; then
    echo "process $1 still running after $2 s; killed"
    kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 124
  fi
  wait "$1"
}
