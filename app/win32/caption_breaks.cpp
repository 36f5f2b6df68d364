#include "caption_breaks.h"

#include <algorithm>

#include "unicode.h"

namespace morvane::win32 {
namespace {

// What a character is to line breaking, for the captions' scripts.
enum class Kind {
  kSpace,
  kClose,      // CJK punctuation a line may end after, never start with
  kOpen,       // CJK punctuation a line may start with, never end with
  kIdeograph,  // Han, kana, Hangul
  kLetter,     // letters and digits of the alphabets
  kSymbol,     // keeps to its neighbours
};

bool in(char32_t c, char32_t first, char32_t last) {
  return c >= first && c <= last;
}

Kind kind_of(char32_t c) {
  switch (c) {
    case U' ':
    case U'\t':
    case U'\u3000':
      return Kind::kSpace;
    case U'\u3001':  // 、
    case U'\u3002':  // 。
    case U'\u3009':  // 〉
    case U'\u300B':  // 》
    case U'\u300D':  // 」
    case U'\u300F':  // 』
    case U'\u3011':  // 】
    case U'\u3015':  // 〕
    case U'\u201D':  // ”
    case U'\u2019':  // ’
    case U'\uFF01':  // ！
    case U'\uFF09':  // ）
    case U'\uFF0C':  // ，
    case U'\uFF0E':  // ．
    case U'\uFF1A':  // ：
    case U'\uFF1B':  // ；
    case U'\uFF1F':  // ？
    case U'\uFF3D':  // ］
    case U'\uFF5D':  // ｝
      return Kind::kClose;
    case U'\u3008':  // 〈
    case U'\u300A':  // 《
    case U'\u300C':  // 「
    case U'\u300E':  // 『
    case U'\u3010':  // 【
    case U'\u3014':  // 〔
    case U'\u201C':  // “
    case U'\u2018':  // ‘
    case U'\uFF08':  // （
    case U'\uFF3B':  // ［
    case U'\uFF5B':  // ｛
      return Kind::kOpen;
    default:
      break;
  }
  if (in(c, 0x2E80, 0x2FDF) || in(c, 0x3005, 0x3007) || in(c, 0x3040, 0x30FA) ||
      in(c, 0x30FC, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) ||
      in(c, 0xAC00, 0xD7AF) || in(c, 0xF900, 0xFAFF) || in(c, 0x20000, 0x3FFFF)) {
    return Kind::kIdeograph;
  }
  if (in(c, U'0', U'9') || in(c, U'A', U'Z') || in(c, U'a', U'z') ||
      (in(c, 0xC0, 0x24F) && c != 0xD7 && c != 0xF7) || in(c, 0x370, 0x52F)) {
    return Kind::kLetter;
  }
  return Kind::kSymbol;
}

// Whether a line may end between characters of these kinds.
bool may_break(Kind before, Kind after) {
  if (after == Kind::kSpace || after == Kind::kClose || before == Kind::kOpen) return false;
  if (before == Kind::kSpace || before == Kind::kClose || after == Kind::kOpen) return true;
  return (before == Kind::kIdeograph && after == Kind::kLetter) ||
         (before == Kind::kLetter && after == Kind::kIdeograph);
}

// The length of the code point at `at`: a surrogate pair is one.
std::size_t unit_count(std::wstring_view text, std::size_t at) {
  return unicode::is_high_surrogate(text[at]) && at + 1 < text.size() &&
                 unicode::is_low_surrogate(text[at + 1])
             ? 2
             : 1;
}

char32_t code_point_at(std::wstring_view text, std::size_t at) {
  return unit_count(text, at) == 2 ? unicode::join_surrogates(text[at], text[at + 1])
                                   : static_cast<char32_t>(text[at]);
}

std::wstring_view without_end_spaces(std::wstring_view line) {
  while (!line.empty() && kind_of(line.back()) == Kind::kSpace) line.remove_suffix(1);
  return line;
}

// Lines of one paragraph (no line ends in it) appended to `lines`.
void wrap_paragraph(std::wstring_view text, int width, const MeasureLine& measure,
                    std::vector<std::wstring>& lines) {
  const auto fits = [&](std::size_t from, std::size_t to) {
    return measure(without_end_spaces(text.substr(from, to - from))) <= width;
  };
  const auto emit = [&](std::size_t from, std::size_t to) {
    lines.emplace_back(without_end_spaces(text.substr(from, to - from)));
  };
  std::vector<std::size_t> ends = caption_breaks(text);
  ends.push_back(text.size());
  std::size_t start = 0;
  std::size_t fitted = start;  // the furthest break at which the line still fits
  for (const std::size_t end : ends) {
    if (fits(start, end)) {
      fitted = end;
      continue;
    }
    if (fitted != start) {  // the line ends at the last break that fitted
      emit(start, fitted);
      start = fitted;
      if (fits(start, end)) {
        fitted = end;
        continue;
      }
    }
    // One run alone is wider than the line: it breaks between characters,
    // at least one on each line.
    while (!fits(start, end)) {
      std::size_t cut = start + unit_count(text, start);
      for (std::size_t next = cut; next < end && fits(start, next);) {
        cut = next;
        next += unit_count(text, next);
      }
      emit(start, cut);
      start = cut;
    }
    fitted = end;
  }
  emit(start, text.size());
}

}  // namespace

std::vector<std::size_t> caption_breaks(std::wstring_view text) {
  std::vector<std::size_t> breaks;
  if (text.empty()) return breaks;
  Kind before = kind_of(code_point_at(text, 0));
  for (std::size_t at = unit_count(text, 0); at < text.size(); at += unit_count(text, at)) {
    const Kind after = kind_of(code_point_at(text, at));
    if (may_break(before, after)) breaks.push_back(at);
    before = after;
  }
  return breaks;
}

std::vector<std::wstring> wrap_caption(std::wstring_view text, int width,
                                       const MeasureLine& measure) {
  std::vector<std::wstring> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(text.find_first_of(L"\r\n", start), text.size());
    const std::wstring_view paragraph = text.substr(start, end - start);
    if (width > 0) {
      wrap_paragraph(paragraph, width, measure, lines);
    } else {
      lines.emplace_back(paragraph);
    }
    if (end == text.size()) break;
    start = end + (text.substr(end, 2) == L"\r\n" ? 2 : 1);
  }
  return lines;
}

std::wstring lay_out_caption(HWND window, std::wstring_view text, int width) {
  HDC dc = GetDC(window);
  if (dc == nullptr) return std::wstring(text);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
  const HGDIOBJ before = font != nullptr ? SelectObject(dc, font) : nullptr;
  const std::vector<std::wstring> lines = wrap_caption(text, width, [dc](std::wstring_view line) {
    SIZE size{};
    GetTextExtentPoint32W(dc, line.data(), static_cast<int>(line.size()), &size);
    return static_cast<int>(size.cx);
  });
  if (font != nullptr) SelectObject(dc, before);
  ReleaseDC(window, dc);
  std::wstring joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) joined += L"\r\n";
    joined += lines[i];
  }
  return joined;
}

}  // namespace morvane::win32
