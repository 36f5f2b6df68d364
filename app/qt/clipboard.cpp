#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <chrono>

#include "qt_text.h"
#include "text_codec.h"
#include "x11_selection.h"

namespace morvane {
namespace {

// As long as Qt waits for a selection owner.
constexpr std::chrono::milliseconds kSelectionTimeout{5000};

}  // namespace

ClipboardRead get_clipboard_text() {
  const QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return {};
  // Qt's X11 text conversion drops a leading U+FEFF, so another program's
  // UTF-8 is read as it comes. The program's own content, and every other
  // platform, go through Qt, which keeps the text exact there.
  if (QGuiApplication::platformName() == QLatin1String("xcb") && !clipboard->ownsClipboard()) {
    SelectionText selection = read_clipboard_selection_utf8(kSelectionTimeout);
    if (selection.status == SelectionRead::kText) {
      return {ClipboardState::kText, convert_utf8_to_utf16_with_replacement(selection.text)};
    }
  }
  const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
  if (data == nullptr || !data->hasText()) return {ClipboardState::kNoText, {}};
  return {ClipboardState::kText, std::u16string(utf16_view(data->text()))};
}

void put_clipboard_text(std::u16string_view text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return;
  clipboard->setText(to_qstring(text), QClipboard::Clipboard);
}

}  // namespace morvane
