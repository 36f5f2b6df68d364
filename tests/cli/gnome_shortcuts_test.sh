#!/usr/bin/env bash
# The GNOME shortcut commands as the README and the manual page give them:
# the same lines in both, and run as they stand against a private settings
# store, they append Morvane's six shortcuts to the custom ones already there,
# and running them again adds nothing.
# usage: gnome_shortcuts_test.sh README MANUAL-PAGE
set -uo pipefail
readme=$1 manual=$2
command -v gsettings >/dev/null || { echo "SKIP: gsettings is not installed (libglib2.0-bin)"; exit 77; }
keys=org.gnome.settings-daemon.plugins.media-keys
gsettings list-schemas | grep -qx "$keys" ||
  { echo "SKIP: no $keys schema (gnome-settings-daemon-common)"; exit 77; }

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT

# A key file in a folder of our own: the memory backend forgets between
# gsettings processes, the key file keeps what each one sets.
export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME=$workdir/config

sed -n '/<!-- gnome-shortcuts begin -->/,/<!-- gnome-shortcuts end -->/p' "$readme" |
  sed '1,2d;$d' | sed '$d' >"$workdir/readme.sh"
sed -n '/gnome-shortcuts begin/,/gnome-shortcuts end/p' "$manual" | sed '1d;$d' |
  sed -e 's/\\-/-/g' -e 's/\\e/\\/g' >"$workdir/manual.sh"
[ -s "$workdir/readme.sh" ] && cmp -s "$workdir/readme.sh" "$workdir/manual.sh" &&
  pass "the README and the manual page give the same $(wc -l <"$workdir/readme.sh") lines" ||
  fail "the README's and the manual page's commands differ: $(diff "$workdir/readme.sh" "$workdir/manual.sh" | head -5)"

existing=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/
gsettings set $keys custom-keybindings "['$existing']"
gsettings set $keys.custom-keybinding:$existing binding '<Super>t'
for run in first second; do
  sh "$workdir/readme.sh" || fail "the commands failed on the $run run"
done
list=$(gsettings get $keys custom-keybindings)
base=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings
wanted="['$existing', '$base/morvane-ascii/', '$base/morvane-unicode/', '$base/morvane-utf8/', '$base/morvane-decode/', '$base/morvane-encode-url/', '$base/morvane-decode-url/']"
[ "$list" = "$wanted" ] && pass "appended once, the user's own kept: $list" ||
  fail "the list became $list"
[ "$(gsettings get $keys.custom-keybinding:$existing binding)" = "'<Super>t'" ] &&
  pass "the user's own shortcut is untouched" || fail "the user's own shortcut changed"

# From an empty list too, and each entry as GNOME reads it.
gsettings reset $keys custom-keybindings
sh "$workdir/readme.sh"
[ "$(gsettings get $keys custom-keybindings)" = "['$base/morvane-ascii/', '$base/morvane-unicode/', '$base/morvane-utf8/', '$base/morvane-decode/', '$base/morvane-encode-url/', '$base/morvane-decode-url/']" ] &&
  pass "from an empty list" || fail "from an empty list: $(gsettings get $keys custom-keybindings)"
while IFS='|' read -r id binding command; do
  got="$(gsettings get $keys.custom-keybinding:$base/morvane-$id/ binding)|$(gsettings get $keys.custom-keybinding:$base/morvane-$id/ command)"
  [ "$got" = "'$binding'|'$command'" ] && pass "$id: $got" || fail "$id: $got"
done <<'ROWS'
ascii|<Primary><Shift><Alt>u|morvane-convert --clipboard ASCII
unicode|<Primary><Shift><Alt>m|morvane-convert --clipboard unicode
utf8|<Primary><Shift><Alt>x|morvane-convert --clipboard UTF8
decode|<Primary><Shift><Alt>b|morvane-convert --clipboard decode
encode-url|<Primary><Shift><Alt>e|morvane-convert --clipboard encodeURL
decode-url|<Primary><Shift><Alt>d|morvane-convert --clipboard decodeURL
ROWS

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
