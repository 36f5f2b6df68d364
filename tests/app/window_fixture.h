// What the offscreen window tests share: a built and shown main window, its
// controls by name, and its boxes read and written as UTF-8 so that rows can
// spell out bytes.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "main_window.h"
#include "qt_text.h"
#include "text_codec.h"
#include "window_description.h"

namespace morvane::test {

inline QtMessageHandler previous_message_handler = nullptr;

// The offscreen platform cannot raise a window or pass size hints; the window
// asks for both, and the notices would bury real failures.
inline void drop_offscreen_notices(QtMsgType type, const QMessageLogContext& context,
                                   const QString& message) {
  if (message.startsWith(QLatin1String("This plugin does not support"))) return;
  previous_message_handler(type, context, message);
}

inline void install_offscreen_notice_filter() {
  previous_message_handler = qInstallMessageHandler(drop_offscreen_notices);
}

inline QString qt_name(std::string_view name) {
  return qstring_from_utf8(name);
}

inline QByteArray bytes_of(const std::optional<std::string>& text) {
  return text ? QByteArray(text->data(), static_cast<qsizetype>(text->size())) : QByteArray();
}

inline std::string_view view_of(const QByteArray& bytes) {
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

class WindowFixture {
 public:
  // Builds and shows the main window; false when it could not be built.
  bool open() {
    window_ = create_main_window();
    if (window_ == nullptr) return false;
    show_main_window(*window_);
    return QTest::qWaitForWindowExposed(window_.get());
  }
  void close() { window_.reset(); }

  [[nodiscard]] MainWindow& window() const { return *window_; }
  [[nodiscard]] QWidget* control(std::string_view name) const {
    return window_->findChild<QWidget*>(qt_name(name), Qt::FindDirectChildrenOnly);
  }
  [[nodiscard]] TextBox& box(std::string_view name) const { return window_->edit_box(name); }

  // A box's text as UTF-8, nothing when it is empty.
  [[nodiscard]] std::optional<std::string> read_box(std::string_view name) const {
    const std::u16string text = window_->box_text(name);
    if (text.empty()) return std::nullopt;
    return convert_utf16_to_utf8_with_replacement(text).text;
  }
  void write_box(std::string_view name, std::optional<std::string_view> utf8) {
    window_->set_box_text(name, convert_utf8_to_utf16_with_replacement(utf8.value_or("")));
  }

  [[nodiscard]] static QString focused_name() {
    const QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QString("(none)");
  }

 private:
  std::unique_ptr<MainWindow> window_;
};

}  // namespace morvane::test
