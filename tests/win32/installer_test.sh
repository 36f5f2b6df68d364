#!/usr/bin/env bash
# The per-user MSI under Wine: installs without administrator rights into
# %LOCALAPPDATA%\Programs\Morvane with Start-menu entries for the window and
# the resident, starts the resident at sign-in unless that feature is left
# out (the per-user Run key), the installed
# morvane-convert runs, installing it over an older version leaves one entry
# in Apps, and uninstalling takes it all away again.
# usage: installer_test.sh WINE-RUN MSI OLDER-MSI
set -uo pipefail
wine_run=$1 msi=$2 older_msi=$3
prefix=${MORVANE_WINEPREFIX:?}
passed=0 failed=0
check() {  # check NAME COMMAND...
  if "${@:2}"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED $1"; fi
}
user_dir=$(ls -d "$prefix"/drive_c/users/*/ | grep -v /Public/ | head -1)
programs="$user_dir/AppData/Local/Programs/Morvane"
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Morvane.lnk"
resident_shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Morvane resident.lnk"
# The command the Run key starts at sign-in, or nothing.
run_at_sign_in() {
  "$wine_run" reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v Morvane 2>/dev/null |
    tr -d '\r' | sed -n 's/^ *Morvane *REG_SZ *//p'
}

# The entries Apps lists for Morvane, one "NAME VERSION" line each. Windows
# keeps a per-user product's entry under HKCU, Wine under HKLM: both are read.
apps() {
  for root in HKCU HKLM; do
    "$wine_run" reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null
  done | tr -d '\r' |
    awk '$1 == "DisplayName" {name = $3} $1 == "DisplayVersion" {print name, $3}' |
    grep '^Morvane ' | sort
}
# The icon Windows Installer keeps for the entry (ProductIcon), as a Unix path.
product_icon() {
  "$wine_run" reg query 'HKCU\Software\Microsoft\Installer\Products' /s /v ProductIcon 2>/dev/null |
    tr -d '\r' | awk '$1 == "ProductIcon" {print $3}' | grep -i 'morvane\.ico$' | head -1 |
    sed -e 's|^C:|'"$prefix"'/drive_c|' -e 's|\\|/|g'
}

# Left over from an interrupted run: neither version may be installed yet.
"$wine_run" msiexec /x "Z:$older_msi" /qn >/dev/null 2>&1
"$wine_run" msiexec /x "Z:$msi" /qn >/dev/null 2>&1

"$wine_run" msiexec /i "Z:$older_msi" /qn ADDLOCAL=Morvane
check install_older.status test $? -eq 0
check install_older.entry test "$(apps)" = "Morvane 0.0.1"
check install_older.no_run_key test -z "$(run_at_sign_in)"
"$wine_run" msiexec /i "Z:$msi" /qn
check install.status test $? -eq 0
version=$(basename "$msi" | sed 's/^morvane-\(.*\)-windows-x64\.msi$/\1/')
check upgrade.one_entry test "$(apps)" = "Morvane $version"
icon=$(product_icon)
check upgrade.icon test -n "$icon" -a -s "$icon"
for file in morvane.exe morvane-convert.exe README.md LICENSE.txt; do
  check "install.$file" test -f "$programs/$file"
done
check install.shortcut test -f "$shortcut"
check install.resident_shortcut test -f "$resident_shortcut"
check install.resident_shortcut_argument grep -q -a -e '--tray' -e '-.-.t.r.a.y' "$resident_shortcut"
check install.run_key test "$(run_at_sign_in)" = "\"C:\\users\\$(basename "$user_dir")\\AppData\\Local\\Programs\\Morvane\\morvane.exe\" --tray"
check installed.runs test "$("$wine_run" "$programs/morvane-convert.exe" --version | head -c 24)" \
      = "morvane-convert (Morvane"

"$wine_run" msiexec /x "Z:$msi" /qn
check uninstall.status test $? -eq 0
check uninstall.entry test -z "$(apps)"
check uninstall.programs test ! -e "$programs/morvane.exe"
check uninstall.shortcut test ! -e "$shortcut"
check uninstall.resident_shortcut test ! -e "$resident_shortcut"
check uninstall.run_key test -z "$(run_at_sign_in)"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
