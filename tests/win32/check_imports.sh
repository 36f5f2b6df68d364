#!/bin/sh
# Fails when a program imports a DLL that Windows 10 and 11 do not ship
# (a mingw runtime, libstdc++, ICU, Qt): each .exe must stand alone.
# usage: check_imports.sh OBJDUMP PROGRAM.exe...
set -eu
objdump=$1
shift
status=0
for program in "$@"; do
  for dll in $("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    case "$(echo "$dll" | tr 'A-Z' 'a-z')" in
      kernel32.dll | user32.dll | gdi32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | advapi32.dll | \
        shell32.dll | comctl32.dll | comdlg32.dll | uxtheme.dll | ws2_32.dll | bcrypt.dll | imm32.dll) ;;
      *) echo "$(basename "$program") imports $dll, which Windows does not ship" >&2; status=1 ;;
    esac
  done
  echo "$(basename "$program"): $("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '\n' ' ')"
done
exit $status
