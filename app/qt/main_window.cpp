#include "main_window.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <stdexcept>
#include <vector>

#include "caption_widgets.h"
#include "clipboard.h"
#include "placement.h"
#include "qt_text.h"
#include "window_manager_hints.h"

namespace morvane {
namespace {

// The application icon, as a Qt resource.
constexpr auto kIcon = ":/morvane/morvane.svg";

QString qt_name(std::string_view name) {
  return qstring_from_utf8(name);
}

QWidget* make_label(const ControlDescription& control, QWidget& window, bool multi_line) {
  // A wrapped label breaks its lines between words.
  QLabel* label = multi_line ? new WrappedLabel(qstring_from_utf8(control.text), &window)
                             : new QLabel(qstring_from_utf8(control.text), &window);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(multi_line);
  label->setAlignment(multi_line ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignCenter);
  // Filled with the face colour, text in the palette's window-text colour:
  // black on a light face, light on a dark theme's face.
  label->setAutoFillBackground(true);
  label->setBackgroundRole(QPalette::Window);
  label->setForegroundRole(QPalette::WindowText);
  return label;
}

QObject* make_control(const ControlDescription& control, QWidget& window) {
  switch (control.kind) {
    case ControlKind::kOneLineEditBox:
      return new TextBox(TextView::Lines::kOne, &window);
    case ControlKind::kMultiLineEditBox:
      return new TextBox(TextView::Lines::kWrapped, &window);
    case ControlKind::kScriptComponent:
      return new ScriptComponent(&window);
    case ControlKind::kPushButton: {
      // A caption wider than its button wraps between words rather than
      // being cut (a large desktop font).
      auto* button = new WrappingButton(qstring_from_utf8(control.text), &window);
      button->setAutoDefault(false);
      button->setDefault(false);
      return button;
    }
    case ControlKind::kLabel:
      return make_label(control, window, false);
    case ControlKind::kMultiLineLabel:
      return make_label(control, window, true);
  }
  return nullptr;
}

QFont box_font(const FontDescription& description) {
  // The default face at a fixed pixel height, nothing else set.
  QFont font = QApplication::font();
  font.setPixelSize(description.pixel_height);
  font.setWeight(static_cast<QFont::Weight>(description.weight));
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

void place_control(const ControlDescription& control, QWidget& widget, const QFont& font) {
  const Place& place = control.place;
  widget.setGeometry(place.left, place.top, place.width, place.height);
  widget.setFocusPolicy(control.takes_focus ? Qt::StrongFocus : Qt::NoFocus);
  if (control.font == ControlFont::kBoxFont) widget.setFont(font);
  widget.setAccessibleName(qstring_from_utf8(control.accessible_name));
  widget.setAccessibleDescription(qstring_from_utf8(control.accessible_description));
  if (!control.tooltip.empty()) widget.setToolTip(qstring_from_utf8(control.tooltip));
}

// Qt gives a plain top-level widget the client role, which AT-SPI reads as a
// filler; the main window is a window.
QAccessibleInterface* main_window_accessible(const QString& /*class_name*/, QObject* object) {
  auto* window = qobject_cast<MainWindow*>(object);
  return window != nullptr ? new QAccessibleWidget(window, QAccessible::Window) : nullptr;
}

// Under a theme with a larger font a label's lines may not fit its described
// height; it then takes the free space below it rather than being cut.
void fit_labels(MainWindow& window) {
  const WindowDescription& description = window.description();
  std::vector<Place> places;
  for (const ControlDescription& control : description.controls) {
    if (control.kind != ControlKind::kScriptComponent) places.push_back(control.place);
  }
  for (const ControlDescription& control : description.controls) {
    if (control.kind != ControlKind::kLabel && control.kind != ControlKind::kMultiLineLabel) {
      continue;
    }
    auto* label = window.findChild<QLabel*>(qt_name(control.name), Qt::FindDirectChildrenOnly);
    if (label == nullptr) continue;
    const int needed =
        label->wordWrap() ? label->heightForWidth(control.place.width) : label->sizeHint().height();
    const Place place = grown_to_fit(control.place, needed, places, description.height);
    label->setGeometry(place.left, place.top, place.width, place.height);
  }
}

bool bind_events(MainWindow& window) {
  for (const EventBinding& binding : window.description().bindings) {
    if (binding.event != Event::kClick) continue;
    auto* button =
        window.findChild<QAbstractButton*>(qt_name(binding.source), Qt::FindDirectChildrenOnly);
    if (button == nullptr) return false;
    const Handler handler = binding.handler;
    QObject::connect(button, &QAbstractButton::clicked, &window,
                     [&window, handler] { window.run_command(handler); });
  }
  return true;
}

void raise_created(MainWindow& window) {
  for (const EventBinding& binding : window.description().bindings) {
    if (binding.event == Event::kCreated) binding.handler(window);
  }
}

}  // namespace

MainWindow::MainWindow(const WindowDescription& description) : description_(description) {
  static const bool accessible_factory_installed = [] {
    QAccessible::installFactory(main_window_accessible);
    return true;
  }();
  static_cast<void>(accessible_factory_installed);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(qt_name(description.caption));
  setWindowIcon(QIcon(QString::fromLatin1(kIcon)));
  keep_size(description.width, description.height);
  setBackgroundRole(QPalette::Window);
  setAutoFillBackground(true);
}

TextBox& MainWindow::edit_box(std::string_view name) const {
  auto* box = findChild<TextBox*>(qt_name(name), Qt::FindDirectChildrenOnly);
  if (box == nullptr) throw std::logic_error("no edit box of that name");
  return *box;
}

ScriptHost& MainWindow::script_host() {
  auto* component =
      findChild<ScriptComponent*>(qt_name(control::kScriptComponent), Qt::FindDirectChildrenOnly);
  if (component == nullptr) throw std::logic_error("no script component");
  return component->host();
}

std::u16string MainWindow::box_text(std::string_view box) const {
  return std::u16string(utf16_view(edit_box(box).text()));
}

void MainWindow::set_box_text(std::string_view box, std::u16string_view text) {
  edit_box(box).replace_contents(to_qstring(text));
}

void MainWindow::put_caret_at_end(std::string_view box) {
  TextBox& edit = edit_box(box);
  edit.select(edit.text().size(), 0);
}

ClipboardRead MainWindow::clipboard_text() {
  // Closing the window gives up a pending read.
  return get_clipboard_text([this] { return isVisible(); });
}

void MainWindow::set_clipboard_text(std::u16string_view text) {
  put_clipboard_text(text);
}

void MainWindow::show_failure(std::string_view box, std::u16string_view message) {
  QWidget& widget = edit_box(box);
  const QString text = to_qstring(message);
  // Under the box's top edge, where the eye is after pressing the button.
  QToolTip::showText(widget.mapToGlobal(QPoint(0, 0)), text, &widget);
  widget.setAccessibleDescription(text);
  failure_box_ = std::string(box);
}

void MainWindow::clear_failure() {
  if (failure_box_.empty()) return;
  if (const ControlDescription* control = find_control(description_, failure_box_)) {
    edit_box(failure_box_).setAccessibleDescription(qt_name(control->accessible_description));
  }
  QToolTip::hideText();
  failure_box_.clear();
}

void MainWindow::run_command(Handler handler) {
  if (command_running_) {
    queued_commands_.push_back(handler);
    return;
  }
  command_running_ = true;
  run_guarded(handler);
  // Presses made meanwhile, in order; a closed window runs no more.
  while (!queued_commands_.empty() && isVisible()) {
    const Handler next = queued_commands_.front();
    queued_commands_.pop_front();
    run_guarded(next);
  }
  queued_commands_.clear();
  command_running_ = false;
}

void MainWindow::run_guarded(Handler handler) {
  // No C++ exception crosses into Qt's event loop: a command that throws (out
  // of memory on a huge text, say) changes nothing further and the window
  // goes on.
  clear_failure();
  try {
    handler(*this);
  } catch (const std::exception&) {
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Escape:
        close();
        return true;
      case Qt::Key_F1:
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The window has one size. Where the platform maximises it anyway (Qt's
  // own title bar or the compositor on Wayland), that is taken back.
  // The request goes back once the compositor's change has been applied.
  if (event->type() == QEvent::WindowStateChange && (isMaximized() || isFullScreen())) {
    QMetaObject::invokeMethod(this, &QWidget::showNormal, Qt::QueuedConnection);
  }
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // A window manager reports its frame only after the window is mapped.
  if (isVisible()) fit_frame();
}

void MainWindow::fit_frame() {
  const QWindow* handle = windowHandle();
  if (handle == nullptr) return;
  const QMargins frame = handle->frameMargins();
  if (frame == fitted_frame_) return;
  fitted_frame_ = frame;
  const Size client =
      client_size_within({description_.width, description_.height},
                         {frame.left(), frame.top(), frame.right(), frame.bottom()});
  keep_size(client.width, client.height);
}

bool MainWindow::compositor_sets_states() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void MainWindow::keep_size(int width, int height) {
  kept_size_ = QSize(width, height);
  if (!compositor_sets_states()) {
    setFixedSize(kept_size_);
    return;
  }
  // A Wayland compositor may maximise the window whatever its size limits,
  // and a client that then keeps its size ends with a protocol error; so the
  // size is not fixed there but restored after every change.
  setMinimumSize(kept_size_);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  resize(kept_size_);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (compositor_sets_states() && windowState() == Qt::WindowNoState && size() != kept_size_) {
    resize(kept_size_);
  }
}

std::unique_ptr<MainWindow> create_main_window(const WindowDescription& description) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return nullptr;
  try {
    auto window = std::make_unique<MainWindow>(description);
    const QRect screen_area = screen->geometry();
    // move() places the frame's corner, as the centring formula means.
    const Point place = centred_place({screen_area.width(), screen_area.height()},
                                      {description.width, description.height});
    window->move(screen_area.topLeft() + QPoint(place.x, place.y));
    window->installEventFilter(window.get());

    const QFont font = box_font(description.box_font);
    QWidget* previous_in_focus_order = nullptr;
    for (const ControlDescription& control : description.controls) {
      QObject* object = make_control(control, *window);
      if (object == nullptr) return nullptr;
      object->setObjectName(qt_name(control.name));
      auto* widget = qobject_cast<QWidget*>(object);
      if (widget == nullptr) continue;  // the script component shows nothing
      place_control(control, *widget, font);
      widget->installEventFilter(window.get());
      if (control.takes_focus) {
        if (previous_in_focus_order != nullptr) {
          QWidget::setTabOrder(previous_in_focus_order, widget);
        }
        previous_in_focus_order = widget;
      }
    }
    fit_labels(*window);
    if (!bind_events(*window)) return nullptr;
    // The commands rely on these; a description without them cannot be built.
    static_cast<void>(window->edit_box(control::kSourceBox));
    static_cast<void>(window->edit_box(control::kResultBox));
    static_cast<void>(window->script_host());
    raise_created(*window);
    return window;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void show_main_window(MainWindow& window) {
  // Before the window is mapped, so that the window manager reads the hints
  // when it takes the window on; Qt wrote its own when it made the window.
  window.winId();
  ask_for_one_size(window);
  window.show();
  window.raise();
  window.activateWindow();
  window.fit_frame();
}

}  // namespace morvane
