// Captions of multi-line labels broken into lines as the Linux window breaks
// them: between words, never inside one. A STATIC control's DT_WORDBREAK may
// break between any two ideographs ("复" / "制"), and Windows has no ICU we
// may rely on, so the lines are laid out here and handed to the control
// with explicit line ends. Without a dictionary a run of ideographs counts as
// one word; the captions put punctuation or a script change between words.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::win32 {

// The offsets (strictly inside the text, never inside a surrogate pair)
// where a line may end: after spaces, after CJK punctuation that closes
// ("，", "、", "：", "。"), and between a run of letters or digits and a run
// of ideographs. Never before closing punctuation or after opening
// punctuation; a symbol keeps to the word beside it ("↑转回汉字↑").
[[nodiscard]] std::vector<std::size_t> caption_breaks(std::wstring_view text);

// The width in pixels that a line takes.
using MeasureLine = std::function<int(std::wstring_view)>;

// The text in lines no wider than `width`, filled greedily at the breaks
// above; a run alone wider than the line is broken between characters.
// CR LF, LF or CR in the text end a line, and an empty line stays. Spaces
// at the end of a line are dropped. A width of zero or less wraps nothing.
[[nodiscard]] std::vector<std::wstring> wrap_caption(std::wstring_view text, int width,
                                                     const MeasureLine& measure);

// The same, measured with the font `window` uses, its lines joined by CR LF:
// the text to give the control.
[[nodiscard]] std::wstring lay_out_caption(HWND window, std::wstring_view text, int width);

}  // namespace morvane::win32
