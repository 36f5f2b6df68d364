// The main window on the Win32 API, built from the shared description alone:
// each described control becomes a child window of its kind, each binding a
// handler the window procedure calls. The window object is bound to its HWND
// at WM_NCCREATE; places are written at 96 DPI and scaled with MulDiv.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "failure.h"
#include "placement.h"
#include "script_host.h"
#include "window_description.h"
#include "window_layer.h"

namespace morvane::win32 {

// Destroys the window it owns.
struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using OwnedWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using OwnedFont = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

class MainWindow final : public WindowLayer {
 public:
  // Builds the window hidden, runs the created handler, shows and activates
  // it; or the system's reason why the window or a control could not be made.
  static std::variant<std::unique_ptr<MainWindow>, Failure> build(
      HINSTANCE instance, const WindowDescription& description);

  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() override;

  [[nodiscard]] HWND handle() const { return window_.get(); }
  // The child window of a described control, or null.
  [[nodiscard]] HWND child(std::string_view name) const;
  // The described name of a child window, or empty.
  [[nodiscard]] std::string_view name_of(HWND child) const;
  // Esc closes, Tab moves the focus in order, Enter presses a focused button
  // and starts a new line in the result box; true when `message` was handled.
  bool pre_translate(MSG& message);
  // Told the name of each button clicked, before its handlers run.
  void set_click_observer(std::function<void(std::string_view)> observer) {
    click_observer_ = std::move(observer);
  }
  [[nodiscard]] UINT dpi() const { return dpi_; }
  // A balloon at a box with `text` (why a conversion failed, say), until the
  // next key, click, move or deactivation.
  void show_tip(std::string_view box, std::u16string_view text);
  void hide_tip();
  // Told of each tip shown (its box and text, and whether it shows) and of
  // each hidden (an empty box).
  void set_tip_observer(std::function<void(std::string_view, std::u16string_view, bool)> observer) {
    tip_observer_ = std::move(observer);
  }

  // WindowLayer
  ScriptHost& script_host() override { return host_; }
  [[nodiscard]] std::u16string box_text(std::string_view box) const override;
  void set_box_text(std::string_view box, std::u16string_view text) override;
  void put_caret_at_end(std::string_view box) override;
  ClipboardRead clipboard_text() override;
  void set_clipboard_text(std::u16string_view text) override;
  void show_failure(std::string_view box, std::u16string_view message) override;

 private:
  struct Child {
    const ControlDescription* description;
    HWND window;
  };

  explicit MainWindow(const WindowDescription& description) : description_(description) {}
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle_message(UINT message, WPARAM w, LPARAM l);
  MaybeFailure make_controls(HINSTANCE instance);
  [[nodiscard]] bool is_button(HWND window) const;
  void apply_dpi(UINT dpi);
  void lay_out_label(const Child& label);
  void run_handler(std::string_view source, Event event);

  const WindowDescription& description_;
  ScriptHost host_;
  OwnedWindow window_;
  std::vector<Child> children_;
  OwnedFont box_font_;
  OwnedFont gui_font_;  // the message font
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  Size outer_{};  // the outer size the window keeps
  HWND remembered_focus_ = nullptr;
  std::function<void(std::string_view)> click_observer_;
  OwnedWindow tip_;
  std::function<void(std::string_view, std::u16string_view, bool)> tip_observer_;
  // What screen readers see of each edit box; gone before the boxes are.
  class BoxAutomation;
  struct BoxAutomationDeleter {
    void operator()(BoxAutomation* automation) const;
  };
  std::vector<std::unique_ptr<BoxAutomation, BoxAutomationDeleter>> automation_;
};

}  // namespace morvane::win32
