# What the clipboard scripts share about the probe: source it after setting
# $probe and $workdir, an empty servers array, and how the script offers and
# reads a selection: offer SELECTION FILE [TYPE], read_back SELECTION TYPE,
# $offer_tool (named in failures) and $text_type (the UTF-8 text type).

# Runs the probe; its status goes to $status, the serving pid to $server
# (and into servers, to be ended afterwards) and the owner's time to $own_ms.
convert() {
  "$probe" "$@" >"$workdir/out" 2>"$workdir/err"
  status=$?
  read -r _ server own_ms <"$workdir/out" 2>/dev/null || { server= own_ms=; }
  [ -n "$server" ] && servers+=("$server")
}

# A selection's text converted to "[...]" by the probe, read back whole.
check_round_trip() {  # NAME SELECTION FILE
  local name=$1 selection=$2 file=$3
  if ! offer "$selection" "$file"; then fail "$name: $offer_tool did not take $selection"; return; fi
  { printf '['; cat "$file"; printf ']'; } >"$workdir/expected"
  convert --selection "$selection"
  read_back "$selection" "$text_type" >"$workdir/got"
  if [ "$status" = 0 ] && cmp -s "$workdir/got" "$workdir/expected"; then
    pass "$name: the converted text reads back whole (owner returned after $own_ms ms)"
  else
    fail "$name: status $status, $(cat "$workdir/err"), read back $(head -c 80 "$workdir/got")"
  fi
}

# With no text on the clipboard, or a conversion that fails, the owner keeps it.
check_left_alone() {  # NAME FILE TYPE MESSAGE
  local name=$1 file=$2 type=$3 message=$4
  if ! offer clipboard "$file" "$type"; then fail "$name: $offer_tool did not take the clipboard"; return; fi
  convert
  read_back clipboard "$type" >"$workdir/got"
  if [ "$status" = 1 ] && [ -z "$server" ] && cmp -s "$workdir/got" "$file" &&
    grep -qF "clipboard_probe: $message" "$workdir/err"; then
    pass "$name: status 1, the clipboard as it was: $(cat "$workdir/err")"
  else
    fail "$name: status $status, server '$server', stderr $(cat "$workdir/err"), clipboard $(head -c 80 "$workdir/got")"
  fi
}
