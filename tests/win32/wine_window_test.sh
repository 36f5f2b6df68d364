#!/usr/bin/env bash
# The real morvane.exe under Wine on a private Xvfb of 1024 x 768, less a
# 40-pixel panel at the top, with a Chinese locale: its place on the work
# area, every control's place and class, the focus order, Enter, Space and
# F1, the focus kept across deactivation, the three chains through the X
# clipboard (which Wine bridges), a clipboard held open by another program
# and one without text (which a chain leaves as it is), undo and redo after
# 粘贴 and after a conversion (more than one level), texts that must come
# through whole (ten megabytes through a chain among them), Esc, the places
# scaled at 144 DPI (the window then taller than the work area, its title bar
# kept on it), places and fonts after a move to 192 DPI (in the test build of
# the program, which simulates the move), the fonts (the message font's face,
# CJK glyphs drawn under zh_CN and under en_US with a font link, the 自动
# label's text whole and its lines broken between words at 96, 144 and 192
# DPI), a balloon tip at the result box and gone at the next click, text
# dragged from one box into the other, and the line it writes when it cannot
# open its window. The program tells what cannot be seen from outside (Wine's
# child windows are no X windows) through its test hook, MORVANE_WIN32_REPORT;
# the places expected come from morvane-places.
# usage: wine_window_test.sh WINE-RUN MORVANE.EXE MORVANE-CONVERT.EXE MORVANE-PLACES.EXE
#                            CLIPBOARD-HOLDER.EXE MORVANE-DPI-CHANGE.EXE
set -uo pipefail
wine_run=$1 program=$2 converter=$3 places=$4 holder=$5 dpi_change_program=$6
export LANG=zh_CN.UTF-8
source "$(dirname "$0")/wine_session.sh"
# The work area as a desktop's panel leaves it; Wine reads it from the root.
work_area=(0 40 1024 728)
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$(IFS=,; echo "${work_area[*]}")"
placed() {  # placed WIDTH HEIGHT: centred on the work area, the title bar on it
  local top=$(( (work_area[3] - $2) / 2 ))
  echo "$(( work_area[0] + (work_area[2] - $1) / 2 )) $(( work_area[1] + (top > 0 ? top : 0) ))"
}

eval "$(timeout 60 "$wine_run" "$places" | tr -d '\r')"

# The controls in creation order: variable of morvane-places, class, and
# whether Tab reaches it.
controls=(
  "source_box MorvaneTextBox tab" "unicode_button Button tab" "source_label Static -"
  "result_box MorvaneTextBox tab" "copy_button Button tab" "paste_button Button tab"
  "ascii_button Button tab" "utf8_button Button tab" "reconvert_button Button tab"
  "encode_url_button Button tab" "decode_url_button Button tab" "chain_label Static -"
  "utf8_chain_button Button tab" "ascii_chain_button Button tab" "unicode_chain_button Button tab"
)
# The chains: the button and what "中" on the clipboard becomes.
chains=("unicode_chain_button &#20013;" "ascii_chain_button \\u4e2d" "utf8_chain_button &#x4e2d;")

start_window() {  # start_window REPORT [PROGRAM]: morvane.exe started, once its window is shown
  local start=$(date +%s%N)
  MORVANE_WIN32_REPORT=$1 "$wine_run" "${2:-$program}" >/dev/null 2>&1 &
  morvane=$!
  for _ in $(seq 1200); do grep -q '^ready' "$1" 2>/dev/null && break; sleep 0.05; done
  echo "window shown after $(( ($(date +%s%N) - start) / 1000000 )) ms"
}
close_window() {  # Esc, then the exit status
  xdotool key Escape 2>/dev/null
  reap "$morvane" 10
}
report=$work/report.txt
start_window "$report"

read -r width height <<<"$window_size"
check window.place "window $(placed "$width" "$height") $width $height" \
      "$(grep '^window ' "$report")"
check window.frame "style maximize=0 sizing=0" "$(grep '^style ' "$report")"
read -r _ client_x client_y < <(grep '^client ' "$report")
focus_order=()
for row in "${controls[@]}"; do
  read -r variable class tab <<<"$row"
  name_variable=${variable}_name
  check "control.$variable" "control ${!name_variable} $class ${!variable} tabstop=$([ "$tab" = tab ] && echo 1 || echo 0)" \
        "$(grep "^control ${!name_variable} " "$report" | sed 's/ edge=.*//')"
  [ "$tab" = tab ] && focus_order+=("${!name_variable}")
done

click() {  # click VARIABLE: the middle of a described control
  read -r left top w h <<<"${!1}"
  xdotool mousemove $((client_x + left + w / 2)) $((client_y + top + h / 2)) click 1 2>/dev/null
  sleep 0.3
}
last_focus() { grep '^focus ' "${1:-$report}" | tail -1 | cut -d' ' -f2; }
clicks() { grep -c '^click ' "$report"; }

# Focus order: Tab round from the source box, then Shift+Tab back once.
step focus order
click source_box
check focus.first "${focus_order[0]}" "$(last_focus)"
for ((i = 1; i <= ${#focus_order[@]}; i++)); do
  xdotool key Tab 2>/dev/null; sleep 0.15
  check "focus.tab$i" "${focus_order[i % ${#focus_order[@]}]}" "$(last_focus)"
done
xdotool key shift+Tab 2>/dev/null; sleep 0.15
check focus.shift_tab "${focus_order[-1]}" "$(last_focus)"

# On a focused button Enter and Space press it, F1 does nothing; none moves
# the focus. Key and clicks it makes.
focused=$(last_focus)
for row in "Return 1" "space 1" "F1 0"; do
  read -r key pressed <<<"$row"
  before=$(clicks)
  xdotool key "$key" 2>/dev/null; sleep 0.3
  check "keys.$key" "$((before + pressed)) click $focused $focused" \
        "$(clicks) $(grep '^click ' "$report" | tail -1) $(last_focus)"
done

put_clipboard() { xclip -selection clipboard -i -loops 0 <"$1" & sleep 0.3; }
clipboard() { timeout 10 xclip -selection clipboard -o 2>/dev/null; }
# The clipboard once it no longer holds FILE (a command still running has
# queued the clicks after it), at most 60 s later.
# While Wine takes the X selection over, a read may find it empty for a
# while: the clipboard is read until two reads agree and, for at most 3 s,
# until it is not empty (an empty result is waited for that long).
clipboard_after() {
  for _ in $(seq 600); do cmp -s <(clipboard) "$1" || break; sleep 0.1; done
  local empty last now
  empty=$(md5sum </dev/null)
  last=$(clipboard | md5sum)
  for _ in $(seq 30); do
    sleep 0.1
    now=$(clipboard | md5sum)
    [ "$now" == "$last" ] && [ "$now" != "$empty" ] && break
    last=$now
  done
  clipboard
}

# Enter starts a new line in the result box (Wine's clipboard bridge may
# drop the CR) and nothing in the source box; no button is clicked.
step Enter in the boxes
printf 'old' >"$work/old"
put_clipboard "$work/old"
before=$(clicks)
click result_box
xdotool key ctrl+a a Return b 2>/dev/null; sleep 0.2
click copy_button
check keys.enter_result_box "$(printf 'a\nb')" "$(clipboard_after "$work/old" | tr -d '\r')"
click source_box
xdotool key ctrl+a x Return y 2>/dev/null; sleep 0.2
click unicode_button; click copy_button
check keys.enter_source_box '&#120;&#121;' "$(clipboard)"
check keys.enter_clicks "$((before + 3))" "$(clicks)"

# The focus leaves with the activation (a second window takes it) and comes
# back to the control that had it.
# The focus once it is NAME, at most 5 s later (the window notes it when it
# next handles a message).
focus_after() {
  for _ in $(seq 50); do [ "$(last_focus)" == "$1" ] && break; sleep 0.1; done
  last_focus
}
step a second window
click result_box
first=$morvane
start_window "$work/second.txt"
check focus.left "" "$(focus_after "")"
close_window
check focus.second_closed 0 $?
morvane=$first
check focus.restored "$result_box_name" "$(focus_after "$result_box_name")"

step chains
for row in "${chains[@]}"; do
  read -r button expected <<<"$row"
  printf '中' >"$work/in"
  put_clipboard "$work/in"
  click "$button"
  check "chain.$button" "$expected" "$(clipboard_after "$work/in")"
done

# A clipboard that another program keeps open: after a few tries the source
# box keeps its text and a chain stops before it converts and copies. A
# clipboard without text empties the box.
hold() {  # hold MILLISECONDS ARGS...: the holder, once it has the clipboard
  "$wine_run" "$holder" "$@" >"$work/held" 2>/dev/null &
  holder_pid=$!
  for _ in $(seq 100); do grep -q held "$work/held" 2>/dev/null && break; sleep 0.1; done
}
# The source box's text as 转ASCII escapes it, through 复制; the clipboard
# held FILE before.
escaped_source() {
  click ascii_button; click copy_button
  clipboard_after "$1"
}
step clipboard held open
click source_box
xdotool key ctrl+a k e e p 2>/dev/null
hold 4000 text held
click paste_button; click ascii_chain_button
reap "$holder_pid" 60
printf 'held' >"$work/held_text"
check clipboard_held.chain_stopped held "$(clipboard)"
check clipboard_held.source_kept '\u006b\u0065\u0065\u0070' "$(escaped_source "$work/held_text")"
clipboard >"$work/before"
hold 0 none; reap "$holder_pid" 60
click paste_button
check clipboard_without_text.source_emptied "" "$(escaped_source "$work/before")"
# A chain on a clipboard without text leaves what it holds: the private
# format is still offered.
hold 0 none; reap "$holder_pid" 60
click ascii_chain_button
check clipboard_without_text.chain_kept private \
      "$(timeout 60 "$wine_run" "$holder" 0 private 2>/dev/null | tr -d '\r')"

# Undo: 粘贴 and a conversion each replace a box's text as one step, which
# Ctrl+Z takes back and Ctrl+Y (or Ctrl+Shift+Z) does again.
step undo
click source_box
xdotool key ctrl+a t y p e d 2>/dev/null; sleep 0.2
printf 'pasted' >"$work/pasted"
put_clipboard "$work/pasted"
click paste_button; click source_box
xdotool key ctrl+z 2>/dev/null; sleep 0.3
check undo.paste '\u0074\u0079\u0070\u0065\u0064' "$(escaped_source "$work/pasted")"
clipboard >"$work/before"
click source_box
xdotool key ctrl+y 2>/dev/null; sleep 0.3
check redo.paste '\u0070\u0061\u0073\u0074\u0065\u0064' "$(escaped_source "$work/before")"
click result_box
xdotool key ctrl+a r 2>/dev/null; sleep 0.2
click unicode_button; click result_box
xdotool key ctrl+z 2>/dev/null; sleep 0.3
clipboard >"$work/before"
click copy_button
check undo.conversion r "$(clipboard_after "$work/before")"
click result_box
xdotool key ctrl+shift+z 2>/dev/null; sleep 0.3
click copy_button
check redo.conversion '&#112;&#97;&#115;&#116;&#101;&#100;' "$(clipboard_after "$work/before")"
# A long result is one step too.
for _ in $(seq 600); do printf 'x'; done >"$work/long"
put_clipboard "$work/long"
click paste_button; click unicode_button; click result_box
xdotool key ctrl+z 2>/dev/null; sleep 0.3
click copy_button
check undo.long_conversion '&#112;&#97;&#115;&#116;&#101;&#100;' "$(clipboard_after "$work/long")"
# More than one level: two pastes taken back give the typed text again.
click source_box
xdotool key ctrl+a t y p e d 2>/dev/null; sleep 0.2
click paste_button
printf 'second' >"$work/second"
put_clipboard "$work/second"
click paste_button; click source_box
xdotool key ctrl+z ctrl+z 2>/dev/null; sleep 0.3
check undo.two_levels '\u0074\u0079\u0070\u0065\u0064' "$(escaped_source "$work/second")"

# Whole texts through 粘贴, 转换为Unicode and 复制: the escapes on the
# clipboard are those morvane-convert gives for the same text. The long CJK
# text is MORVANE_WINE_CJK characters, 40 000 unless set.
cjk=${MORVANE_WINE_CJK:-40000}
printf '\xEF\xBB\xBFA' >"$work/bom"
printf 'x\xF0\x9F\x98\x80y' >"$work/emoji"
printf 'a\r\nb' >"$work/crlf"
for _ in $(seq "$cjk"); do printf '\xE4\xB8\xAD'; done >"$work/cjk$cjk"
# A long result goes into the box piece by piece: one with line breaks and
# emoji throughout must come through whole too.
for _ in $(seq 3000); do printf 'x\xF0\x9F\x98\x80\r\n\xE4\xB8\xAD'; done >"$work/mixed"
step whole texts
for text in bom emoji crlf mixed "cjk$cjk"; do
  put_clipboard "$work/$text"
  click paste_button; click unicode_button; click copy_button
  check "lossless.$text" "$(timeout 60 "$wine_run" "$converter" unicode "$work/$text" | md5sum)" "$(clipboard_after "$work/$text" | md5sum)"
done

# Ten megabytes of mixed CJK and ASCII text through the ASCII chain: the
# whole result on the clipboard, as morvane-convert escapes it (its time
# is the benchmark's, bench/wine_chain.sh).
step 10 MB chain
python3 - "$work/big" <<'PY'
import random, sys
random.seed(21)
out, size = [], 0
while size < 10 << 20:
    c = chr(0x4E00 + random.randrange(0x51A6)) if random.random() < 0.5 else chr(0x20 + random.randrange(0x5F))
    out.append(c)
    size += len(c.encode())
open(sys.argv[1], "w", encoding="utf-8").write("".join(out))
PY
put_clipboard "$work/big"
click ascii_chain_button
check chain.10MB "$(timeout 120 "$wine_run" "$converter" ASCII "$work/big" | md5sum)" \
      "$(clipboard_after "$work/big" | md5sum)"

# How long the slow commands took, for the record (not checked).
grep '^busy ' "$report"

# Esc closes the window, status 0.
click source_box
close_window
check esc.status 0 $?

# At 144 DPI every size is half as large again, the outer one included, and
# the window keeps it though the screen is narrower; taller than the work
# area, it keeps its title bar on it.
step 144 DPI
timeout 60 "$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
start_window "$work/dpi.txt"
timeout 60 "$wine_run" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1
scale() { echo $(( ($1 * 3 + 1) / 2 )); }  # MulDiv rounds halves up
check dpi.window "window $(placed "$(scale "$width")" "$(scale "$height")") $(scale "$width") $(scale "$height")" \
      "$(grep '^window ' "$work/dpi.txt")"
for variable in source_box result_box chain_label; do
  read -r left top w h <<<"${!variable}"
  name_variable=${variable}_name
  check "dpi.$variable" "${!name_variable} $(scale "$left") $(scale "$top") $(scale "$w") $(scale "$h")" \
        "$(grep "^control ${!name_variable} " "$work/dpi.txt" | cut -d' ' -f2,4-7)"
done
close_window
check dpi.esc.status 0 $?

# The 自动 label's lines as the control holds them, laid out with its font:
# broken after the punctuation, never inside a word ("复" / "制").
label_lines="自动：||粘贴，转换，|复制"
label_lines() { grep "^lines $chain_label_name " "$1" | tail -1 | cut -d' ' -f3-; }

# Moved to a monitor of 192 DPI (the message Windows sends then, given by
# the test hook): the window takes the size suggested, twice its own at the
# same corner, its controls their places at twice the described ones, and
# every control a font made anew at twice its height.
step moved to 192 DPI
export MORVANE_WIN32_DPI_CHANGE=192
start_window "$work/moved.txt" "$dpi_change_program"
unset MORVANE_WIN32_DPI_CHANGE
for _ in $(seq 100); do [ "$(grep -c '^ready' "$work/moved.txt")" -ge 2 ] && break; sleep 0.05; done
read -r _ left top _ _ < <(grep '^window ' "$work/moved.txt" | head -1)
check dpi_change.window "window $left $top $((width * 2)) $((height * 2))" \
      "$(grep '^window ' "$work/moved.txt" | tail -1)"
check dpi_change.dpi "dpi 192" "$(grep '^dpi ' "$work/moved.txt" | tail -1)"
for variable in source_box result_box chain_label; do
  read -r left top w h <<<"${!variable}"
  name_variable=${variable}_name
  check "dpi_change.$variable" "${!name_variable} $((left * 2)) $((top * 2)) $((w * 2)) $((h * 2))" \
        "$(grep "^control ${!name_variable} " "$work/moved.txt" | tail -1 | cut -d' ' -f2,4-7)"
done
fonts() { sed -n 's/^control \([^ ]*\) .* font=\([^ ]*\) .*/\1 \2/p' "$work/moved.txt"; }
check dpi_change.fonts "$(fonts | head -${#controls[@]} | awk '{ print $1, $2 * 2 }')" \
      "$(fonts | tail -${#controls[@]})"
check dpi_change.every_control_has_a_font 0 "$(grep -c ' font=0$' "$work/moved.txt")"
check dpi_change.label_lines "$label_lines" "$(label_lines "$work/moved.txt")"
close_window
check dpi_change.esc.status 0 $?

# Fonts: every control the message font's face, the boxes and 原始字符 at
# 16 pixels; a CJK character a full em wide in every control's font, the
# glyph of a linked font and not the missing glyph's box; the 自动 label's
# text whole within its height. Under zh_CN at 96 and 144 DPI, and under
# en_US with the message font's face linked to a CJK font, as Windows links
# it on every language edition (the face the message font's face stands for,
# linked to the CJK font installed).
step fonts
faces() { sed -n 's/^control .* face=\(.*\) (.*)$/\1/p' "$1" | sort -u; }
full_width() {  # the controls whose CJK character is narrower than 0.9 em
  sed -n 's/^control \([^ ]*\) .* font=-\?\([0-9]*\) cjk=\([0-9]*\) .*/\1 \2 \3/p' "$1" |
    awk '$3 * 10 < $2 * 9 { print $1 }'
}
label_fits() {  # the 自动 label's text height against its own
  grep "^control $chain_label_name " "$1" | tail -1 |
    sed 's/^control [^ ]* [^ ]* [^ ]* [^ ]* [^ ]* \([^ ]*\) .* text=\([^ ]*\) .*/\2 \1/' |
    awk '{ print ($1 <= $2 ? "fits" : "cut " $1 " > " $2) }'
}
message_face=$(grep "^control $unicode_button_name " "$report" | sed 's/.* face=\(.*\) (.*)$/\1/')
check fonts.one_face 1 "$(faces "$report" | wc -l)"
check fonts.face_named 1 "$([ -n "$message_face" ] && echo 1)"
for variable in source_box result_box source_label; do
  name_variable=${variable}_name
  check "fonts.$variable" "font=-16" "$(grep "^control ${!name_variable} " "$report" | grep -o 'font=[^ ]*')"
done
check fonts.zh_CN.full_width "" "$(full_width "$report")"
check fonts.zh_CN.label_fits fits "$(label_fits "$report")"
check fonts.zh_CN.144dpi.label_fits fits "$(label_fits "$work/dpi.txt")"
check fonts.zh_CN.label_lines "$label_lines" "$(label_lines "$report")"
check fonts.zh_CN.144dpi.label_lines "$label_lines" "$(label_lines "$work/dpi.txt")"
check fonts.zh_CN.144dpi.one_face "$message_face" "$(faces "$work/dpi.txt")"
LANG=en_US.UTF-8 start_window "$work/en_US_unlinked.txt"
close_window
drawn=$(grep "^control $unicode_button_name " "$work/en_US_unlinked.txt" | sed 's/.*(\(.*\))$/\1/')
timeout 60 "$wine_run" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
  /v "$drawn" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
LANG=en_US.UTF-8 start_window "$work/en_US.txt"
check fonts.en_US.face "$message_face" "$(faces "$work/en_US.txt")"
check fonts.en_US.full_width "" "$(full_width "$work/en_US.txt")"
check fonts.en_US.label_fits fits "$(label_fits "$work/en_US.txt")"
check fonts.en_US.label_lines "$label_lines" "$(label_lines "$work/en_US.txt")"
close_window
check fonts.en_US.esc.status 0 $?

# A failed URL解码 empties the result box and says why in a tip at it,
# which goes at the next click.
step tip
start_window "$work/tip.txt"
click source_box
xdotool key ctrl+a percent Z Z 2>/dev/null; sleep 0.2
click decode_url_button
for _ in $(seq 50); do grep -q '^tip ' "$work/tip.txt" && break; sleep 0.1; done
check tip.shown "tip $result_box_name visible=1 URL解码失败：第 1 个字符处的 % 后面不是两位十六进制数字" \
      "$(grep '^tip ' "$work/tip.txt" | head -1)"
click source_box
for _ in $(seq 50); do grep -q '^tip hidden' "$work/tip.txt" && break; sleep 0.1; done
check tip.hidden_at_click "tip hidden" "$(grep '^tip ' "$work/tip.txt" | tail -1)"
close_window
check tip.esc.status 0 $?

# morvane-convert.exe --clipboard: the clipboard's text converted in place,
# the result still there after the program ended; a failing conversion
# leaves the clipboard as it was.
step converter_clipboard
printf '\xE4\xB8\xAD\xF0\x9F\x98\x80' >"$work/cc_in"
put_clipboard "$work/cc_in"
"$wine_run" "$converter" --clipboard ASCII >/dev/null 2>"$work/cc_err"
check converter_clipboard.status 0 "$?"
check converter_clipboard.text '\u4e2d\ud83d\ude00' "$(clipboard_after "$work/cc_in")"
printf '%%ZZ' >"$work/cc_bad"
put_clipboard "$work/cc_bad"
"$wine_run" "$converter" --clipboard decodeURL >/dev/null 2>"$work/cc_err"
check converter_clipboard.failed_status 1 "$?"
check converter_clipboard.failed_kept '%ZZ' "$(clipboard)"

# Drag and drop with the pointer as X moves it, through OLE's own drag
# loop: the source box's selection pressed on, carried past the drag
# distance and dropped on the result box is copied there and stays in the
# source box.
step drag and drop
start_window "$work/drag.txt"
click result_box
xdotool key ctrl+a Delete 2>/dev/null
click source_box
xdotool key ctrl+a d r a g g e d ctrl+a 2>/dev/null; sleep 0.2
read -r left top w h <<<"$source_box"
from=($((client_x + left + 12)) $((client_y + top + h / 2)))
read -r left top w h <<<"$result_box"
to=($((client_x + left + w / 2)) $((client_y + top + h / 2)))
xdotool mousemove "${from[@]}" mousedown 1 2>/dev/null; sleep 0.2
for i in $(seq 10); do  # in steps, as a hand moves
  xdotool mousemove $((from[0] + (to[0] - from[0]) * i / 10)) \
                    $((from[1] + (to[1] - from[1]) * i / 10)) 2>/dev/null
  sleep 0.1
done
xdotool mouseup 1 2>/dev/null; sleep 0.5
printf 'before' >"$work/drag_before"
put_clipboard "$work/drag_before"
click copy_button
check drag.dropped dragged "$(clipboard_after "$work/drag_before")"
printf 'dragged' >"$work/dragged"
check drag.source_kept '\u0064\u0072\u0061\u0067\u0067\u0065\u0064' \
      "$(escaped_source "$work/dragged")"
close_window
check drag.esc.status 0 $?

# Without a display the window cannot be built: one line says why (the same
# in a message box, which cannot show here either), exit status 255. Last,
# since Wine's desktop process, if this started it, would have no display
# for the programs after it either.
step no display
failure=$(env -u DISPLAY timeout 60 "$wine_run" "$program" 2>&1 >/dev/null)
check start.no_display "255 1" "$? $(grep -c '^morvane: cannot open the window: ' <<<"$failure")"

finish
