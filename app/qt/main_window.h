// The main window in Qt Widgets and its builder. The window is made from its
// constant description alone (window_description.h); controls are found by
// their names, which are also their object names.
#pragma once

#include <QMargins>
#include <QObject>
#include <QWidget>
#include <deque>
#include <memory>
#include <string_view>

#include "script_host.h"
#include "text_boxes.h"
#include "window_description.h"
#include "window_layer.h"

namespace morvane {

// `脚本组件`: a child object that shows nothing and owns the window's
// script host, which lives exactly as long as the window.
class ScriptComponent final : public QObject {
  Q_OBJECT

 public:
  explicit ScriptComponent(QObject* parent) : QObject(parent) {}

  ScriptHost& host() { return host_; }

 private:
  ScriptHost host_;
};

class MainWindow final : public QWidget, public WindowLayer {
  Q_OBJECT

 public:
  explicit MainWindow(const WindowDescription& description);

  [[nodiscard]] const WindowDescription& description() const { return description_; }

  // The edit box the builder made under that name.
  [[nodiscard]] TextBox& edit_box(std::string_view name) const;

  ScriptHost& script_host() override;
  [[nodiscard]] std::u16string box_text(std::string_view box) const override;
  void set_box_text(std::string_view box, std::u16string_view text) override;
  void put_caret_at_end(std::string_view box) override;
  ClipboardRead clipboard_text() override;
  void set_clipboard_text(std::u16string_view text) override;
  void show_failure(std::string_view box, std::u16string_view message) override;

  // Runs a button's handler, or, while one runs, queues it to run after: a
  // clipboard read handles events while it waits, and a press must not nest.
  void run_command(Handler handler);

 protected:
  // Keys as the window sees them before the focused control does.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend void show_main_window(MainWindow& window);

  // Shrinks the client area so that the whole window, frame included, keeps
  // its described size once the platform reports a frame.
  void fit_frame();

  // The one size of the window's client area, kept whatever the platform does.
  void keep_size(int width, int height);
  static bool compositor_sets_states();
  void run_guarded(Handler handler);
  // Gives back the described description of a box that showed a failure.
  void clear_failure();

  const WindowDescription& description_;
  std::string failure_box_;  // the box whose description says why, if any
  QMargins fitted_frame_;
  QSize kept_size_;
  bool command_running_ = false;
  std::deque<Handler> queued_commands_;
};

// Build steps up to the created handler: the window, hidden, at its centred
// place, with every control and binding. Null when anything cannot be made.
std::unique_ptr<MainWindow> create_main_window(
    const WindowDescription& description = main_window_description());

// The last build step: show the window and activate it explicitly, since
// without a window manager nothing else gives it the keyboard focus.
void show_main_window(MainWindow& window);

}  // namespace morvane
