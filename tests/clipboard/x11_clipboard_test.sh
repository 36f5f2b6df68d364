#!/usr/bin/env bash
# The clipboard converted in place under a private Xvfb, with xclip as the
# other program: the text xclip put there comes back converted, whole, in
# every text form; the serving process ends once xclip takes the selection
# again; a clipboard with no text and a failing conversion leave the
# clipboard to its owner.
# usage: x11_clipboard_test.sh PATH/TO/clipboard_probe [PATH/TO/clipboard_manager_standin
#                              [PATH/TO/stalled_requestor]]
set -uo pipefail
probe=$1
manager=${2:-}
stalled=${3:-}
source "$(dirname "$0")/../app/session.sh"

workdir=$(mktemp -d)
servers=()
# The serving processes are nobody's children here: they are ended by pid.
trap 'for s in "${servers[@]}"; do kill "$s" 2>/dev/null; done; cleanup; rm -rf "$workdir"' EXIT

start_xvfb 300 399 640x480x24 || { fail "could not start Xvfb"; exit 1; }

# Gone, or a zombie that nothing here can reap.
gone() { [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]; }

# Bounded: an owner may never answer.
read_selection() {  # SELECTION TARGET > file
  timeout 10 xclip -selection "$1" -o -t "$2" 2>/dev/null
}

# Puts a file's bytes on a selection through xclip and waits until it serves them.
offer() {  # SELECTION FILE [TARGET]
  xclip -selection "$1" -i -t "${3:-UTF8_STRING}" <"$2" 2>/dev/null
  wait_for 50 bash -c "timeout 2 xclip -selection $1 -o -t ${3:-UTF8_STRING} 2>/dev/null | cmp -s - '$2'"
}

# What the shared checks offer and read with.
offer_tool=xclip text_type=UTF8_STRING
read_back() { read_selection "$@"; }
source "$(dirname "$0")/probe.sh"


printf '中文汉字 a\xF0\x9F\x98\x80z' >"$workdir/cjk"
check_round_trip "CJK and an emoji" clipboard "$workdir/cjk"

read_selection clipboard TARGETS >"$workdir/targets"
printf '%s\n' TARGETS TIMESTAMP MULTIPLE UTF8_STRING 'text/plain;charset=utf-8' >"$workdir/wanted"
if cmp -s "$workdir/targets" "$workdir/wanted"; then
  pass "TARGETS of a text beyond Latin-1: $(tr '\n' ' ' <"$workdir/targets")"
else
  fail "TARGETS of a text beyond Latin-1: $(tr '\n' ' ' <"$workdir/targets")"
fi
read_selection clipboard 'text/plain;charset=utf-8' >"$workdir/got"
{ printf '['; cat "$workdir/cjk"; printf ']'; } >"$workdir/expected"
cmp -s "$workdir/got" "$workdir/expected" && pass "text/plain;charset=utf-8 is the same text" ||
  fail "text/plain;charset=utf-8 gave $(head -c 80 "$workdir/got")"
if read_selection clipboard STRING >/dev/null; then fail "STRING given for a text beyond Latin-1"; else
  pass "no STRING for a text beyond Latin-1"
fi
stamp=$(read_selection clipboard TIMESTAMP)
[[ "$stamp" =~ ^[1-9][0-9]*$ ]] && pass "TIMESTAMP $stamp" || fail "TIMESTAMP gave '$stamp'"

# The serving process ends once another program takes the clipboard.
first_server=$server
if [ -n "$first_server" ] && ! gone "$first_server"; then
  printf 'other' >"$workdir/other"
  offer clipboard "$workdir/other"
  if wait_for 50 gone "$first_server"; then
    pass "the serving process ended when xclip took the clipboard"
  else
    fail "the serving process $first_server still runs after xclip took the clipboard"
  fi
else
  fail "no serving process to watch (server '$first_server')"
fi

# Latin-1 text is offered as STRING too, in Latin-1 bytes; PRIMARY is
# converted and CLIPBOARD left alone.
printf 'h\xC3\xA9llo \xC3\xBF' >"$workdir/latin"
check_round_trip "PRIMARY, Latin-1 text" primary "$workdir/latin"
read_selection primary STRING >"$workdir/got"
printf '[h\xE9llo \xFF]' >"$workdir/expected"
cmp -s "$workdir/got" "$workdir/expected" && pass "STRING gives the Latin-1 bytes" ||
  fail "STRING gave $(od -An -tx1 "$workdir/got" | head -c 80)"
read_selection clipboard UTF8_STRING >"$workdir/got"
cmp -s "$workdir/got" "$workdir/other" && pass "converting PRIMARY left CLIPBOARD alone" ||
  fail "converting PRIMARY changed CLIPBOARD to $(head -c 80 "$workdir/got")"

# 10 MB, more than one piece: xclip -o gets it whole.
for ((i = 0; i < 1024; i++)); do printf '中a\xF0\x9F\x98\x80 %04d ' "$i"; done >"$workdir/block"
for ((i = 0; i < 512; i++)); do cat "$workdir/block"; done | head -c 10000000 >"$workdir/big"
check_round_trip "10 MB" clipboard "$workdir/big"

# A reader that stops taking pieces holds up nobody else: the next reader
# gets the whole text.
if [ -n "$stalled" ]; then
  "$stalled" >"$workdir/stalled_out" 2>&1 &
  stalled_pid=$!
  pids+=("$stalled_pid")
  if wait_for 50 grep -qsx stalled "$workdir/stalled_out"; then
    read_selection clipboard UTF8_STRING >"$workdir/got"
    cmp -s "$workdir/got" "$workdir/expected" && pass "10 MB read whole beside a stalled reader" ||
      fail "beside a stalled reader, xclip read $(wc -c <"$workdir/got") bytes"
  else
    fail "the stalled reader did not stall: $(cat "$workdir/stalled_out")"
  fi
  kill "$stalled_pid"
fi

# The server keeps none of the caller's descriptors: a caller whose output
# is a pipe sees it end as soon as the command does.
if offer clipboard "$workdir/cjk"; then
  timeout 10 "$probe" | timeout 10 cat >"$workdir/out"
  piped=("${PIPESTATUS[@]}")
  read -r _ server _ <"$workdir/out" && servers+=("$server")
  [ "${piped[*]}" = "0 0" ] && pass "through a pipe the command ends at once with status 0" ||
    fail "through a pipe: statuses ${piped[*]} (124: the pipe stayed open)"
else
  fail "the pipe check: xclip did not take the clipboard"
fi

printf '\x89PNG\r\n\x1a\n' >"$workdir/image"
check_left_alone "an image-only clipboard" "$workdir/image" image/png "the clipboard holds no text"
printf 'a%%ZZ' >"$workdir/bad"
check_left_alone "a failing conversion" "$workdir/bad" UTF8_STRING "cannot decode %ZZ"

# A running clipboard manager is handed the text and takes the clipboard
# over; the serving process then ends.
if [ -n "$manager" ]; then
  "$manager" "$workdir/saved" >"$workdir/manager_out" 2>&1 &
  pids+=($!)
  if wait_for 50 grep -q ready "$workdir/manager_out"; then
    check_round_trip "with a clipboard manager" clipboard "$workdir/cjk"
    if wait_for 50 cmp -s "$workdir/saved" "$workdir/expected"; then
      pass "the clipboard manager was handed the text (through MULTIPLE)"
      grep -qx "asked to keep: UTF8_STRING text/plain;charset=utf-8" "$workdir/manager_out" &&
        pass "the manager was asked to keep the text forms" ||
        fail "the manager was asked: $(cat "$workdir/manager_out")"
    else
      fail "the clipboard manager saved $(head -c 80 "$workdir/saved" 2>/dev/null): $(cat "$workdir/manager_out")"
    fi
    if wait_for 50 gone "$server"; then
      pass "the serving process ended when the manager took the clipboard"
      read_selection clipboard UTF8_STRING >"$workdir/got"
      cmp -s "$workdir/got" "$workdir/expected" && pass "the manager now serves the converted text" ||
        fail "after the manager took over, xclip read $(head -c 80 "$workdir/got")"
    else
      fail "the serving process still runs after the manager took the clipboard"
    fi
  else
    fail "the clipboard manager stand-in did not start: $(cat "$workdir/manager_out")"
  fi
fi

# With no display at all: status 2, one line naming what is missing.
env -u DISPLAY -u WAYLAND_DISPLAY "$probe" --own-writer >/dev/null 2>"$workdir/err"
status=$?
if [ "$status" = 2 ] && grep -q 'DISPLAY' "$workdir/err" && [ "$(wc -l <"$workdir/err")" = 1 ]; then
  pass "no display: status 2: $(cat "$workdir/err")"
else
  fail "no display: status $status: $(cat "$workdir/err")"
fi

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
