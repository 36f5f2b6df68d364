#include "win32_clipboard.h"

#include <cstring>
#include <cwchar>
#include <memory>

#include "win32_text.h"

namespace morvane::win32 {
namespace {

constexpr int kOpenTries = 10;
constexpr DWORD kOpenPause = 20;  // milliseconds between tries

// Closes the clipboard that it opened.
class OpenedClipboard {
 public:
  explicit OpenedClipboard(HWND owner) {
    for (int i = 0; i < kOpenTries && !open_; ++i) {
      if (i > 0) Sleep(kOpenPause);
      open_ = OpenClipboard(owner) != 0;
    }
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

// Unlocks the memory that it locked.
class LockedMemory {
 public:
  explicit LockedMemory(HGLOBAL memory) : memory_(memory), data_(GlobalLock(memory)) {}
  LockedMemory(const LockedMemory&) = delete;
  LockedMemory& operator=(const LockedMemory&) = delete;
  ~LockedMemory() {
    if (data_ != nullptr) GlobalUnlock(memory_);
  }
  [[nodiscard]] void* data() const { return data_; }

 private:
  HGLOBAL memory_;
  void* data_;
};

struct GlobalFreer {
  void operator()(void* memory) const { GlobalFree(static_cast<HGLOBAL>(memory)); }
};
using OwnedGlobal = std::unique_ptr<void, GlobalFreer>;

}  // namespace

ClipboardRead read_clipboard_text(HWND owner) {
  ClipboardRead read;
  const OpenedClipboard clipboard(owner);
  if (!clipboard) return read;  // kFailed
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    read.state = ClipboardState::kNoText;
    return read;
  }
  const auto memory = static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT));
  if (memory == nullptr) return read;
  const LockedMemory locked(memory);
  if (locked.data() == nullptr) return read;
  // Some owners leave out the terminating zero: the text ends at the first
  // zero or at the end of the memory, whichever comes first.
  const std::size_t units = GlobalSize(memory) / sizeof(wchar_t);
  const auto* text = static_cast<const wchar_t*>(locked.data());
  const std::size_t length = wcsnlen(text, units);
  read.text.assign(reinterpret_cast<const char16_t*>(text), length);
  read.state = ClipboardState::kText;
  return read;
}

bool write_clipboard_text(HWND owner, std::u16string_view text) {
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  OwnedGlobal memory(GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!memory) return false;
  {
    const LockedMemory locked(static_cast<HGLOBAL>(memory.get()));
    if (locked.data() == nullptr) return false;
    std::memcpy(locked.data(), text.data(), text.size() * sizeof(wchar_t));
    static_cast<wchar_t*>(locked.data())[text.size()] = L'\0';
  }
  const OpenedClipboard clipboard(owner);
  if (!clipboard || !EmptyClipboard()) return false;
  if (SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr) return false;
  static_cast<void>(memory.release());  // the clipboard owns it now
  return true;
}

}  // namespace morvane::win32
