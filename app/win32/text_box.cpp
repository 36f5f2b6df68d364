#include "text_box.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "text_box_drag.h"
#include "unicode.h"
#include "win32_clipboard.h"

namespace morvane::win32 {
namespace {

// Space between the frame and the text at 96 DPI, as EDIT leaves it.
constexpr int kMargin = 3;
// How often a selection held past an edge scrolls on.
constexpr UINT kAutoscrollInterval = 50;
constexpr UINT_PTR kAutoscrollTimer = 1;
// Units of room a new text gets for typing.
constexpr std::size_t kTypingRoom = std::size_t{1} << 14;
// Drawn for U+0000 where the font has it.
constexpr char16_t kNullSymbol = 0x2400;

bool key_held(int key) {
  return (GetKeyState(key) & 0x8000) != 0;
}

// A combining mark, as the system's character tables tell.
bool is_mark(char32_t c) {
  if (c >= 0x10000) return false;
  const auto unit = static_cast<wchar_t>(c);
  WORD type = 0;
  return GetStringTypeW(CT_CTYPE3, &unit, 1, &type) != 0 &&
         (type & (C3_NONSPACING | C3_VOWELMARK)) != 0;
}

// Words for Ctrl+arrows and double-clicks: runs of letters and digits,
// each ideograph or other sign a word of its own, runs of spaces between.
enum class WordClass { kSpace, kLetter, kSingle, kBreak };

WordClass word_class(char16_t c) {
  if (is_line_break(c)) return WordClass::kBreak;
  if (unicode::is_surrogate(c)) return WordClass::kLetter;
  if ((c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF)) {
    return WordClass::kSingle;
  }
  const auto unit = static_cast<wchar_t>(c);
  WORD type = 0;
  GetStringTypeW(CT_CTYPE1, &unit, 1, &type);
  if ((type & (C1_SPACE | C1_BLANK)) != 0) return WordClass::kSpace;
  if ((type & (C1_ALPHA | C1_DIGIT)) != 0 || c == u'_' || is_mark(c)) return WordClass::kLetter;
  return WordClass::kSingle;
}

// The edit menu's entries as the system names them (user32's own menu),
// else in Chinese like the window's captions.
struct MenuEntry {
  UINT id;
  const wchar_t* fallback;
};
constexpr UINT kRedo = 1;  // no message of its own
constexpr MenuEntry kUndoEntry{WM_UNDO, L"撤销(&U)"};
constexpr MenuEntry kRedoEntry{kRedo, L"重做(&R)"};
constexpr MenuEntry kCutEntry{WM_CUT, L"剪切(&T)"};
constexpr MenuEntry kCopyEntry{WM_COPY, L"复制(&C)"};
constexpr MenuEntry kPasteEntry{WM_PASTE, L"粘贴(&P)"};
constexpr MenuEntry kDeleteEntry{WM_CLEAR, L"删除(&D)"};
constexpr MenuEntry kSelectAllEntry{EM_SETSEL, L"全选(&A)"};

std::wstring menu_text(const MenuEntry& entry) {
  static const HMENU system_menu = [] {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    HMENU menu = LoadMenuW(user32, MAKEINTRESOURCEW(1));
    if (menu == nullptr) menu = LoadMenuW(user32, L"EDITMENU");
    return menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
  }();
  wchar_t text[128] = {};
  if (system_menu != nullptr &&
      GetMenuStringW(system_menu, entry.id, text, std::size(text), MF_BYCOMMAND) > 0) {
    return text;
  }
  return entry.fallback;
}

}  // namespace

// ---------------------------------------------------------------------------

bool TextBox::register_class(HINSTANCE instance) {
  WNDCLASSEXW box_class{};
  box_class.cbSize = sizeof box_class;
  box_class.style = CS_DBLCLKS;
  box_class.lpfnWndProc = &TextBox::procedure;
  box_class.hInstance = instance;
  box_class.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  box_class.lpszClassName = kClassName;
  return RegisterClassExW(&box_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

TextBox* TextBox::from(HWND window) {
  wchar_t name[32] = {};
  if (window == nullptr || GetClassNameW(window, name, std::size(name)) == 0 ||
      std::wstring_view(name) != kClassName) {
    return nullptr;
  }
  return reinterpret_cast<TextBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

TextBox::TextBox(HWND window, bool wraps)
    : window_(window),
      wraps_(wraps),
      widths_(
          [this](char32_t c) {
            char16_t units[2] = {static_cast<char16_t>(c), 0};
            int count = 1;
            if (c >= 0x10000) {
              units[0] = unicode::high_surrogate_of(c);
              units[1] = unicode::low_surrogate_of(c);
              count = 2;
            } else if (c == 0) {
              units[0] = null_shown_;
            } else if (is_line_break(units[0])) {
              units[0] = u' ';  // the one-line box shows its breaks as spaces
            }
            SIZE size{};
            GetTextExtentPoint32W(measure_dc_, reinterpret_cast<const wchar_t*>(units), count,
                                  &size);
            return static_cast<double>(size.cx);
          },
          is_mark) {
  measure_dc_ = CreateCompatibleDC(nullptr);
  set_font(nullptr);
}

TextBox::~TextBox() {
  if (alive_ != nullptr) *alive_ = false;
  if (drop_target_ != nullptr) {
    drop_target_->detach();
    drop_target_->Release();
  }
  if (buffer_dc_ != nullptr) {
    SelectObject(buffer_dc_, buffer_old_);
    DeleteObject(buffer_);
    DeleteDC(buffer_dc_);
  }
  DeleteDC(measure_dc_);
}

LRESULT CALLBACK TextBox::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
    TextBox* box = nullptr;
    try {
      box = new TextBox(window, (create->style & ES_MULTILINE) != 0);
    } catch (...) {
      return FALSE;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(box));
  }
  auto* box = reinterpret_cast<TextBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (box == nullptr) return DefWindowProcW(window, message, w, l);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    delete box;
    return DefWindowProcW(window, message, w, l);
  }
  // No C++ exception crosses into the system: an edit that ran out of
  // memory leaves the box as it was.
  try {
    return box->handle(message, w, l);
  } catch (...) {
    return 0;
  }
}

// --- text and history ------------------------------------------------------

void TextBox::set_text(std::u16string_view text, bool undoable) {
  // Room to type at the end of a big text without moving it all at once.
  std::u16string fresh;
  fresh.reserve(text.size() + kTypingRoom);
  fresh.assign(text);
  if (undoable) {
    history_.record({0, std::move(text_), fresh, caret_, anchor_, false});
  } else {
    history_.clear();
  }
  text_ = std::move(fresh);
  caret_ = anchor_ = 0;
  scroll_start_ = 0;
  first_line_ = 0;
  goal_x_ = -1;
  if (wraps_) wrap_all();
  after_change();
  after_caret_change();
}

void TextBox::replace_range(std::ptrdiff_t start, std::ptrdiff_t end, std::u16string_view text) {
  const std::ptrdiff_t size = std::ssize(text_);
  start = std::clamp<std::ptrdiff_t>(start, 0, size);
  end = std::clamp<std::ptrdiff_t>(end, start, size);
  edit(start, end, text, EditKind::kOther);
}

void TextBox::edit(std::ptrdiff_t start, std::ptrdiff_t end, std::u16string_view inserted,
                   EditKind kind) {
  if (start == end && inserted.empty()) return;
  std::u16string removed =
      text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
  history_.record({start, std::move(removed), std::u16string(inserted), caret_, anchor_,
                   kind == EditKind::kTyping});
  apply(start, end - start, inserted);
  caret_ = anchor_ = start + std::ssize(inserted);
  goal_x_ = -1;
  after_change();
  after_caret_change();
}

void TextBox::apply(std::ptrdiff_t start, std::ptrdiff_t removed_length,
                    std::u16string_view inserted) {
  if (start == 0 && removed_length == std::ssize(text_)) {
    text_.assign(inserted);
  } else {
    text_.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(removed_length),
                  inserted);
  }
  if (wraps_) {
    wrapper_.rewrap(text_, wrap_width(), start, removed_length, std::ssize(inserted));
    update_scroll_bar();
  } else if (scroll_start_ > start) {
    scroll_start_ = start;
  }
}

void TextBox::insert_typed(std::u16string_view typed) {
  edit(std::min(caret_, anchor_), std::max(caret_, anchor_), typed, EditKind::kTyping);
}

void TextBox::erase(std::ptrdiff_t start, std::ptrdiff_t end) {
  if (start < end) edit(start, end, {}, EditKind::kOther);
}

void TextBox::erase_selection_or(std::ptrdiff_t start, std::ptrdiff_t end) {
  if (caret_ != anchor_) {
    erase(std::min(caret_, anchor_), std::max(caret_, anchor_));
  } else {
    erase(start, end);
  }
}

void TextBox::undo() {
  const auto* last = history_.undo();
  if (last == nullptr) return;
  apply(last->position, std::ssize(last->inserted), last->removed);
  caret_ = std::min(last->caret_before, std::ssize(text_));
  anchor_ = std::min(last->anchor_before, std::ssize(text_));
  goal_x_ = -1;
  after_change();
  after_caret_change();
}

void TextBox::redo() {
  const auto* next = history_.redo();
  if (next == nullptr) return;
  apply(next->position, std::ssize(next->removed), next->inserted);
  caret_ = anchor_ = next->position + std::ssize(next->inserted);
  goal_x_ = -1;
  after_change();
  after_caret_change();
}

void TextBox::copy() const {
  if (caret_ == anchor_) return;
  const std::ptrdiff_t start = std::min(caret_, anchor_);
  static_cast<void>(write_clipboard_text(
      window_, std::u16string_view(text_).substr(
                   static_cast<std::size_t>(start),
                   static_cast<std::size_t>(std::max(caret_, anchor_) - start))));
}

void TextBox::cut() {
  if (caret_ == anchor_) return;
  copy();
  erase(std::min(caret_, anchor_), std::max(caret_, anchor_));
}

void TextBox::paste() {
  const ClipboardRead read = read_clipboard_text(window_);
  if (!read.text.empty()) {
    edit(std::min(caret_, anchor_), std::max(caret_, anchor_), read.text, EditKind::kOther);
  }
}

void TextBox::select_all() {
  set_selection(0, std::ssize(text_));
}

void TextBox::after_change() {
  InvalidateRect(window_, nullptr, FALSE);
  notify_parent(EN_CHANGE);
  if (observer_ != nullptr) observer_->text_changed();
}

void TextBox::notify_parent(WORD code) const {
  if (HWND parent = GetParent(window_)) {
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window_), code),
                 reinterpret_cast<LPARAM>(window_));
  }
}

// --- caret and selection -----------------------------------------------------

void TextBox::set_selection(std::ptrdiff_t anchor, std::ptrdiff_t caret) {
  anchor_ = unit_boundary(text_, anchor);
  caret_ = unit_boundary(text_, caret);
  goal_x_ = -1;
  after_caret_change();
}

void TextBox::move_caret(std::ptrdiff_t position, bool select) {
  caret_ = std::clamp<std::ptrdiff_t>(position, 0, std::ssize(text_));
  if (!select) anchor_ = caret_;
  after_caret_change();
}

void TextBox::after_caret_change() {
  ensure_caret_visible();
  update_scroll_bar();
  place_caret();
  InvalidateRect(window_, nullptr, FALSE);
  if (observer_ != nullptr) observer_->selection_changed();
}

std::ptrdiff_t TextBox::next_word(std::ptrdiff_t position) const {
  const std::ptrdiff_t size = std::ssize(text_);
  if (position >= size) return size;
  const std::ptrdiff_t limit = std::min(size, position + kWordWindow);
  const auto at = [&](std::ptrdiff_t i) { return text_[static_cast<std::size_t>(i)]; };
  const WordClass kind = word_class(at(position));
  if (kind == WordClass::kLetter) {
    while (position < limit && word_class(at(position)) == WordClass::kLetter) ++position;
  } else if (kind != WordClass::kSpace) {
    position = std::min(
        limit, static_cast<std::ptrdiff_t>(next_character(static_cast<std::size_t>(position))));
  }
  while (position < limit && word_class(at(position)) == WordClass::kSpace) ++position;
  return position;
}

std::ptrdiff_t TextBox::previous_word(std::ptrdiff_t position) const {
  if (position <= 0) return 0;
  const std::ptrdiff_t limit = std::max<std::ptrdiff_t>(0, position - kWordWindow);
  const auto at = [&](std::ptrdiff_t i) { return text_[static_cast<std::size_t>(i)]; };
  while (position > limit && word_class(at(position - 1)) == WordClass::kSpace) --position;
  if (position == limit) return position;
  if (word_class(at(position - 1)) == WordClass::kLetter) {
    while (position > limit && word_class(at(position - 1)) == WordClass::kLetter) --position;
    return position;
  }
  return std::max(
      limit, static_cast<std::ptrdiff_t>(previous_character(static_cast<std::size_t>(position))));
}

std::pair<std::size_t, std::size_t> TextBox::word_at(std::size_t at) const {
  const std::ptrdiff_t size = std::ssize(text_);
  auto position = std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(at), 0, size);
  if (position == size && position > 0) {
    position = static_cast<std::ptrdiff_t>(previous_character(static_cast<std::size_t>(size)));
  }
  if (size == 0) return {0, 0};
  const auto unit = [&](std::ptrdiff_t i) { return text_[static_cast<std::size_t>(i)]; };
  const WordClass kind = word_class(unit(position));
  if (kind == WordClass::kSingle || kind == WordClass::kBreak) {
    const auto start = previous_character(next_character(static_cast<std::size_t>(position)));
    return {start, next_character(start)};
  }
  const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, position - kWordWindow);
  const std::ptrdiff_t to = std::min(size, position + kWordWindow);
  std::ptrdiff_t start = position;
  while (start > from && word_class(unit(start - 1)) == kind) --start;
  std::ptrdiff_t end = position;
  while (end < to && word_class(unit(end)) == kind) ++end;
  return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
}

std::pair<std::ptrdiff_t, std::ptrdiff_t> TextBox::line_around(std::ptrdiff_t position) const {
  const std::ptrdiff_t size = std::ssize(text_);
  if (!wraps_) return {0, size};
  position = std::clamp<std::ptrdiff_t>(position, 0, size);
  const auto unit = [&](std::ptrdiff_t i) { return text_[static_cast<std::size_t>(i)]; };
  std::ptrdiff_t start = position;
  while (start > 0 && !is_line_break(unit(start - 1))) --start;
  std::ptrdiff_t end = position;
  while (end < size && !is_line_break(unit(end))) ++end;
  return {start, end < size
                     ? static_cast<std::ptrdiff_t>(next_character(static_cast<std::size_t>(end)))
                     : end};
}

std::ptrdiff_t TextBox::end_of_line() const {
  if (!wraps_) return std::ssize(text_);
  const std::ptrdiff_t line = line_index(caret_);
  const std::ptrdiff_t end = line_end(line);
  // A line that wraps ends before its last character, which the caret there
  // would otherwise show at the start of the next line.
  if (line + 1 < lines() && end == line_begin(line + 1)) {
    return static_cast<std::ptrdiff_t>(previous_character(static_cast<std::size_t>(end)));
  }
  return end;
}

void TextBox::move_by_lines(std::ptrdiff_t count, bool select, bool scroll) {
  if (goal_x_ < 0) goal_x_ = x_of(shown_line(line_index(caret_)), caret_);
  const int goal = goal_x_;
  const std::ptrdiff_t target_line = line_index(caret_) + count;
  std::ptrdiff_t target = 0;
  if (target_line >= lines()) {
    target = std::ssize(text_);
  } else if (target_line >= 0) {
    target = position_on(shown_line(target_line), goal);
  }
  if (scroll) scroll_lines_to(first_line_ + count);
  move_caret(target, select);
  goal_x_ = goal;
}

// --- TextAccess ---------------------------------------------------------------

std::pair<std::size_t, std::size_t> TextBox::selection() const {
  return {static_cast<std::size_t>(std::min(caret_, anchor_)),
          static_cast<std::size_t>(std::max(caret_, anchor_))};
}

void TextBox::select(std::size_t start, std::size_t end) {
  set_selection(static_cast<std::ptrdiff_t>(std::min(start, text_.size())),
                static_cast<std::ptrdiff_t>(std::min(end, text_.size())));
}

std::size_t TextBox::line_count() const {
  return static_cast<std::size_t>(lines());
}

std::size_t TextBox::line_of(std::size_t position) const {
  return static_cast<std::size_t>(line_index(static_cast<std::ptrdiff_t>(position)));
}

std::size_t TextBox::line_start(std::size_t line) const {
  return static_cast<std::size_t>(line_begin(static_cast<std::ptrdiff_t>(line)));
}

std::size_t TextBox::first_visible_line() const {
  return static_cast<std::size_t>(first_line_);
}

std::size_t TextBox::visible_line_count() const {
  return static_cast<std::size_t>(std::min<std::ptrdiff_t>(
      visible_lines(), std::max<std::ptrdiff_t>(1, lines() - first_line_)));
}

RECT TextBox::character_rect(std::size_t at) const {
  const auto position = static_cast<std::ptrdiff_t>(std::min(at, text_.size()));
  const std::ptrdiff_t line = line_index(position);
  if (line < first_line_ || line >= first_line_ + visible_lines()) return {};
  const ShownLine shown = shown_line(line);
  if (position < shown.start || position > shown.end) return {};
  RECT client{};
  GetClientRect(window_, &client);
  const int left = x_of(shown, position);
  if (left > client.right) return {};
  const int right = position < shown.end ? x_of(shown, static_cast<std::ptrdiff_t>(next_character(
                                                           static_cast<std::size_t>(position))))
                                         : left;
  return {left, shown.y, right, shown.y + line_height_};
}

std::size_t TextBox::character_at(POINT point) const {
  const ShownLine shown = shown_line(line_at(point.y));
  std::ptrdiff_t at = shown.start;
  double x = shown.x;
  while (at < shown.end) {
    const auto next = static_cast<std::ptrdiff_t>(next_character(static_cast<std::size_t>(at)));
    double right = x;
    for (std::ptrdiff_t unit = at; unit < next;) right += width_of(unit, &unit);
    if (point.x < right) break;
    x = right;
    at = next;
  }
  return static_cast<std::size_t>(
      at < shown.end || at == shown.start
          ? at
          : static_cast<std::ptrdiff_t>(previous_character(static_cast<std::size_t>(at))));
}

void TextBox::scroll_to(std::size_t position) {
  const std::ptrdiff_t saved_caret = caret_;
  caret_ = static_cast<std::ptrdiff_t>(std::min(position, text_.size()));
  ensure_caret_visible();
  caret_ = saved_caret;
  update_scroll_bar();
  place_caret();
  InvalidateRect(window_, nullptr, FALSE);
}

std::size_t TextBox::next_character(std::size_t position) const {
  return static_cast<std::size_t>(
      widths_.next_character(text_, static_cast<std::ptrdiff_t>(std::min(position, text_.size()))));
}

std::size_t TextBox::previous_character(std::size_t position) const {
  return static_cast<std::size_t>(widths_.previous_character(
      text_, static_cast<std::ptrdiff_t>(std::min(position, text_.size()))));
}

// --- layout ---------------------------------------------------------------------

void TextBox::set_font(HFONT font) {
  font_ = font;
  SelectObject(measure_dc_,
               font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICW metrics{};
  GetTextMetricsW(measure_dc_, &metrics);
  line_height_ = std::max<int>(1, metrics.tmHeight);
  ascent_ = metrics.tmAscent;
  WORD glyph = 0;
  const wchar_t symbol = kNullSymbol;
  null_shown_ =
      GetGlyphIndicesW(measure_dc_, &symbol, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
              glyph != 0xFFFF
          ? kNullSymbol
          : u'?';
  widths_.forget();
  if (wraps_) wrap_all();
  if (focused_) {
    CreateCaret(window_, nullptr, std::max(1, margin() / kMargin), line_height_);
    ShowCaret(window_);
  }
  after_caret_change();
}

int TextBox::margin() const {
  const UINT dpi = GetDpiForWindow(window_);
  return MulDiv(kMargin, dpi == 0 ? USER_DEFAULT_SCREEN_DPI : static_cast<int>(dpi),
                USER_DEFAULT_SCREEN_DPI);
}

int TextBox::visible_lines() const {
  if (!wraps_) return 1;
  RECT client{};
  GetClientRect(window_, &client);
  return std::max<int>(1, (client.bottom - margin()) / line_height_);
}

double TextBox::wrap_width() const {
  RECT client{};
  GetClientRect(window_, &client);
  return std::max<LONG>(1, client.right - 2 * margin() - 1);
}

void TextBox::wrap_all() {
  wrapper_.wrap_all(text_, wrap_width());
  update_scroll_bar();
}

void TextBox::update_scroll_bar() {
  if (!wraps_) return;
  const std::ptrdiff_t shown = visible_lines();
  first_line_ =
      std::clamp<std::ptrdiff_t>(first_line_, 0, std::max<std::ptrdiff_t>(0, lines() - shown));
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = static_cast<int>(std::max<std::ptrdiff_t>(0, lines() - 1));
  info.nPage = static_cast<UINT>(shown);
  info.nPos = static_cast<int>(first_line_);
  SetScrollInfo(window_, SB_VERT, &info, TRUE);
}

void TextBox::scroll_lines_to(std::ptrdiff_t first) {
  if (!wraps_) return;
  first_line_ = first;
  update_scroll_bar();
  place_caret();
  InvalidateRect(window_, nullptr, FALSE);
}

std::ptrdiff_t TextBox::lines() const {
  return wraps_ ? wrapper_.line_count() : 1;
}

std::ptrdiff_t TextBox::line_index(std::ptrdiff_t position) const {
  return wraps_ ? wrapper_.line_of(position) : 0;
}

std::ptrdiff_t TextBox::line_begin(std::ptrdiff_t line) const {
  return wraps_ ? wrapper_.line_start(line) : 0;
}

std::ptrdiff_t TextBox::line_end(std::ptrdiff_t line) const {
  return wraps_ ? wrapper_.line_text_end(text_, line) : std::ssize(text_);
}

double TextBox::width_of(std::ptrdiff_t position, std::ptrdiff_t* next) const {
  return widths_.advance(text_, position, next);
}

void TextBox::ensure_caret_visible() {
  if (wraps_) {
    const std::ptrdiff_t line = line_index(caret_);
    const int shown = visible_lines();
    if (line < first_line_) {
      first_line_ = line;
    } else if (line >= first_line_ + shown) {
      first_line_ = line - shown + 1;
    }
    return;
  }
  RECT client{};
  GetClientRect(window_, &client);
  const double room = client.right - 2 * margin() - 1;
  scroll_start_ = one_line_view_start(text_, widths_, scroll_start_, caret_, room);
}

TextBox::ShownLine TextBox::shown_line(std::ptrdiff_t line) const {
  ShownLine shown;
  shown.x = margin();
  if (wraps_) {
    line = std::clamp<std::ptrdiff_t>(line, 0, lines() - 1);
    shown.start = line_begin(line);
    shown.end = std::min(line_end(line), shown.start + kMaxLineUnits);
    shown.y = margin() / 2 + static_cast<int>(line - first_line_) * line_height_;
    return shown;
  }
  RECT client{};
  GetClientRect(window_, &client);
  shown.start = scroll_start_;
  const std::ptrdiff_t limit = std::min(std::ssize(text_), shown.start + kMaxLineUnits);
  const double room = client.right;
  double x = 0;
  std::ptrdiff_t at = shown.start;
  while (at < limit && x <= room) x += width_of(at, &at);
  shown.end = std::min(at, limit);
  shown.y = (client.bottom - line_height_) / 2;
  return shown;
}

int TextBox::x_of(const ShownLine& shown, std::ptrdiff_t position) const {
  position = std::clamp(position, shown.start, shown.end);
  double x = 0;
  for (std::ptrdiff_t at = shown.start; at < position;) x += width_of(at, &at);
  return shown.x + static_cast<int>(std::lround(x));
}

std::ptrdiff_t TextBox::position_on(const ShownLine& shown, int x) const {
  double left = shown.x;
  std::ptrdiff_t at = shown.start;
  while (at < shown.end) {
    const auto next = std::min(
        shown.end, static_cast<std::ptrdiff_t>(next_character(static_cast<std::size_t>(at))));
    double right = left;
    for (std::ptrdiff_t unit = at; unit < next;) right += width_of(unit, &unit);
    if (x < (left + right) / 2) return at;
    left = right;
    at = next;
  }
  return shown.end;
}

std::ptrdiff_t TextBox::line_at(int y) const {
  if (!wraps_) return 0;
  const std::ptrdiff_t line =
      first_line_ + (y - margin() / 2) / line_height_ - (y < margin() / 2 ? 1 : 0);
  return std::clamp<std::ptrdiff_t>(line, 0, lines() - 1);
}

std::ptrdiff_t TextBox::position_at(POINT point) const {
  return position_on(shown_line(line_at(point.y)), point.x);
}

POINT TextBox::caret_point(std::ptrdiff_t position) const {
  const std::ptrdiff_t line = line_index(position);
  if (line >= first_line_ && line < first_line_ + visible_lines()) {
    const ShownLine shown = shown_line(line);
    if (position >= shown.start && position <= shown.end) return {x_of(shown, position), shown.y};
  }
  return {-1000, -1000};
}

void TextBox::place_caret() {
  if (!focused_) return;
  const POINT place = caret_point(caret_);
  SetCaretPos(place.x, place.y);
  if (HIMC context = ImmGetContext(window_)) {
    COMPOSITIONFORM form{};
    form.dwStyle = CFS_POINT;
    form.ptCurrentPos = place;
    ImmSetCompositionWindow(context, &form);
    ImmReleaseContext(window_, context);
  }
}

// --- painting -------------------------------------------------------------------

void TextBox::paint(HDC target, const RECT& area) {
  RECT client{};
  GetClientRect(window_, &client);
  const SIZE size{std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom)};
  if (buffer_dc_ == nullptr || size.cx != buffer_size_.cx || size.cy != buffer_size_.cy) {
    if (buffer_dc_ == nullptr) {
      buffer_dc_ = CreateCompatibleDC(target);
    } else {
      SelectObject(buffer_dc_, buffer_old_);
      DeleteObject(buffer_);
    }
    buffer_ = CreateCompatibleBitmap(target, size.cx, size.cy);
    buffer_old_ = SelectObject(buffer_dc_, buffer_);
    buffer_size_ = size;
  }
  FillRect(buffer_dc_, &client, GetSysColorBrush(COLOR_WINDOW));
  SelectObject(buffer_dc_,
               font_ != nullptr ? static_cast<HGDIOBJ>(font_) : GetStockObject(SYSTEM_FONT));
  SetBkMode(buffer_dc_, TRANSPARENT);
  const std::ptrdiff_t last = std::min(lines(), first_line_ + visible_lines() + 1);
  for (std::ptrdiff_t line = wraps_ ? first_line_ : 0; line < last; ++line) {
    draw_line(buffer_dc_, shown_line(line));
  }
  if (drop_caret_ >= 0) {
    const POINT at = caret_point(drop_caret_);
    const RECT bar{at.x, at.y, at.x + std::max(1, margin() / kMargin), at.y + line_height_};
    FillRect(buffer_dc_, &bar, GetSysColorBrush(COLOR_WINDOWTEXT));
  }
  BitBlt(target, area.left, area.top, area.right - area.left, area.bottom - area.top, buffer_dc_,
         area.left, area.top, SRCCOPY);
}

void TextBox::draw_line(HDC dc, const ShownLine& shown) {
  // The units as drawn, each with its advance: tabs and line breaks as
  // spaces, U+0000 as a visible sign, a pair's advance on its first half.
  std::vector<wchar_t> units;
  std::vector<int> advances;
  std::vector<int> lefts;  // the x of each unit, and of the end
  const auto count = static_cast<std::size_t>(shown.end - shown.start);
  units.reserve(count);
  advances.reserve(count);
  lefts.reserve(count + 1);
  double x = 0;
  int drawn_x = 0;
  for (std::ptrdiff_t at = shown.start; at < shown.end;) {
    std::ptrdiff_t next = at;
    x += width_of(at, &next);
    const int right = static_cast<int>(std::lround(x));
    for (std::ptrdiff_t unit = at; unit < next && unit < shown.end; ++unit) {
      char16_t c = text_[static_cast<std::size_t>(unit)];
      if (c == u'\t' || is_line_break(c)) c = u' ';
      if (c == 0) c = null_shown_;
      units.push_back(static_cast<wchar_t>(c));
      lefts.push_back(drawn_x);
      advances.push_back(unit == at ? right - drawn_x : 0);
    }
    drawn_x = right;
    at = next;
  }
  lefts.push_back(drawn_x);
  const auto left_of = [&](std::ptrdiff_t position) {
    return lefts[static_cast<std::size_t>(std::clamp(position, shown.start, shown.end) -
                                          shown.start)];
  };
  const std::ptrdiff_t selected_from =
      focused_ ? std::clamp(std::min(caret_, anchor_), shown.start, shown.end) : shown.end;
  const std::ptrdiff_t selected_to =
      focused_ ? std::clamp(std::max(caret_, anchor_), shown.start, shown.end) : shown.end;
  const auto draw = [&](std::ptrdiff_t from, std::ptrdiff_t to, int colour) {
    if (from >= to) return;
    const auto offset = static_cast<std::size_t>(from - shown.start);
    SetTextColor(dc, GetSysColor(colour));
    ExtTextOutW(dc, shown.x + left_of(from), shown.y, 0, nullptr, units.data() + offset,
                static_cast<UINT>(to - from), advances.data() + offset);
  };
  if (selected_from < selected_to) {
    RECT band{shown.x + left_of(selected_from), shown.y, shown.x + left_of(selected_to),
              shown.y + line_height_};
    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  draw(shown.start, selected_from, COLOR_WINDOWTEXT);
  draw(selected_from, selected_to, COLOR_HIGHLIGHTTEXT);
  draw(selected_to, shown.end, COLOR_WINDOWTEXT);
}

// --- input ------------------------------------------------------------------------

bool TextBox::key_down(WPARAM key) {
  enum class Shift { kNo, kYes, kEither };
  struct Binding {
    WPARAM key;
    bool control;
    Shift shift;
    void (*act)(TextBox& box, bool shift);
    bool wrapped_only = false;
  };
  constexpr bool kWrappedOnly = true;
  static const auto start_of_line = [](TextBox& box) {
    return box.line_begin(box.line_index(box.caret_));
  };
  static const auto backspace = [](TextBox& box, bool) {
    // One code point back: a combining mark goes, its letter stays.
    const auto unit = [&](std::ptrdiff_t i) { return box.text_[static_cast<std::size_t>(i)]; };
    std::ptrdiff_t start = std::max<std::ptrdiff_t>(0, box.caret_ - 1);
    if (start > 0 &&
        ((unit(start) == u'\n' && unit(start - 1) == u'\r') ||
         (unicode::is_low_surrogate(unit(start)) && unicode::is_high_surrogate(unit(start - 1))))) {
      --start;
    }
    box.erase_selection_or(start, box.caret_);
  };
  static const Binding bindings[] = {
      {'Z', true, Shift::kNo, [](TextBox& box, bool) { box.undo(); }},
      {'Z', true, Shift::kYes, [](TextBox& box, bool) { box.redo(); }},
      {'Y', true, Shift::kNo, [](TextBox& box, bool) { box.redo(); }},
      {'C', true, Shift::kNo, [](TextBox& box, bool) { box.copy(); }},
      {VK_INSERT, true, Shift::kNo, [](TextBox& box, bool) { box.copy(); }},
      {'X', true, Shift::kNo, [](TextBox& box, bool) { box.cut(); }},
      {VK_DELETE, false, Shift::kYes, [](TextBox& box, bool) { box.cut(); }},
      {'V', true, Shift::kNo, [](TextBox& box, bool) { box.paste(); }},
      {VK_INSERT, false, Shift::kYes, [](TextBox& box, bool) { box.paste(); }},
      {'A', true, Shift::kNo, [](TextBox& box, bool) { box.select_all(); }},
      // Left and Right end a selection at its side.
      {VK_RIGHT, false, Shift::kEither,
       [](TextBox& box, bool shift) {
         box.move_caret(!shift && box.caret_ != box.anchor_
                            ? std::max(box.caret_, box.anchor_)
                            : static_cast<std::ptrdiff_t>(
                                  box.next_character(static_cast<std::size_t>(box.caret_))),
                        shift);
       }},
      {VK_LEFT, false, Shift::kEither,
       [](TextBox& box, bool shift) {
         box.move_caret(!shift && box.caret_ != box.anchor_
                            ? std::min(box.caret_, box.anchor_)
                            : static_cast<std::ptrdiff_t>(
                                  box.previous_character(static_cast<std::size_t>(box.caret_))),
                        shift);
       }},
      {VK_RIGHT, true, Shift::kEither,
       [](TextBox& box, bool shift) { box.move_caret(box.next_word(box.caret_), shift); }},
      {VK_LEFT, true, Shift::kEither,
       [](TextBox& box, bool shift) { box.move_caret(box.previous_word(box.caret_), shift); }},
      {VK_HOME, false, Shift::kEither,
       [](TextBox& box, bool shift) { box.move_caret(start_of_line(box), shift); }},
      {VK_END, false, Shift::kEither,
       [](TextBox& box, bool shift) { box.move_caret(box.end_of_line(), shift); }},
      {VK_HOME, true, Shift::kEither, [](TextBox& box, bool shift) { box.move_caret(0, shift); }},
      {VK_END, true, Shift::kEither,
       [](TextBox& box, bool shift) { box.move_caret(std::ssize(box.text_), shift); }},
      {VK_DOWN, false, Shift::kEither,
       [](TextBox& box, bool shift) { box.move_by_lines(1, shift, false); }, kWrappedOnly},
      {VK_UP, false, Shift::kEither,
       [](TextBox& box, bool shift) { box.move_by_lines(-1, shift, false); }, kWrappedOnly},
      {VK_NEXT, false, Shift::kEither,
       [](TextBox& box, bool shift) { box.move_by_lines(box.visible_lines(), shift, true); },
       kWrappedOnly},
      {VK_PRIOR, false, Shift::kEither,
       [](TextBox& box, bool shift) { box.move_by_lines(-box.visible_lines(), shift, true); },
       kWrappedOnly},
      {VK_DELETE, false, Shift::kNo,
       [](TextBox& box, bool) {
         box.erase_selection_or(
             box.caret_,
             static_cast<std::ptrdiff_t>(box.next_character(static_cast<std::size_t>(box.caret_))));
       }},
      {VK_BACK, false, Shift::kEither, backspace},
      {VK_DELETE, true, Shift::kNo,
       [](TextBox& box, bool) { box.erase_selection_or(box.caret_, box.next_word(box.caret_)); }},
      {VK_BACK, true, Shift::kNo,
       [](TextBox& box, bool) {
         box.erase_selection_or(box.previous_word(box.caret_), box.caret_);
       }},
  };
  // AltGr holds Ctrl and Alt to type a character: no binding of ours.
  if (key_held(VK_MENU)) return false;
  const bool control = key_held(VK_CONTROL);
  const bool shift = key_held(VK_SHIFT);
  for (const Binding& binding : bindings) {
    if (binding.key != key || binding.control != control || (binding.wrapped_only && !wraps_) ||
        (binding.shift != Shift::kEither && (binding.shift == Shift::kYes) != shift)) {
      continue;
    }
    binding.act(*this, shift);
    return true;
  }
  return false;
}

void TextBox::typed_character(char16_t c) {
  if (unicode::is_high_surrogate(c)) {
    pending_high_ = c;
    return;
  }
  if (unicode::is_low_surrogate(c)) {
    if (pending_high_ != 0) {
      const char16_t pair[2] = {pending_high_, c};
      pending_high_ = 0;
      insert_typed({pair, 2});
    }
    return;
  }
  pending_high_ = 0;
  if (c == u'\r') {
    // The wrapped box starts a new line as EDIT did, with CR LF.
    if (wraps_) insert_typed(u"\r\n");
    return;
  }
  // Control characters come from Ctrl and a letter, Backspace and the like.
  if (c < 0x20 || c == 0x7F) return;
  insert_typed({&c, 1});
}

void TextBox::mouse_down(POINT point, bool shift, bool double_click) {
  if (GetFocus() != window_) SetFocus(window_);
  if (double_click) {
    const auto [start, end] = word_at(static_cast<std::size_t>(position_at(point)));
    set_selection(static_cast<std::ptrdiff_t>(start), static_cast<std::ptrdiff_t>(end));
    double_clicked_ = true;
    double_click_time_ = static_cast<DWORD>(GetMessageTime());
    double_click_point_ = point;
    selecting_ = false;
    return;
  }
  if (double_clicked_ &&
      static_cast<DWORD>(GetMessageTime()) - double_click_time_ <= GetDoubleClickTime() &&
      std::abs(point.x - double_click_point_.x) <= GetSystemMetrics(SM_CXDOUBLECLK) &&
      std::abs(point.y - double_click_point_.y) <= GetSystemMetrics(SM_CYDOUBLECLK)) {
    double_clicked_ = false;
    const auto [start, end] = line_around(position_at(point));
    set_selection(start, end);
    return;
  }
  double_clicked_ = false;
  if (!shift && in_selection(point)) {
    drag_pending_ = true;
    press_point_ = point;
    SetCapture(window_);
    return;
  }
  move_caret(position_at(point), shift);
  selecting_ = true;
  SetCapture(window_);
}

void TextBox::drag_to(POINT point) {
  RECT area{};
  GetClientRect(window_, &area);
  // Dragging past an edge scrolls on.
  if (wraps_) {
    if (point.y < area.top) scroll_lines_to(first_line_ - 1);
    if (point.y >= area.bottom) scroll_lines_to(first_line_ + 1);
    point.y = std::clamp<LONG>(point.y, area.top, std::max<LONG>(area.top, area.bottom - 1));
    move_caret(position_at(point), true);
  } else if (point.x < area.left) {
    move_caret(
        static_cast<std::ptrdiff_t>(previous_character(static_cast<std::size_t>(scroll_start_))),
        true);
  } else if (point.x >= area.right) {
    const std::ptrdiff_t edge = position_at({area.right - 1, point.y});
    move_caret(static_cast<std::ptrdiff_t>(
                   next_character(static_cast<std::size_t>(std::max(caret_, edge)))),
               true);
  } else {
    move_caret(position_at(point), true);
  }
}

void TextBox::context_menu(POINT screen) {
  if (screen.x == -1 && screen.y == -1) {  // from the keyboard: at the caret
    const RECT at = character_rect(static_cast<std::size_t>(caret_));
    screen = {at.left, at.bottom};
    ClientToScreen(window_, &screen);
  }
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  const bool selected = caret_ != anchor_;
  const auto add = [&](const MenuEntry& entry, bool enabled) {
    const std::wstring text = menu_text(entry);
    AppendMenuW(menu, MF_STRING | (enabled ? MF_ENABLED : MF_GRAYED), entry.id, text.c_str());
  };
  add(kUndoEntry, can_undo());
  add(kRedoEntry, can_redo());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(kCutEntry, selected);
  add(kCopyEntry, selected);
  add(kPasteEntry, IsClipboardFormatAvailable(CF_UNICODETEXT) != 0);
  add(kDeleteEntry, selected);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  add(kSelectAllEntry, !text_.empty());
  const auto chosen =
      static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                       screen.x, screen.y, 0, window_, nullptr));
  DestroyMenu(menu);
  switch (chosen) {
    case WM_UNDO:
      undo();
      break;
    case kRedo:
      redo();
      break;
    case WM_CUT:
      cut();
      break;
    case WM_COPY:
      copy();
      break;
    case WM_PASTE:
      paste();
      break;
    case WM_CLEAR:
      erase(std::min(caret_, anchor_), std::max(caret_, anchor_));
      break;
    case EM_SETSEL:
      select_all();
      break;
    default:
      break;
  }
}

void TextBox::start_composition() {
  HIMC context = ImmGetContext(window_);
  if (context == nullptr) return;
  if (font_ != nullptr) {
    LOGFONTW look{};
    GetObjectW(font_, sizeof look, &look);
    ImmSetCompositionFontW(context, &look);
  }
  ImmReleaseContext(window_, context);
  place_caret();
}

// --- messages -----------------------------------------------------------------------

LRESULT TextBox::handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_CREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(l);
      if (create->lpszName != nullptr && *create->lpszName != L'\0') {
        set_text(reinterpret_cast<const char16_t*>(create->lpszName), false);
      }
      // Without OLE on the thread nothing is dropped, the rest works.
      drop_target_ = new DropTarget(this);
      RegisterDragDrop(window_, drop_target_);
      return 0;
    }
    case WM_DESTROY:
      RevokeDragDrop(window_);
      break;
    case WM_SETTEXT:
      set_text(l != 0 ? std::u16string_view(reinterpret_cast<const char16_t*>(l))
                      : std::u16string_view(),
               false);
      return TRUE;
    case WM_GETTEXT: {
      if (w == 0 || l == 0) return 0;
      const std::size_t count = std::min(static_cast<std::size_t>(w) - 1, text_.size());
      auto* out = reinterpret_cast<char16_t*>(l);
      text_.copy(out, count);
      out[count] = u'\0';
      return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text_.size());
    case WM_SETFONT:
      set_font(reinterpret_cast<HFONT>(w));
      if (LOWORD(l) != 0) InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_GETDLGCODE:
      // The main window keeps Tab, Esc and Enter (see its pre_translate).
      return DLGC_WANTCHARS | DLGC_WANTARROWS | (wraps_ ? DLGC_WANTALLKEYS : 0);
    case WM_SIZE:
      if (wraps_) wrap_all();
      after_caret_change();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers all
    case WM_PAINT: {
      PAINTSTRUCT paint_info{};
      HDC dc = BeginPaint(window_, &paint_info);
      paint(dc, paint_info.rcPaint);
      EndPaint(window_, &paint_info);
      return 0;
    }
    case WM_SETFOCUS:
      focused_ = true;
      CreateCaret(window_, nullptr, std::max(1, margin() / kMargin), line_height_);
      place_caret();
      ShowCaret(window_);
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_KILLFOCUS:
      focused_ = false;
      DestroyCaret();
      if (selecting_ || drag_pending_) ReleaseCapture();
      InvalidateRect(window_, nullptr, FALSE);
      return 0;
    case WM_KEYDOWN:
      if (key_down(w)) return 0;
      break;
    case WM_CHAR:
      typed_character(static_cast<char16_t>(w));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      mouse_down({GET_X_LPARAM(l), GET_Y_LPARAM(l)}, (w & MK_SHIFT) != 0,
                 message == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE: {
      if (drag_pending_ && (w & MK_LBUTTON) != 0) {
        const POINT at{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        if (std::abs(at.x - press_point_.x) > GetSystemMetrics(SM_CXDRAG) ||
            std::abs(at.y - press_point_.y) > GetSystemMetrics(SM_CYDRAG)) {
          drag_pending_ = false;
          ReleaseCapture();
          drag_selection_out();
        }
        return 0;
      }
      if (!selecting_ || (w & MK_LBUTTON) == 0) break;
      drag_point_ = {GET_X_LPARAM(l), GET_Y_LPARAM(l)};
      drag_to(drag_point_);
      RECT area{};
      GetClientRect(window_, &area);
      // Held past an edge, the box goes on scrolling without further moves.
      if (PtInRect(&area, drag_point_)) {
        KillTimer(window_, kAutoscrollTimer);
      } else {
        SetTimer(window_, kAutoscrollTimer, kAutoscrollInterval, nullptr);
      }
      return 0;
    }
    case WM_TIMER:
      if (w == kAutoscrollTimer) {
        if (selecting_) {
          drag_to(drag_point_);
        } else {
          KillTimer(window_, kAutoscrollTimer);
        }
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      // A press inside the selection that did not become a drag.
      if (std::exchange(drag_pending_, false)) {
        ReleaseCapture();
        move_caret(position_at(press_point_), false);
      }
      if (selecting_) {
        selecting_ = false;
        KillTimer(window_, kAutoscrollTimer);
        ReleaseCapture();
      }
      return 0;
    case WM_CAPTURECHANGED:
      selecting_ = false;
      drag_pending_ = false;
      KillTimer(window_, kAutoscrollTimer);
      return 0;
    case WM_RBUTTONDOWN:
      if (GetFocus() != window_) SetFocus(window_);
      return 0;
    case WM_CONTEXTMENU:
      context_menu({GET_X_LPARAM(l), GET_Y_LPARAM(l)});
      return 0;
    case WM_MOUSEWHEEL: {
      if (!wraps_) break;
      UINT per_notch = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &per_notch, 0);
      const int delta = GET_WHEEL_DELTA_WPARAM(w);
      const std::ptrdiff_t count = per_notch == WHEEL_PAGESCROLL
                                       ? -delta / WHEEL_DELTA * visible_lines()
                                       : -delta * static_cast<int>(per_notch) / WHEEL_DELTA;
      scroll_lines_to(first_line_ + count);
      return 0;
    }
    case WM_VSCROLL: {
      if (!wraps_) break;
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_ALL;
      GetScrollInfo(window_, SB_VERT, &info);
      std::ptrdiff_t first = first_line_;
      switch (LOWORD(w)) {
        case SB_LINEUP:
          --first;
          break;
        case SB_LINEDOWN:
          ++first;
          break;
        case SB_PAGEUP:
          first -= visible_lines();
          break;
        case SB_PAGEDOWN:
          first += visible_lines();
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          first = info.nTrackPos;
          break;
        case SB_TOP:
          first = 0;
          break;
        case SB_BOTTOM:
          first = lines();
          break;
        default:
          break;
      }
      scroll_lines_to(first);
      return 0;
    }
    case WM_GETOBJECT:
      if (observer_ != nullptr) {
        if (const LRESULT answer = observer_->object_asked(w, l)) return answer;
      }
      break;
    case WM_IME_STARTCOMPOSITION:
      start_composition();
      break;
    case WM_IME_REQUEST:
      if (w == IMR_QUERYCHARPOSITION) {
        auto* place = reinterpret_cast<IMECHARPOSITION*>(l);
        RECT at = character_rect(static_cast<std::size_t>(caret_) + place->dwCharPos);
        if (at.bottom == at.top) at = character_rect(static_cast<std::size_t>(caret_));
        POINT corner{at.left, at.top};
        ClientToScreen(window_, &corner);
        place->pt = corner;
        place->cLineHeight = static_cast<UINT>(line_height_);
        GetClientRect(window_, &place->rcDocument);
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&place->rcDocument), 2);
        return 1;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window_, message, w, l);
}

}  // namespace morvane::win32
