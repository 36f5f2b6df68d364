#!/usr/bin/env bash
# Takes a picture of the window under a private Xvfb (1024x768) with sample
# text converted by the "Unicode" chain, cropped to the window.
# usage: scripts/screenshot.sh [BINARY [OUTPUT]]
#   defaults: build/release/bin/morvane, docs/screenshot.png
# The program takes the environment as it is: the dark picture is
#   QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark scripts/screenshot.sh BINARY docs/screenshot-dark.png
# (with qt6-gtk-platformtheme installed).
# Needs xvfb, xdotool, xclip, fonts-wqy-microhei and ImageMagick's import
# (scripts/install-deps.sh test).
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/release/bin/morvane}
output=${2:-docs/screenshot.png}
for tool in Xvfb xdotool xclip import; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
[ -x "$binary" ] || { echo "screenshot: no program at $binary; build it first" >&2; exit 1; }
# The caption and the control places, from the description (built beside the program).
eval "$("$(dirname "$binary")/morvane-places")"

display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=:$n; break; fi
done
[ -n "$display" ] || { echo "screenshot: no free display number" >&2; exit 1; }

pids=()
# The program first, then its X server.
cleanup() { for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done; }
trap cleanup EXIT

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

"$binary" &
pids+=($!)
window=
for _ in $(seq 100); do
  window=$(xdotool search --onlyvisible --name "^$caption\$" 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshot: the window did not appear" >&2; exit 1; }

# The "Unicode" chain button: paste, convert, copy.
printf '中文 Morvane' | xclip -selection clipboard -i 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$window")"
read -r left top width height <<<"$unicode_chain_button"
xdotool mousemove $((X + left + width / 2)) $((Y + top + height / 2)) click 1 mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 20))
sleep 0.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$output"
echo "screenshot: $output"
