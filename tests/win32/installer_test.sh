#!/usr/bin/env bash
# The per-user MSI under Wine: installs without administrator rights into
# %LOCALAPPDATA%\Programs\Morvane with a Start-menu entry, the installed
# morvane-convert runs, and uninstalling takes it all away again.
# usage: installer_test.sh WINE-RUN MSI
set -uo pipefail
wine_run=$1 msi=$2
prefix=${MORVANE_WINEPREFIX:?}
passed=0 failed=0
check() {  # check NAME COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED $1"; fi
}
user_dir=$(ls -d "$prefix"/drive_c/users/*/ | grep -v /Public/ | head -1)
programs="$user_dir/AppData/Local/Programs/Morvane"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Morvane.lnk"

"$wine_run" msiexec /i "Z:$msi" /qn
check install.status test $? -eq 0
for file in morvane.exe morvane-convert.exe README.md LICENSE.txt; do
  check "install.$file" test -f "$programs/$file"
done
check install.shortcut test -f "$shortcut"
check installed.runs test "$("$wine_run" "$programs/morvane-convert.exe" --version | head -c 24)" \
      = "morvane-convert (Morvane"

"$wine_run" msiexec /x "Z:$msi" /qn
check uninstall.status test $? -eq 0
check uninstall.programs test ! -e "$programs/morvane.exe"
check uninstall.shortcut test ! -e "$shortcut"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
