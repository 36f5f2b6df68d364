#!/usr/bin/env bash
# Pictures of the window under a private Xvfb with the desktop font at 11,
# 14 (GNOME's Large Text) and 16 pt: docs/large-text-<size>pt.png.
# usage: scripts/large-text-screenshots.sh [BUILD_DIR]   (default build/ci)
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/ci}/bin/font_screenshot
[ -x "$tool" ] || { echo "large-text: no $tool; build the font_screenshot target" >&2; exit 1; }
source tests/app/session.sh
trap cleanup EXIT
start_xvfb 90 140 1024x768x24 || { echo "large-text: could not start Xvfb" >&2; exit 1; }
for points in 11 14 16; do
  QT_QPA_PLATFORM=xcb "$tool" "$points" "docs/large-text-${points}pt.png"
  echo "large-text: docs/large-text-${points}pt.png"
done
