// The edit box of our own, driven by the messages the system would send it:
// typing, the keys, the mouse, undo and redo, wrapping at its width, text
// kept unit for unit (CR LF, U+0000), a text of ten megabytes edited, and
// text dragged out and dropped in through OLE.
// Each box is a hidden top-level window; the keyboard's modifier state is
// set on the thread, where the box reads it.
#include "text_box.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "text_box_drag.h"

using morvane::win32::ComObject;
using morvane::win32::ComRef;
using morvane::win32::TextBox;

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 120;

class TextBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ASSERT_TRUE(TextBox::register_class(GetModuleHandleW(nullptr)));
  }
  void TearDown() override {
    for (HWND window : windows_) DestroyWindow(window);
    OleUninitialize();
  }

  TextBox& make(bool wrapped, std::u16string_view text = {}) {
    HWND window = CreateWindowExW(
        0, TextBox::kClassName, L"", WS_POPUP | (wrapped ? WS_VSCROLL | ES_MULTILINE : 0), 0, 0,
        kWidth, kHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(window, nullptr);
    windows_.push_back(window);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
                 FALSE);
    TextBox* box = TextBox::from(window);
    box->set_text(text, false);
    return *box;
  }

  // A key as the keyboard sends it, with Ctrl and Shift held or not.
  static void key(const TextBox& box, WPARAM code, bool control = false, bool shift = false) {
    BYTE state[256] = {};
    GetKeyboardState(state);
    state[VK_CONTROL] = control ? 0x80 : 0;
    state[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(state);
    SendMessageW(box.window(), WM_KEYDOWN, code, 0);
    state[VK_CONTROL] = state[VK_SHIFT] = 0;
    SetKeyboardState(state);
  }

  static void type(const TextBox& box, std::u16string_view text) {
    for (const char16_t c : text) SendMessageW(box.window(), WM_CHAR, c, 0);
  }

  static void click(const TextBox& box, POINT at, UINT message = WM_LBUTTONDOWN) {
    SendMessageW(box.window(), message, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(box.window(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  }

  static POINT middle_of(const TextBox& box, std::size_t position) {
    const RECT r = box.character_rect(position);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // Just inside the left of the character at `position`: the caret place
  // before it.
  static POINT before(const TextBox& box, std::size_t position) {
    const RECT r = box.character_rect(position);
    return {r.left + 1, (r.top + r.bottom) / 2};
  }

  // A client point in screen coordinates, as OLE hands them over.
  static POINTL on_screen(const TextBox& box, POINT at) {
    ClientToScreen(box.window(), &at);
    return {at.x, at.y};
  }

  // A press at `at` and a move `distance` pixels to the right with the
  // button held, then the release.
  static void press_and_move(const TextBox& box, POINT at, int distance) {
    SendMessageW(box.window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    SendMessageW(box.window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(at.x + distance, at.y));
    SendMessageW(box.window(), WM_LBUTTONUP, 0, MAKELPARAM(at.x + distance, at.y));
  }

 private:
  std::vector<HWND> windows_;
};

// One key on a text with the caret (and anchor) somewhere: the text and the
// selection after it.
struct KeyCase {
  const char* name;
  std::u16string text;
  std::size_t anchor;
  std::size_t caret;
  WPARAM key;
  bool control;
  bool shift;
  std::u16string after;
  std::size_t start;
  std::size_t end;
};

TEST_F(TextBoxTest, KeysMoveSelectAndEdit) {
  const std::vector<KeyCase> cases{
      {"Right over CR LF", u"a\r\nb", 1, 1, VK_RIGHT, false, false, u"a\r\nb", 3, 3},
      {"Left over a pair", u"x\U0001F600y", 3, 3, VK_LEFT, false, false, u"x\U0001F600y", 1, 1},
      {"Right ends a selection at its side", u"abcd", 3, 1, VK_RIGHT, false, false, u"abcd", 3, 3},
      {"Shift+Right selects a letter with its mark", u"e\u0301x", 0, 0, VK_RIGHT, false, true,
       u"e\u0301x", 0, 2},
      {"Ctrl+Right to the next word", u"abc  def", 1, 1, VK_RIGHT, true, false, u"abc  def", 5, 5},
      {"Ctrl+Left to the word's start", u"abc def", 7, 7, VK_LEFT, true, false, u"abc def", 4, 4},
      {"Ctrl+Shift+Left selects the word", u"abc def", 7, 7, VK_LEFT, true, true, u"abc def", 4, 7},
      {"Shift+Home", u"abc", 2, 2, VK_HOME, false, true, u"abc", 0, 2},
      {"Ctrl+End", u"ab\r\ncd", 0, 0, VK_END, true, false, u"ab\r\ncd", 6, 6},
      {"Delete a pair whole", u"x\U0001F600y", 1, 1, VK_DELETE, false, false, u"xy", 1, 1},
      {"Backspace over CR LF", u"a\r\nb", 3, 3, VK_BACK, false, false, u"ab", 1, 1},
      {"Backspace takes a mark, not its letter", u"e\u0301x", 2, 2, VK_BACK, false, false, u"ex", 1,
       1},
      {"Backspace deletes the selection", u"abcd", 1, 3, VK_BACK, false, false, u"ad", 1, 1},
      {"Ctrl+Backspace to the word's start", u"abc def", 7, 7, VK_BACK, true, false, u"abc ", 4, 4},
      {"Ctrl+Delete to the next word", u"abc def", 0, 0, VK_DELETE, true, false, u"def", 0, 0},
      {"Ctrl+A", u"abc", 1, 1, 'A', true, false, u"abc", 0, 3},
      {"U+0000 deleted like any character", std::u16string(u"a\0b", 3), 1, 1, VK_DELETE, false,
       false, u"ab", 1, 1},
  };
  for (const bool wrapped : {false, true}) {
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wrapped ? " (wrapped)" : " (one line)"));
      TextBox& box = make(wrapped, c.text);
      box.select(c.anchor, c.caret);
      key(box, c.key, c.control, c.shift);
      EXPECT_EQ(box.text(), c.after);
      EXPECT_EQ(box.selection(), std::make_pair(c.start, c.end));
    }
  }
}

TEST_F(TextBoxTest, TypingReplacesTheSelectionAndEnterBreaksOnlyTheWrappedBox) {
  for (const bool wrapped : {false, true}) {
    TextBox& box = make(wrapped, u"abcd");
    box.select(1, 3);
    type(box, u"中\U0001F600\r!");
    EXPECT_EQ(box.text(), wrapped ? u"a中\U0001F600\r\n!d" : u"a中\U0001F600!d");
    // Ctrl and a letter types a control character, which the box ignores.
    type(box, u"\x01\x7F");
    EXPECT_EQ(box.text().size(), wrapped ? 8U : 6U);
  }
}

TEST_F(TextBoxTest, UndoAndRedoStepThroughTypingAndReplacements) {
  TextBox& box = make(true);
  type(box, u"typed");
  box.set_text(u"pasted", true);
  box.set_text(u"converted", true);
  const std::vector<std::pair<WPARAM, std::u16string>> steps{
      {'Z', u"pasted"}, {'Z', u"typed"}, {'Y', u"pasted"}, {'Z', u"typed"},     {'Z', u""},
      {'Z', u""},       {'Y', u"typed"}, {'Y', u"pasted"}, {'Y', u"converted"},
  };
  for (const auto& [code, text] : steps) {
    key(box, code, true);
    EXPECT_EQ(box.text(), text) << "after Ctrl+" << static_cast<char>(code);
  }
  // Ctrl+Shift+Z redoes too; a new edit forgets what could be redone.
  key(box, 'Z', true);
  key(box, 'Z', true, true);
  EXPECT_EQ(box.text(), u"converted");
  key(box, 'Z', true);
  type(box, u"x");
  key(box, 'Y', true);
  EXPECT_EQ(box.text(), u"xpasted");
  // WM_SETTEXT forgets every step, as it does in EDIT.
  SetWindowTextW(box.window(), L"set");
  key(box, 'Z', true);
  EXPECT_EQ(box.text(), u"set");
}

TEST_F(TextBoxTest, KeepsCrLfAndNulUnitForUnit) {
  const std::u16string text(u"a\r\nb\0c\r\n\0", 9);
  for (const bool wrapped : {false, true}) {
    TextBox& box = make(wrapped, text);
    EXPECT_EQ(box.text(), text);
    EXPECT_EQ(SendMessageW(box.window(), WM_GETTEXTLENGTH, 0, 0), 9);
    std::u16string read(16, u'x');
    EXPECT_EQ(
        SendMessageW(box.window(), WM_GETTEXT, read.size(), reinterpret_cast<LPARAM>(read.data())),
        9);
    EXPECT_EQ(read.substr(0, 10), text + u'\0');
    // Cut and paste through the clipboard (whose text ends at a U+0000)
    // keep CR LF.
    box.select(0, 4);
    key(box, 'X', true);
    EXPECT_EQ(box.text(), text.substr(4));
    box.select(0, 0);
    key(box, 'V', true);
    EXPECT_EQ(box.text(), text);
  }
}

TEST_F(TextBoxTest, WrapsAtItsWidthAndBreaksAfterLineBreaks) {
  TextBox& box = make(true, std::u16string(500, u'x') + u"\r\n中");
  RECT client{};
  GetClientRect(box.window(), &client);
  ASSERT_GT(box.line_count(), 2U);
  const std::size_t last = box.line_count() - 1;
  EXPECT_EQ(box.line_start(last), 502U);  // after CR LF, the line of 中 alone
  const std::size_t per_line = box.line_start(1);
  for (std::size_t line = 1; line + 1 < last; ++line) {
    EXPECT_EQ(box.line_start(line + 1) - box.line_start(line), per_line) << line;
  }
  const RECT first = box.character_rect(0);
  const RECT end_of_line = box.character_rect(per_line - 1);
  // A full line fits within the margins, and one character more would not.
  EXPECT_LT(end_of_line.right, client.right - first.left);
  EXPECT_GE(end_of_line.right + (first.right - first.left), client.right - first.left);
  EXPECT_EQ(box.character_rect(per_line).top, first.bottom);
}

TEST_F(TextBoxTest, MouseClicksPlaceSelectAWordAndALine) {
  TextBox& box = make(true, u"one two\r\nthree");
  click(box, middle_of(box, 5));
  // A click lands in the middle of a character: before or after it.
  EXPECT_TRUE(box.selection().first == 5 || box.selection().first == 6);
  EXPECT_EQ(box.selection().first, box.selection().second);
  click(box, middle_of(box, 1), WM_LBUTTONDBLCLK);
  EXPECT_EQ(box.selection(), std::make_pair(std::size_t{0}, std::size_t{3}));
  // Soon after, near, a third press selects the line with its break.
  click(box, middle_of(box, 1));
  EXPECT_EQ(box.selection(), std::make_pair(std::size_t{0}, std::size_t{9}));
  click(box, middle_of(box, 10));
  EXPECT_EQ(box.character_at(middle_of(box, 10)), 10U);
}

TEST_F(TextBoxTest, TenMegabytesSetThenEditedAtTheEnd) {
  std::u16string big;
  big.reserve(10U << 20);
  for (std::size_t i = 0; big.size() < (10U << 20); ++i) {
    big += i % 3 == 0 ? u"中文" : u"ab\r\n";
  }
  for (const bool wrapped : {false, true}) {
    TextBox& box = make(wrapped);
    box.set_text(big, true);
    key(box, VK_END, true);
    type(box, u"x");
    EXPECT_EQ(box.text().size(), big.size() + 1);
    EXPECT_EQ(box.text().back(), u'x');
    EXPECT_GE(box.first_visible_line() + box.visible_line_count(), box.line_count());
    key(box, 'Z', true);
    EXPECT_EQ(box.text(), big);
    key(box, 'Z', true);
    EXPECT_EQ(box.text(), u"");
  }
}

// What a screen reader's provider hears: every edit, every move of the
// caret, and WM_GETOBJECT first.
TEST_F(TextBoxTest, TellsItsObserver) {
  struct Counts final : TextBox::Observer {
    int texts = 0;
    int selections = 0;
    void text_changed() override { ++texts; }
    void selection_changed() override { ++selections; }
    LRESULT object_asked(WPARAM /*w*/, LPARAM l) override { return l == 7 ? 42 : 0; }
  } counts;
  TextBox& box = make(false, u"ab");
  box.set_observer(&counts);
  type(box, u"x");
  key(box, VK_LEFT);
  key(box, 'Z', true);
  EXPECT_EQ(counts.texts, 2);
  EXPECT_EQ(counts.selections, 3);
  EXPECT_EQ(SendMessageW(box.window(), WM_GETOBJECT, 0, 7), 42);
  box.set_observer(nullptr);
  type(box, u"y");
  EXPECT_EQ(counts.texts, 2);
}

// Data in no format the box takes.
class NoTextData final : public ComObject<IDataObject> {
 public:
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
};

constexpr DWORD kCopyOrMove = DROPEFFECT_COPY | DROPEFFECT_MOVE;

// Enter, move over and drop at one point as OLE would: the effects each
// call answers.
struct DropEffects {
  DWORD enter = 0;
  DWORD over = 0;
  DWORD drop = 0;
};
DropEffects drag_and_drop(IDropTarget* target, IDataObject* data, DWORD keys, POINTL at,
                          DWORD allowed) {
  DropEffects effects{allowed, allowed, allowed};
  EXPECT_EQ(target->DragEnter(data, keys, at, &effects.enter), S_OK);
  EXPECT_EQ(target->DragOver(keys, at, &effects.over), S_OK);
  EXPECT_EQ(target->Drop(data, keys & ~MK_LBUTTON, at, &effects.drop), S_OK);
  return effects;
}

// Text from another program, dropped at a point.
struct DropCase {
  const char* name;
  std::u16string text;
  std::size_t at;
  std::u16string dropped;
  DWORD allowed;
  DWORD keys;
  std::u16string after;
  DWORD effect;
};

TEST_F(TextBoxTest, TextDroppedIsInsertedAtThePointAsOneUndoStep) {
  const std::vector<DropCase> cases{
      {"inside", u"abcd", 2, u"XY", kCopyOrMove, MK_LBUTTON, u"abXYcd", DROPEFFECT_COPY},
      {"at the start, Ctrl held", u"abcd", 0, u"中", kCopyOrMove, MK_LBUTTON | MK_CONTROL,
       u"中abcd", DROPEFFECT_COPY},
      {"after CR LF", u"ab\r\ncd", 4, u"\U0001F600\r\n", kCopyOrMove, MK_LBUTTON,
       u"ab\r\n\U0001F600\r\ncd", DROPEFFECT_COPY},
      {"at the end", u"ab", 2, u"c", kCopyOrMove, MK_LBUTTON, u"abc", DROPEFFECT_COPY},
      {"into an empty box", u"", 0, u"new", kCopyOrMove, MK_LBUTTON, u"new", DROPEFFECT_COPY},
      {"from a source that only moves", u"abcd", 1, u"X", DROPEFFECT_MOVE, MK_LBUTTON, u"aXbcd",
       DROPEFFECT_MOVE},
  };
  for (const bool wrapped : {false, true}) {
    for (const DropCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wrapped ? " (wrapped)" : " (one line)"));
      TextBox& box = make(wrapped, c.text);
      const ComRef<IDataObject> data = morvane::win32::new_text_data(c.dropped);
      ASSERT_NE(box.drop_target(), nullptr);
      const DropEffects effects = drag_and_drop(box.drop_target(), data.get(), c.keys,
                                                on_screen(box, before(box, c.at)), c.allowed);
      EXPECT_EQ(effects.enter, c.effect);
      EXPECT_EQ(effects.over, c.effect);
      EXPECT_EQ(effects.drop, c.effect);
      EXPECT_EQ(box.text(), c.after);
      const std::size_t caret = c.at + c.dropped.size();
      EXPECT_EQ(box.selection(), std::make_pair(caret, caret));
      box.undo();
      EXPECT_EQ(box.text(), c.text);
      EXPECT_FALSE(box.can_undo());
    }
  }
}

TEST_F(TextBoxTest, RefusesDataWithoutText) {
  TextBox& box = make(true, u"abc");
  const ComRef<IDataObject> no_text(new NoTextData);
  const ComRef<IDataObject> text = morvane::win32::new_text_data(u"x");
  const std::vector<std::pair<IDataObject*, DWORD>> cases{
      {no_text.get(), kCopyOrMove},
      {no_text.get(), DROPEFFECT_COPY},
      {text.get(), DROPEFFECT_LINK},  // nor text that may only be linked
  };
  for (const auto& [data, allowed] : cases) {
    const DropEffects effects =
        drag_and_drop(box.drop_target(), data, MK_LBUTTON, on_screen(box, before(box, 1)), allowed);
    EXPECT_EQ(effects.enter, DWORD{DROPEFFECT_NONE});
    EXPECT_EQ(effects.over, DWORD{DROPEFFECT_NONE});
    EXPECT_EQ(effects.drop, DWORD{DROPEFFECT_NONE});
    EXPECT_EQ(box.text(), u"abc");
    EXPECT_FALSE(box.can_undo());
  }
}

// The selection pressed on and dragged past the drag distance, dropped
// back into the same box at a point.
struct MoveCase {
  const char* name;
  std::u16string text;
  std::size_t start;
  std::size_t end;
  std::size_t at;
  DWORD keys;
  std::u16string after;
  DWORD effect;
  std::size_t selected_start;
  std::size_t selected_end;
};

TEST_F(TextBoxTest, DraggedWithinTheBoxMovesTheSelectionAsOneStep) {
  const std::vector<MoveCase> cases{
      {"forward", u"abcdef", 0, 2, 4, MK_LBUTTON, u"cdabef", DROPEFFECT_MOVE, 2, 4},
      {"back", u"abcdef", 3, 5, 1, MK_LBUTTON, u"adebcf", DROPEFFECT_MOVE, 1, 3},
      {"to the end, over CR LF", u"a\r\nbc", 0, 1, 5, MK_LBUTTON, u"\r\nbca", DROPEFFECT_MOVE, 4,
       5},
      {"onto itself: nothing moves", u"abcdef", 1, 4, 2, MK_LBUTTON, u"abcdef", DROPEFFECT_NONE, 2,
       2},
      {"at its own end: nothing moves", u"abcdef", 1, 4, 4, MK_LBUTTON, u"abcdef", DROPEFFECT_NONE,
       4, 4},
      {"Ctrl copies", u"abcdef", 0, 2, 4, MK_LBUTTON | MK_CONTROL, u"abcdabef", DROPEFFECT_COPY, 6,
       6},
  };
  for (const bool wrapped : {false, true}) {
    for (const MoveCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (wrapped ? " (wrapped)" : " (one line)"));
      TextBox& box = make(wrapped, c.text);
      box.select(c.start, c.end);
      const POINTL drop_point = on_screen(box, before(box, c.at));
      int drags = 0;
      box.set_drag_loop([&](IDataObject* data, IDropSource*, DWORD allowed, DWORD* effect) {
        ++drags;
        *effect = drag_and_drop(box.drop_target(), data, c.keys, drop_point, allowed).drop;
        return *effect == DROPEFFECT_NONE ? DRAGDROP_S_CANCEL : DRAGDROP_S_DROP;
      });
      press_and_move(box, middle_of(box, c.start), GetSystemMetrics(SM_CXDRAG) + 1);
      EXPECT_EQ(drags, 1);
      EXPECT_EQ(box.text(), c.after);
      EXPECT_EQ(box.selection(), std::make_pair(c.selected_start, c.selected_end));
      if (c.after != c.text) {
        box.undo();
        EXPECT_EQ(box.text(), c.text);
        EXPECT_FALSE(box.can_undo());
      }
    }
  }
}

TEST_F(TextBoxTest, DraggedIntoAnotherBoxIsCopied) {
  TextBox& from = make(false, u"abcd");
  TextBox& into = make(true, u"xy");
  from.select(1, 3);
  DWORD result = DROPEFFECT_NONE;
  from.set_drag_loop([&](IDataObject* data, IDropSource*, DWORD allowed, DWORD* effect) {
    *effect = drag_and_drop(into.drop_target(), data, MK_LBUTTON, on_screen(into, before(into, 1)),
                            allowed)
                  .drop;
    result = *effect;
    return DRAGDROP_S_DROP;
  });
  press_and_move(from, middle_of(from, 1), GetSystemMetrics(SM_CXDRAG) + 1);
  EXPECT_EQ(result, DWORD{DROPEFFECT_COPY});
  EXPECT_EQ(into.text(), u"xbcy");
  EXPECT_EQ(from.text(), u"abcd");
  EXPECT_EQ(from.selection(), std::make_pair(std::size_t{1}, std::size_t{3}));
}

// The data a drag carries and what its source answers; a press inside the
// selection that does not move far enough is a click.
TEST_F(TextBoxTest, APressInTheSelectionDragsOnlyPastTheDragDistance) {
  TextBox& box = make(true, u"ab\r\ncd\U0001F600ef");
  box.select(1, 8);
  int drags = 0;
  box.set_drag_loop([&](IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect) {
    ++drags;
    EXPECT_EQ(allowed, kCopyOrMove);
    FORMATETC format{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    EXPECT_EQ(data->GetData(&format, &medium), S_OK);
    const auto* units = static_cast<const char16_t*>(GlobalLock(medium.hGlobal));
    EXPECT_EQ(std::u16string(units), u"b\r\ncd\U0001F600");
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    format.cfFormat = CF_TEXT;
    EXPECT_EQ(data->GetData(&format, &medium), DV_E_FORMATETC);
    // A held button drags on, a release drops, Esc cancels.
    EXPECT_EQ(source->QueryContinueDrag(FALSE, MK_LBUTTON), S_OK);
    EXPECT_EQ(source->QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source->QueryContinueDrag(TRUE, MK_LBUTTON), DRAGDROP_S_CANCEL);
    *effect = DROPEFFECT_NONE;
    return DRAGDROP_S_CANCEL;
  });
  const int distance = GetSystemMetrics(SM_CXDRAG);
  press_and_move(box, before(box, 4), distance);
  EXPECT_EQ(drags, 0);
  EXPECT_EQ(box.selection(), std::make_pair(std::size_t{4}, std::size_t{4}));
  box.select(1, 8);
  press_and_move(box, before(box, 4), distance + 1);
  EXPECT_EQ(drags, 1);
  // A cancelled drag leaves the text and the selection.
  EXPECT_EQ(box.text(), u"ab\r\ncd\U0001F600ef");
  EXPECT_EQ(box.selection(), std::make_pair(std::size_t{1}, std::size_t{8}));
  // A press outside the selection selects as before.
  press_and_move(box, before(box, 0), distance + 1);
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(box.selection().first, 0U);
}

// Text dragged over a box near its far edge scrolls the box on; in the
// middle it stays.
TEST_F(TextBoxTest, DraggedOverNearAnEdgeScrolls) {
  const ComRef<IDataObject> data = morvane::win32::new_text_data(u"x");
  for (const bool wrapped : {false, true}) {
    SCOPED_TRACE(wrapped ? "wrapped" : "one line");
    std::u16string text;
    for (int i = 0; i < 300; ++i) text += wrapped ? u"line\r\n" : u"x";
    TextBox& box = make(wrapped, text);
    // The start shown: the first line, or the first character on screen.
    const auto start_shown = [&] {
      return wrapped ? box.first_visible_line() == 0 : box.character_rect(0).bottom > 0;
    };
    RECT client{};
    GetClientRect(box.window(), &client);
    DWORD effect = kCopyOrMove;
    const POINTL middle = on_screen(box, {client.right / 2, client.bottom / 2});
    ASSERT_EQ(box.drop_target()->DragEnter(data.get(), MK_LBUTTON, middle, &effect), S_OK);
    EXPECT_TRUE(start_shown());
    const POINT edge = wrapped ? POINT{client.right / 2, client.bottom - 2}
                               : POINT{client.right - 2, client.bottom / 2};
    effect = kCopyOrMove;
    EXPECT_EQ(box.drop_target()->DragOver(MK_LBUTTON, on_screen(box, edge), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    EXPECT_FALSE(start_shown());
    EXPECT_EQ(box.drop_target()->DragLeave(), S_OK);
    EXPECT_EQ(box.text(), text);
  }
}

}  // namespace
