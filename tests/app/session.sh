# Shared by the scripts that drive the real program: results, polling, a
# private Xvfb, and ending what they started. Source it; it sets nothing up.

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pids=()
# The program first, then its servers; nothing outlives the test.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
}

# Polls a command for up to $1 tenths of a second.
wait_for() {
  local tries=$1
  shift
  for ((t = 0; t < tries; t++)); do "$@" && return 0; sleep 0.1; done
  return 1
}

# Up when it answers; a server that lost the race for its number has ended.
display_up() { kill -0 "$2" 2>/dev/null && xdpyinfo -display "$1" >/dev/null 2>&1; }

# start_xvfb FIRST LAST GEOMETRY: an Xvfb on the first free display number
# of FIRST..LAST, exported as DISPLAY.
start_xvfb() {
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$3" -nolisten tcp -noreset >/dev/null 2>&1 &
    local pid=$!
    if wait_for 100 display_up ":$n" "$pid"; then
      pids+=("$pid")
      export DISPLAY=":$n"
      return 0
    fi
    kill "$pid" 2>/dev/null  # try the next number
  done
  return 1
}

# Waits up to 10 s for $program to end; its status goes to $status.
wait_exit() {
  wait_for 100 bash -c "! kill -0 $program 2>/dev/null"
  if kill -0 "$program" 2>/dev/null; then status=timeout; return 1; fi
  wait "$program"
  status=$?
}
