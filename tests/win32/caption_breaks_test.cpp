// Captions broken into lines between words: where a line may end, lines
// filled at widths handed in (ten pixels a character), and a label laid out
// with a real font set on the control.
#include "caption_breaks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

using morvane::win32::caption_breaks;
using morvane::win32::lay_out_caption;
using morvane::win32::wrap_caption;

namespace {

struct BreaksCase {
  const char* name;
  std::wstring text;
  std::vector<std::size_t> breaks;

  friend void PrintTo(const BreaksCase& c, std::ostream* os) { *os << c.name; }
};

class CaptionBreaksTest : public testing::TestWithParam<BreaksCase> {};

TEST_P(CaptionBreaksTest, LinesMayEndBetweenWordsOnly) {
  EXPECT_EQ(caption_breaks(GetParam().text), GetParam().breaks);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, CaptionBreaksTest,
    testing::Values(BreaksCase{"after_cjk_punctuation", L"粘贴，转换、复制。好", {3, 6, 9}},
                    BreaksCase{"after_colon", L"自动：粘贴", {3}},
                    BreaksCase{"ideographs_to_letters", L"转换为UTF-8", {3}},
                    BreaksCase{"letters_to_ideographs", L"Unicode转换", {7}},
                    BreaksCase{"arrows_keep_to_their_word", L"↑转回汉字↑", {}},
                    BreaksCase{"after_spaces", L"a b  c", {2, 5}},
                    BreaksCase{"not_between_closing_marks", L"好。」好", {3}},
                    BreaksCase{"before_opening_mark_not_after", L"中（文）字", {1, 4}},
                    BreaksCase{"not_before_a_space_after_a_mark", L"中， 文", {3}},
                    BreaksCase{"ideograph_pair_is_one_character", L"𠀀a", {2}},
                    BreaksCase{"emoji_is_a_symbol", L"a😀中", {}}, BreaksCase{"empty", L"", {}}),
    [](const auto& info) { return info.param.name; });

// Ten pixels for each character, a surrogate pair counting as one.
int ten_per_character(std::wstring_view line) {
  int width = 0;
  for (const wchar_t unit : line) width += (unit & 0xFC00) == 0xDC00 ? 0 : 10;
  return width;
}

struct WrapCase {
  const char* name;
  std::wstring text;
  int width;
  std::vector<std::wstring> lines;

  friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }
};

class WrapCaptionTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapCaptionTest, FillsLinesAtTheBreaks) {
  EXPECT_EQ(wrap_caption(GetParam().text, GetParam().width, ten_per_character), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, WrapCaptionTest,
    testing::Values(
        WrapCase{"word_kept_whole", L"粘贴，转换，复制", 75, {L"粘贴，转换，", L"复制"}},
        WrapCase{"as_many_words_as_fit", L"粘贴，转换，复制", 50, {L"粘贴，", L"转换，复制"}},
        WrapCase{"one_word_a_line", L"粘贴，转换，复制", 30, {L"粘贴，", L"转换，", L"复制"}},
        WrapCase{"all_on_one_line", L"粘贴，转换，复制", 80, {L"粘贴，转换，复制"}},
        WrapCase{"line_ends_and_empty_line_kept",
                 L"自动：\r\n\r\n粘贴，转换，复制",
                 60,
                 {L"自动：", L"", L"粘贴，转换，", L"复制"}},
        WrapCase{"lone_lf_and_cr_end_lines", L"a\nb\rc\r\n", 60, {L"a", L"b", L"c", L""}},
        WrapCase{"script_change", L"转换为Unicode", 90, {L"转换为", L"Unicode"}},
        WrapCase{
            "run_wider_than_the_line_broken", L"转换为Unicode", 40, {L"转换为", L"Unic", L"ode"}},
        WrapCase{"first_run_wider_than_the_line", L"转换为ab", 20, {L"转换", L"为", L"ab"}},
        WrapCase{"spaces_at_the_break_dropped", L"ab   cd", 40, {L"ab", L"cd"}},
        WrapCase{"spaces_that_fit_kept_inside", L"ab cd ef", 50, {L"ab cd", L"ef"}},
        WrapCase{"surrogate_pair_never_split", L"😀😀😀", 25, {L"😀😀", L"😀"}},
        WrapCase{"no_width_no_wrapping", L"粘贴，转换，复制", 0, {L"粘贴，转换，复制"}},
        WrapCase{"empty", L"", 50, {L""}}),
    [](const auto& info) { return info.param.name; });

// The label's text as the window lays it out: measured with the control's
// own font (much larger than the DC's default), at a width where "复" would
// still fit after "转换，".
TEST(LayOutCaption, MeasuresWithTheControlsFont) {
  HWND label = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | SS_CENTER, 0, 0, 10, 10, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(label, nullptr);
  LOGFONTW look{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof look, &look);
  look.lfHeight = -40;
  HFONT font = CreateFontIndirectW(&look);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  HDC dc = GetDC(label);
  const HGDIOBJ before = SelectObject(dc, font);
  SIZE six{};
  SIZE seven{};
  GetTextExtentPoint32W(dc, L"粘贴，转换，", 6, &six);
  GetTextExtentPoint32W(dc, L"粘贴，转换，复", 7, &seven);
  SelectObject(dc, before);
  ReleaseDC(label, dc);
  ASSERT_LT(six.cx, seven.cx);

  const int width = static_cast<int>((six.cx + seven.cx) / 2);
  EXPECT_EQ(lay_out_caption(label, L"自动：\r\n粘贴，转换，复制", width),
            L"自动：\r\n粘贴，转换，\r\n复制");
  DestroyWindow(label);
  DeleteObject(font);
}

}  // namespace
