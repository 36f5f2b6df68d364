#include "clipboard.h"

#include <poll.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <chrono>

#include "qt_text.h"
#include "text_codec.h"
#include "x11_selection_reader.h"

namespace morvane {
namespace {

using Clock = std::chrono::steady_clock;

// Longest stretch without handling the window's events while a read waits.
constexpr std::chrono::milliseconds kEventSlice{10};

// Waits for the reader's connection, handling the window's events at least
// every slice so that it repaints, answers pings and can be closed. While
// pieces arrive faster than that, the events wait for the slice to end: a
// pass through Qt's event loop for every piece would slow a large transfer
// several times over.
bool wait_handling_events(int descriptor, Clock::time_point deadline,
                          const std::function<bool()>& keep_waiting) {
  static Clock::time_point last_handled{};
  for (;;) {
    if (Clock::now() - last_handled >= kEventSlice) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      last_handled = Clock::now();
      if (!keep_waiting()) return false;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return true;
    const auto until = std::min(deadline, last_handled + kEventSlice);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    pollfd ready{descriptor, POLLIN, 0};
    if (poll(&ready, 1,
             static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0))) != 0) {
      return true;
    }
  }
}

// Qt's view of the clipboard: the program's own content, and every platform
// but X11. The MIME bytes cross through our own decoder, as on X11.
ClipboardRead read_through_qt(const QClipboard& clipboard) {
  const QMimeData* data = clipboard.mimeData(QClipboard::Clipboard);
  if (data == nullptr) return {ClipboardState::kNoText, {}};
  if (clipboard.ownsClipboard()) {
    if (!data->hasText()) return {ClipboardState::kNoText, {}};
    return {ClipboardState::kText, std::u16string(utf16_view(data->text()))};
  }
  for (const char* format : {"text/plain;charset=utf-8", "text/plain"}) {
    if (!data->hasFormat(QLatin1String(format))) continue;
    const QByteArray bytes = data->data(QLatin1String(format));
    return {ClipboardState::kText, convert_utf8_to_utf16_with_replacement(std::string_view(
                                       bytes.constData(), static_cast<std::size_t>(bytes.size())))};
  }
  return {ClipboardState::kNoText, {}};
}

}  // namespace

ClipboardRead get_clipboard_text(const std::function<bool()>& keep_waiting) {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return {};
  // Another program's X11 selection goes through our reader alone, never Qt's:
  // Qt's drops a leading U+FEFF, waits long and has no bound.
  if (QGuiApplication::platformName() == QLatin1String("xcb") && !clipboard->ownsClipboard()) {
    return read_x11_selection(Selection::kClipboard,
                              [&](int descriptor, Clock::time_point deadline) {
                                return wait_handling_events(descriptor, deadline, keep_waiting);
                              });
  }
  return read_through_qt(*clipboard);
}

void put_clipboard_text(std::u16string_view text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  clipboard->setText(to_qstring(text), QClipboard::Clipboard);
}

}  // namespace morvane
