// An edit box of our own for texts of many megabytes, in place of EDIT: the
// text stays in one std::u16string, line breaks for wrapping come from cached
// per-character advances (line_wrapper.h), and only the lines on screen are
// drawn. Undo keeps the edits, not copies of the text (undo_history.h).
//
// The window class "MorvaneTextBox" is one line, scrolling sideways, unless
// its style has ES_MULTILINE: then it wraps anywhere at its width and
// scrolls by lines. The box object lives as long as its window.
// WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH work as on EDIT (WM_SETTEXT
// forgets the undo steps), so that tools outside can read and set it.
// The selection drags out, and text drops in, through OLE
// (text_box_drag.h), when the thread has OLE initialized.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <ole2.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "line_wrapper.h"
#include "text_access.h"
#include "undo_history.h"

namespace morvane::win32 {

class DropTarget;

class TextBox final : public TextAccess {
 public:
  static constexpr wchar_t kClassName[] = L"MorvaneTextBox";

  // Registers the window class once; false when the system refused it.
  static bool register_class(HINSTANCE instance);
  // The box of a window of the class, or null.
  static TextBox* from(HWND window);

  // Told of every change, as a screen reader's provider must be, and asked
  // first for WM_GETOBJECT (0: the system answers).
  class Observer {
   public:
    virtual ~Observer() = default;
    virtual void text_changed() = 0;
    virtual void selection_changed() = 0;
    virtual LRESULT object_asked(WPARAM w, LPARAM l) = 0;
  };
  // Null for none; the observer outlives the box or is unset first.
  void set_observer(Observer* observer) { observer_ = observer; }

  TextBox(const TextBox&) = delete;
  TextBox& operator=(const TextBox&) = delete;
  ~TextBox() override;

  // Replaces the whole text, caret at the start and the view at the top; as
  // one undo step when `undoable`, else forgetting every step.
  void set_text(std::u16string_view text, bool undoable);
  // Replaces [start, end) by `text` as an edit of the user's: undoable,
  // caret after the inserted text.
  void replace_range(std::ptrdiff_t start, std::ptrdiff_t end, std::u16string_view text);

  [[nodiscard]] std::ptrdiff_t caret() const { return caret_; }
  [[nodiscard]] std::ptrdiff_t anchor() const { return anchor_; }
  [[nodiscard]] bool can_undo() const { return history_.can_undo(); }
  [[nodiscard]] bool can_redo() const { return history_.can_redo(); }
  void undo();
  void redo();
  void cut();
  void copy() const;
  void paste();
  void select_all();

  // TextAccess
  [[nodiscard]] HWND window() const override { return window_; }
  [[nodiscard]] std::u16string_view text() const override { return text_; }
  [[nodiscard]] bool multi_line() const override { return wraps_; }
  [[nodiscard]] std::pair<std::size_t, std::size_t> selection() const override;
  void select(std::size_t start, std::size_t end) override;
  [[nodiscard]] std::size_t line_count() const override;
  [[nodiscard]] std::size_t line_of(std::size_t position) const override;
  [[nodiscard]] std::size_t line_start(std::size_t line) const override;
  [[nodiscard]] std::size_t first_visible_line() const override;
  [[nodiscard]] std::size_t visible_line_count() const override;
  [[nodiscard]] RECT character_rect(std::size_t position) const override;
  [[nodiscard]] std::size_t character_at(POINT point) const override;
  void scroll_to(std::size_t position) override;
  [[nodiscard]] std::size_t next_character(std::size_t position) const override;
  [[nodiscard]] std::size_t previous_character(std::size_t position) const override;
  [[nodiscard]] std::pair<std::size_t, std::size_t> word_at(std::size_t position) const override;

  // What the box registers for drops on it, for tests to drive; null when
  // it could not be made.
  [[nodiscard]] IDropTarget* drop_target() const;
  // What runs a drag of the selection out, as DoDragDrop does (which it is
  // unless set): the data, the source, the effects allowed, the effect.
  using DragLoop = std::function<HRESULT(IDataObject*, IDropSource*, DWORD, DWORD*)>;
  void set_drag_loop(DragLoop loop) { drag_loop_ = std::move(loop); }

  // How far word boundaries are looked for around a position, so that a
  // word costs the same in a large text as in a small one.
  static constexpr std::ptrdiff_t kWordWindow = 1024;

 private:
  TextBox(HWND window, bool wraps);
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle(UINT message, WPARAM w, LPARAM l);

  enum class EditKind { kTyping, kOther };
  // The one place the user's edits go through.
  void edit(std::ptrdiff_t start, std::ptrdiff_t end, std::u16string_view inserted, EditKind kind);
  void apply(std::ptrdiff_t start, std::ptrdiff_t removed_length, std::u16string_view inserted);
  void insert_typed(std::u16string_view typed);
  void erase(std::ptrdiff_t start, std::ptrdiff_t end);
  void erase_selection_or(std::ptrdiff_t start, std::ptrdiff_t end);
  void move_caret(std::ptrdiff_t position, bool select);
  void move_by_lines(std::ptrdiff_t lines, bool select, bool scroll);
  void set_selection(std::ptrdiff_t anchor, std::ptrdiff_t caret);
  [[nodiscard]] std::ptrdiff_t end_of_line() const;
  [[nodiscard]] std::ptrdiff_t next_word(std::ptrdiff_t position) const;
  [[nodiscard]] std::ptrdiff_t previous_word(std::ptrdiff_t position) const;
  [[nodiscard]] std::pair<std::ptrdiff_t, std::ptrdiff_t> line_around(
      std::ptrdiff_t position) const;
  void after_change();
  void after_caret_change();
  void notify_parent(WORD code) const;

  bool key_down(WPARAM key);
  void typed_character(char16_t c);
  void mouse_down(POINT point, bool shift, bool double_click);
  void drag_to(POINT point);
  void context_menu(POINT screen);

  // Drag and drop. The drop target calls drag_over, drag_left and drop,
  // with the screen points OLE gives.
  friend class DropTarget;
  [[nodiscard]] bool in_selection(POINT point) const;
  void drag_selection_out();
  [[nodiscard]] DWORD drop_effect(DWORD keys, DWORD allowed) const;
  DWORD drag_over(POINT screen, DWORD keys, DWORD allowed);
  void drag_left();
  DWORD drop(POINT screen, DWORD keys, DWORD allowed, IDataObject* data);
  void drag_scroll(POINT point);
  void start_composition();

  // Layout, in client coordinates.
  void set_font(HFONT font);
  [[nodiscard]] int margin() const;
  [[nodiscard]] int line_height() const { return line_height_; }
  [[nodiscard]] int visible_lines() const;
  [[nodiscard]] double wrap_width() const;
  void wrap_all();
  void update_scroll_bar();
  void scroll_lines_to(std::ptrdiff_t first);
  void ensure_caret_visible();
  void place_caret();
  // Where a caret at `position` goes, far off when it is not on screen.
  [[nodiscard]] POINT caret_point(std::ptrdiff_t position) const;
  // The text of one line on screen: [start, end) and where it starts.
  struct ShownLine {
    std::ptrdiff_t start = 0;
    std::ptrdiff_t end = 0;
    int x = 0;
    int y = 0;
  };
  [[nodiscard]] std::ptrdiff_t line_index(std::ptrdiff_t position) const;
  [[nodiscard]] std::ptrdiff_t line_begin(std::ptrdiff_t line) const;
  [[nodiscard]] std::ptrdiff_t line_end(std::ptrdiff_t line) const;
  [[nodiscard]] std::ptrdiff_t lines() const;
  [[nodiscard]] ShownLine shown_line(std::ptrdiff_t line) const;
  // The x of `position` on its shown line (clamped to it).
  [[nodiscard]] int x_of(const ShownLine& shown, std::ptrdiff_t position) const;
  // The caret place nearest to `x` on the shown line.
  [[nodiscard]] std::ptrdiff_t position_on(const ShownLine& shown, int x) const;
  [[nodiscard]] std::ptrdiff_t position_at(POINT point) const;
  [[nodiscard]] std::ptrdiff_t line_at(int y) const;
  [[nodiscard]] double width_of(std::ptrdiff_t position, std::ptrdiff_t* next) const;
  void paint(HDC target, const RECT& area);
  void draw_line(HDC dc, const ShownLine& shown);

  HWND window_;
  const bool wraps_;
  Observer* observer_ = nullptr;
  std::u16string text_;
  std::ptrdiff_t caret_ = 0;
  std::ptrdiff_t anchor_ = 0;
  // Kept across Up and Down, as editors do.
  int goal_x_ = -1;
  HFONT font_ = nullptr;
  HDC measure_dc_ = nullptr;
  int line_height_ = 16;
  int ascent_ = 13;
  // What U+0000 is drawn as.
  char16_t null_shown_ = u'?';
  CharacterWidths widths_;
  LineWrapper wrapper_{widths_};
  // The wrapped box's first line shown; the one-line box's first character.
  std::ptrdiff_t first_line_ = 0;
  std::ptrdiff_t scroll_start_ = 0;
  UndoHistory<std::u16string> history_;
  bool focused_ = false;
  bool selecting_ = false;
  POINT drag_point_{};
  // A press inside the selection: a move past the drag distance drags it
  // out, a release places the caret there.
  bool drag_pending_ = false;
  POINT press_point_{};
  // While the selection is dragged out: a drop back in moves it.
  bool dragging_out_ = false;
  // Cleared when the box goes while its drag runs.
  bool* alive_ = nullptr;
  DropTarget* drop_target_ = nullptr;
  DragLoop drag_loop_ = &DoDragDrop;
  // Where a drop would go, or -1; and when dragging over last scrolled.
  std::ptrdiff_t drop_caret_ = -1;
  ULONGLONG drag_scrolled_at_ = 0;
  // A press soon after a double-click, near it, is a triple-click.
  DWORD double_click_time_ = 0;
  POINT double_click_point_{};
  bool double_clicked_ = false;
  // A high surrogate typed, waiting for its low half.
  char16_t pending_high_ = 0;
  // The back buffer, kept while the size stays.
  HDC buffer_dc_ = nullptr;
  HBITMAP buffer_ = nullptr;
  HGDIOBJ buffer_old_ = nullptr;
  SIZE buffer_size_{};
};

}  // namespace morvane::win32
