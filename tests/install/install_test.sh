#!/usr/bin/env bash
# Checks the tree that `cmake --install` makes, installed into a scratch
# DESTDIR. One step per CTest test, so that a missing validator skips only its
# own check (exit 77).
# usage: install_test.sh STEP BUILD_DIR DESTDIR HAS_APP
#   STEP: install | files | modes | package | desktop | metainfo | manual | completion
set -euo pipefail

step="$1" build_dir="$2" destdir="$3" has_app="$4"
prefix="$destdir/usr"
app_id=io.github.morvane.Morvane

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }
need_file() { [ -f "$prefix/$1" ] || fail "missing $1"; }

case "$step" in
  install)
    rm -rf "$destdir"
    # The strictest umask, so that the modes step sees what install() sets.
    (umask 077 && DESTDIR="$destdir" "${CMAKE_COMMAND:-cmake}" --install "$build_dir" --prefix /usr >/dev/null)
    ;;

  modes)
    # The prefix itself belongs to the system, not to the package.
    bad="$(find "$prefix" -mindepth 1 -type d ! -perm 0755 -printf '%m %P\n')"
    [ -z "$bad" ] || fail "directories not 0755 under umask 077: $bad"
    bad="$(find "$prefix" -type f ! -perm 0644 ! -perm 0755 -printf '%m %P\n')"
    [ -z "$bad" ] || fail "files neither 0644 nor 0755 under umask 077: $bad"
    for program in "$prefix"/bin/*; do
      [ "$(stat -c %a "$program")" = 755 ] || fail "$program is not 0755"
    done
    ;;

  package)
    command -v cpack >/dev/null || skip "cpack is not installed"
    command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps is not installed (dpkg-dev)"
    out_dir="$destdir.deb"
    rm -rf "$out_dir"
    (umask 077 && cd "$build_dir" && cpack -G DEB -B "$out_dir" >/dev/null) || fail "cpack"
    deb=("$out_dir"/morvane_*.deb)
    [ -f "${deb[0]}" ] || fail "cpack made no package"
    # Every folder in the package is 0755, though it was built under umask 077.
    closed=$(dpkg-deb -c "${deb[0]}" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print $1, $6}')
    [ -z "$closed" ] || fail "folders in the package that are not 0755: $closed"
    depends="$(dpkg-deb -f "${deb[0]}" Depends)"
    if [ "$has_app" = 1 ]; then
      grep -q 'qt6-qpa-plugins' <<<"$depends" || fail "Depends lacks qt6-qpa-plugins: $depends"
      grep -q 'fonts-noto-cjk | fonts-wqy-microhei' <<<"$depends" ||
        fail "Depends lacks a CJK font: $depends"
    fi
    ;;

  files)
    need_file bin/morvane-convert
    [ -x "$prefix/bin/morvane-convert" ] || fail "bin/morvane-convert is not executable"
    out="$(printf 'A' | "$prefix/bin/morvane-convert" ASCII)"
    [ "$out" = '\u0041' ] || fail "installed morvane-convert printed '$out'"
    need_file share/man/man1/morvane-convert.1.gz
    need_file share/bash-completion/completions/morvane-convert
    need_file share/doc/morvane/copyright
    if [ "$has_app" = 1 ]; then
      [ -x "$prefix/bin/morvane" ] || fail "missing executable bin/morvane"
      need_file share/applications/morvane.desktop
      need_file share/metainfo/$app_id.metainfo.xml
      need_file share/icons/hicolor/scalable/apps/morvane.svg
      need_file share/man/man1/morvane.1.gz
      # The entry must name what is installed.
      grep -qx 'Exec=morvane' "$prefix/share/applications/morvane.desktop" || fail "Exec is not morvane"
      grep -qx 'Icon=morvane' "$prefix/share/applications/morvane.desktop" || fail "Icon is not morvane"
      # Matches the window's class, so that docks group it under the entry.
      grep -qx 'StartupWMClass=morvane' "$prefix/share/applications/morvane.desktop" ||
        fail "StartupWMClass is not morvane"
      grep -q '<launchable type="desktop-id">morvane.desktop</launchable>' \
        "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "metainfo does not launch morvane.desktop"
    fi
    ;;

  desktop)
    [ "$has_app" = 1 ] || skip "no window program in this build"
    command -v desktop-file-validate >/dev/null || skip "desktop-file-validate is not installed (desktop-file-utils)"
    out="$(desktop-file-validate "$prefix/share/applications/morvane.desktop" 2>&1)" || fail "$out"
    [ -z "$out" ] || fail "desktop-file-validate: $out"
    # Each action runs a procedure the installed program has, and KDE finds
    # the same entry with its shortcuts.
    cmp -s "$prefix/share/applications/morvane.desktop" "$prefix/share/kglobalaccel/morvane.desktop" ||
      fail "share/kglobalaccel/morvane.desktop is not the application's entry"
    procedures="$("$prefix/bin/morvane-convert" --list)"
    actions=0
    while read -r procedure; do
      grep -qx "$procedure" <<<"$procedures" || fail "an action runs unknown procedure '$procedure'"
      actions=$((actions + 1))
    done < <(sed -n 's/^Exec=morvane-convert --clipboard //p' "$prefix/share/applications/morvane.desktop")
    [ "$actions" = 6 ] || fail "$actions clipboard actions, not 6"
    shortcuts="$(sed -n 's/^X-KDE-Shortcuts=//p' "$prefix/share/applications/morvane.desktop" | sort -u | wc -l)"
    [ "$shortcuts" = 6 ] || fail "$shortcuts distinct shortcuts, not 6"
    # Each action's own key, the same as the README, the manual page and the
    # Windows resident give (not N, which JetBrains IDEs take).
    bound="$(awk -F= '/^Exec=morvane-convert --clipboard /{sub(/.* /, "", $2); procedure=$2}
                      /^X-KDE-Shortcuts=/{print procedure, $2}' "$prefix/share/applications/morvane.desktop")"
    want="ASCII Ctrl+Shift+Alt+U
unicode Ctrl+Shift+Alt+M
UTF8 Ctrl+Shift+Alt+X
decode Ctrl+Shift+Alt+B
encodeURL Ctrl+Shift+Alt+E
decodeURL Ctrl+Shift+Alt+D"
    [ "$bound" = "$want" ] || fail "the actions' shortcuts: $(diff <(echo "$want") <(echo "$bound") | grep '^[<>]' | tr '\n' ' ')"
    ;;

  metainfo)
    [ "$has_app" = 1 ] || skip "no window program in this build"
    command -v appstreamcli >/dev/null || skip "appstreamcli is not installed (appstream)"
    appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" ||
      fail "appstreamcli validate"
    ;;

  manual)
    pages=("$prefix"/share/man/man1/*.1.gz)
    [ -e "${pages[0]}" ] || fail "no manual pages installed"
    for page in "${pages[@]}"; do
      if command -v man >/dev/null; then
        text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$destdir.man.err")"
      elif command -v groff >/dev/null; then
        text="$(gzip -dc "$page" | groff -man -Tutf8 -ww 2>"$destdir.man.err")"
      else
        skip "neither man nor groff is installed"
      fi
      [ ! -s "$destdir.man.err" ] || fail "$(basename "$page"): $(cat "$destdir.man.err")"
      for section in NAME SYNOPSIS DESCRIPTION; do
        grep -q "^$section" <<<"$text" || fail "$(basename "$page") renders without $section"
      done
    done
    ;;

  completion)
    # The installed completion, sourced into a bash of its own and asked as
    # bash asks it: COMP_WORDS up to the word under the cursor.
    command -v bash >/dev/null || skip "bash is not installed"
    script="$prefix/share/bash-completion/completions/morvane-convert"
    [ -f "$script" ] || fail "missing share/bash-completion/completions/morvane-convert"
    check() {
      local expected="$1"
      shift
      local got
      got="$(PATH="$prefix/bin:$PATH" bash --norc --noprofile -c '
        source "$1" || exit 1
        shift
        [ "$(complete -p morvane-convert)" = "complete -F _morvane_convert morvane-convert" ] || exit 1
        COMP_WORDS=("$@")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        _morvane_convert
        printf "%s
" "${COMPREPLY[*]}"' bash "$script" "$@")" || fail "sourcing $script"
      [ "$got" = "$expected" ] || fail "completing '$*' gave '$got', not '$expected'"
    }
    check "reconvert" morvane-convert rec
    check "decodeURL decode decodeForm" morvane-convert --upper dec
    check "--only-non-ascii" morvane-convert --on
    check "--upper" morvane-convert ASCII file.txt --up
    check "--in-place --input-encoding" morvane-convert ASCII --i
    # Encodings as this build's ICU names them.
    encodings_from() { "$prefix/bin/morvane-convert" --list-encodings | grep "^$1" | paste -sd' '; }
    check "$(encodings_from Shift)" morvane-convert --input-encoding Shift
    check "$(encodings_from GB)" morvane-convert --input-encoding = GB
    check "$(encodings_from UTF-16)" morvane-convert ASCII --input-encoding UTF-16
    # --source takes only the procedures that have a source text.
    check "encodeURL" morvane-convert --source enc
    check "decodeURL" morvane-convert --source = dec
    check "" morvane-convert -- --
    check "" morvane-convert ASCII ""
    ;;

  *) fail "unknown step $step" ;;
esac
