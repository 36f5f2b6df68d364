#include "test_report.h"

#include <cwchar>
#include <string>
#include <string_view>

#include "main_window.h"
#include "text_codec.h"

namespace morvane::win32 {
namespace {

std::string utf8(const wchar_t* text) {
  return convert_utf16_to_utf8_with_replacement(reinterpret_cast<const char16_t*>(text)).text;
}

struct Walk {
  const MainWindow* window;
  std::FILE* file;
};

BOOL CALLBACK report_child(HWND child, LPARAM context) {
  const auto& walk = *reinterpret_cast<const Walk*>(context);
  wchar_t class_name[64] = {};
  GetClassNameW(child, class_name, 64);
  RECT place{};
  GetWindowRect(child, &place);
  MapWindowPoints(nullptr, walk.window->handle(), reinterpret_cast<POINT*>(&place), 2);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_STYLE));
  const auto extended = static_cast<DWORD>(GetWindowLongPtrW(child, GWL_EXSTYLE));
  LOGFONTW font{};
  const auto font_handle = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
  if (font_handle != nullptr) GetObjectW(font_handle, sizeof font, &font);
  // How the control's font draws: the width of a CJK character (a full em
  // when a linked font has it, less for the missing glyph's box), and the
  // height the control's own text takes wrapped at its width.
  SIZE cjk{};
  RECT wrapped{0, 0, place.right - place.left, 0};
  wchar_t drawn[LF_FACESIZE] = {};  // the face the font's face stands for
  if (HDC dc = GetDC(child)) {
    const HGDIOBJ before = SelectObject(dc, font_handle);
    GetTextFaceW(dc, LF_FACESIZE, drawn);
    GetTextExtentPoint32W(dc, L"\u4e2d", 1, &cjk);
    const int length = GetWindowTextLengthW(child);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(child, text.data(), length + 1);
    DrawTextW(dc, text.c_str(), length, &wrapped, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, before);
    ReleaseDC(child, dc);
  }
  const std::string_view name = walk.window->name_of(child);
  std::fprintf(walk.file,
               "control %.*s %s %ld %ld %ld %ld tabstop=%d edge=%d font=%ld cjk=%ld text=%ld "
               "face=%s (%s)\n",
               static_cast<int>(name.size()), name.data(), utf8(class_name).c_str(), place.left,
               place.top, place.right - place.left, place.bottom - place.top,
               (style & WS_TABSTOP) != 0, (extended & WS_EX_CLIENTEDGE) != 0, font.lfHeight, cjk.cx,
               wrapped.bottom - wrapped.top, utf8(font.lfFaceName).c_str(), utf8(drawn).c_str());
  // A label's lines as the control holds them, between bars.
  if (std::wstring_view(class_name) == L"Static") {
    const int length = GetWindowTextLengthW(child);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), length + 1)));
    for (std::size_t end = text.find(L"\r\n"); end != std::wstring::npos;
         end = text.find(L"\r\n", end)) {
      text.replace(end, 2, L"|");
    }
    std::fprintf(walk.file, "lines %.*s %s\n", static_cast<int>(name.size()), name.data(),
                 utf8(text.c_str()).c_str());
  }
  return TRUE;
}

}  // namespace

std::unique_ptr<TestReport> TestReport::from_environment() {
  const wchar_t* path = _wgetenv(L"MORVANE_WIN32_REPORT");
  if (path == nullptr || *path == L'\0') return nullptr;
  std::FILE* file = _wfopen(path, L"wb");
  if (file == nullptr) return nullptr;
  return std::unique_ptr<TestReport>(new TestReport(file));
}

TestReport::~TestReport() {
  std::fclose(file_);
}

void TestReport::describe(const MainWindow& window) {
  RECT outer{};
  GetWindowRect(window.handle(), &outer);
  POINT origin{0, 0};
  ClientToScreen(window.handle(), &origin);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window.handle(), GWL_STYLE));
  std::fprintf(file_,
               "window %ld %ld %ld %ld\nclient %ld %ld\nstyle maximize=%d sizing=%d\ndpi %u\n",
               outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, origin.x,
               origin.y, (style & WS_MAXIMIZEBOX) != 0, (style & WS_THICKFRAME) != 0, window.dpi());
  Walk walk{&window, file_};
  EnumChildWindows(window.handle(), report_child, reinterpret_cast<LPARAM>(&walk));
  std::fputs("ready\n", file_);
  std::fflush(file_);
}

void TestReport::note_focus(const MainWindow& window) {
  HWND focus = GetFocus();
  if (focus == last_focus_) return;
  last_focus_ = focus;
  const std::string_view name = window.name_of(focus);
  std::fprintf(file_, "focus %.*s\n", static_cast<int>(name.size()), name.data());
  std::fflush(file_);
}

void TestReport::note_click(std::string_view name) {
  std::fprintf(file_, "click %.*s\n", static_cast<int>(name.size()), name.data());
  std::fflush(file_);
}

void TestReport::note_tip(std::string_view box, std::u16string_view text, bool visible) {
  if (box.empty()) {
    std::fputs("tip hidden\n", file_);
  } else {
    std::fprintf(file_, "tip %.*s visible=%d %s\n", static_cast<int>(box.size()), box.data(),
                 visible ? 1 : 0, convert_utf16_to_utf8_with_replacement(text).text.c_str());
  }
  std::fflush(file_);
}

void TestReport::note_busy(const MainWindow& window, const MSG& message,
                           unsigned long long milliseconds) {
  // MORVANE_WIN32_BUSY_MS lowers (or raises) the 50 ms, to time keys too.
  static const unsigned long long threshold = [] {
    const wchar_t* set = _wgetenv(L"MORVANE_WIN32_BUSY_MS");
    return set != nullptr && *set != L'\0' ? std::wcstoull(set, nullptr, 10) : 50ULL;
  }();
  if (milliseconds < threshold) return;
  const std::string_view name = window.name_of(message.hwnd);
  std::fprintf(file_, "busy %.*s message=0x%04x %llu ms\n", static_cast<int>(name.size()),
               name.data(), message.message, milliseconds);
  std::fflush(file_);
}

}  // namespace morvane::win32
