# What the clipboard scripts share about the probe: source it after setting
# $probe and $workdir and an empty servers array.

# Runs the probe; its status goes to $status, the serving pid to $server
# (and into servers, to be ended afterwards) and the owner's time to $own_ms.
convert() {
  "$probe" "$@" >"$workdir/out" 2>"$workdir/err"
  status=$?
  read -r _ server own_ms <"$workdir/out" 2>/dev/null || { server= own_ms=; }
  [ -n "$server" ] && servers+=("$server")
}
