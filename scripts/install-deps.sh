#!/usr/bin/env bash
# Installs the Debian packages Morvane needs; installs only what is missing.
# usage: scripts/install-deps.sh [MODE...]   MODE: build|test|bench|fuzz|pkg|windows|all
#        (default: build; several modes install what each needs)
set -euo pipefail

# libqt6svg6 draws the window's SVG icon at run time; libxcb1-dev reads the
# X11 clipboard byte for byte; libx11-dev decodes COMPOUND_TEXT replies;
# qt6-translations-l10n puts Qt's own menus in the desktop's language;
# libdbus-1-dev sends desktop notifications when a clipboard conversion
# started from a shortcut fails (the library Qt's D-Bus module loads too);
# libwayland-dev (with wayland-scanner) reaches a Wayland compositor's
# clipboard through the vendored data-control protocols; libxcb-xtest0-dev
# pastes a result into the focused window (--paste).
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libicu-dev libgtest-dev libgmock-dev
                libbenchmark-dev libqt6svg6 libxcb1-dev libx11-dev qt6-translations-l10n
                libdbus-1-dev libwayland-dev libxcb-xtest0-dev)
# nodejs is the reference engine; Xvfb, xclip and xdotool drive the real
# window; the CJK font makes captions legible in screenshots; the validators
# and man check the installed tree; qt6-wayland, weston, wl-clipboard and
# ImageMagick run the window as a Wayland client and compare screenshots;
# dbus-daemon (dbus-run-session) and python3-dbus with python3-gi run a
# private session bus and a stand-in notification service; sway is the
# headless wlroots compositor (zwlr_data_control_manager_v1) for the
# clipboard on Wayland; gsettings and GNOME's media-keys schema run the
# README's shortcut commands; GTK 3's introspection data gives --paste a text
# field of another toolkit to paste into.
test_packages=(nodejs xvfb xauth xclip xdotool x11-utils fonts-wqy-microhei qt6-wayland
               weston wl-clipboard imagemagick
               desktop-file-utils appstream man-db dbus-daemon python3-dbus python3-gi sway
               libglib2.0-bin gnome-settings-daemon-common gir1.2-gtk-3.0
               # The boxes read over AT-SPI as a screen reader reads them: the
               # accessibility bus and registry, and busctl to ask; Orca
               # itself reading them.
               at-spi2-core systemd orca)
bench_packages=(nodejs time)
# libFuzzer comes with clang's runtime libraries.
fuzz_packages=(clang libclang-rt-14-dev)
# cpack -G DEB runs dpkg-shlibdeps and file; lintian checks the result.
pkg_packages=(dpkg-dev file lintian)
# The Windows cross-build (mingw-w64's -posix compilers, GoogleTest's
# sources), Wine to run it, the icon made from the SVG, and the X tools that
# drive the real window under Xvfb; wixl makes the installer.
windows_packages=(cmake ninja-build g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 googletest
                  wine wine64 librsvg2-bin icoutils xvfb xauth xclip xdotool x11-utils
                  fonts-wqy-microhei wixl)

wanted=()
[ "$#" -gt 0 ] || set -- build
for mode in "$@"; do
  case "$mode" in
    build) wanted+=("${build_packages[@]}") ;;
    test) wanted+=("${build_packages[@]}" "${test_packages[@]}") ;;
    bench) wanted+=("${build_packages[@]}" "${bench_packages[@]}") ;;
    fuzz) wanted+=("${build_packages[@]}" "${fuzz_packages[@]}") ;;
    pkg) wanted+=("${build_packages[@]}" "${pkg_packages[@]}") ;;
    windows) wanted+=("${windows_packages[@]}") ;;
    all) wanted+=("${build_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}"
                  "${fuzz_packages[@]}" "${pkg_packages[@]}" "${windows_packages[@]}") ;;
    *) echo "usage: $0 [build|test|bench|fuzz|pkg|windows|all]..." >&2; exit 2 ;;
  esac
done

missing=()
for package in $(printf '%s\n' "${wanted[@]}" | sort -u); do
  # A package counts as present when dpkg has it installed (any origin).
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done
[ "${#missing[@]}" -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null 2>&1; then
  echo "install-deps: no apt-get here; install these packages yourself: ${missing[*]}" >&2
  exit 1
fi

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "install-deps: installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
