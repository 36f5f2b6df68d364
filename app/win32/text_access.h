// What a screen reader's provider asks of an edit box: its text, selection
// and layout. Positions count UTF-16 units of the text; points and
// rectangles are in the box's client coordinates.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string_view>
#include <utility>

namespace morvane::win32 {

class TextAccess {
 public:
  virtual ~TextAccess() = default;

  [[nodiscard]] virtual HWND window() const = 0;
  [[nodiscard]] virtual std::u16string_view text() const = 0;
  [[nodiscard]] virtual bool multi_line() const = 0;

  // [start, end) of the selection; start == end is the caret.
  [[nodiscard]] virtual std::pair<std::size_t, std::size_t> selection() const = 0;
  // Selects [start, end), clamped to character boundaries, and scrolls its
  // end into view.
  virtual void select(std::size_t start, std::size_t end) = 0;

  // Lines as laid out on screen: a wrapped line is a line of its own.
  [[nodiscard]] virtual std::size_t line_count() const = 0;
  [[nodiscard]] virtual std::size_t line_of(std::size_t position) const = 0;
  [[nodiscard]] virtual std::size_t line_start(std::size_t line) const = 0;
  [[nodiscard]] virtual std::size_t first_visible_line() const = 0;
  [[nodiscard]] virtual std::size_t visible_line_count() const = 0;
  // The rectangle of the character at `position`; empty when it is not on
  // screen.
  [[nodiscard]] virtual RECT character_rect(std::size_t position) const = 0;
  // The character under `point`, or the nearest one.
  [[nodiscard]] virtual std::size_t character_at(POINT point) const = 0;
  // Scrolls so that `position` is on screen.
  virtual void scroll_to(std::size_t position) = 0;

  // Character boundaries: a surrogate pair, CR LF and a letter with its
  // marks are one character.
  [[nodiscard]] virtual std::size_t next_character(std::size_t position) const = 0;
  [[nodiscard]] virtual std::size_t previous_character(std::size_t position) const = 0;
  // The word around `position`, as a double-click selects it.
  [[nodiscard]] virtual std::pair<std::size_t, std::size_t> word_at(std::size_t position) const = 0;
};

}  // namespace morvane::win32
