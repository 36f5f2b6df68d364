#include "text_box_drag.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

#include "text_box.h"

namespace morvane::win32 {
namespace {

// Dragged over this near an edge (at 96 DPI), the box scrolls, a step at
// most this often: OLE's DD_DEFSCROLLINSET and DD_DEFSCROLLINTERVAL.
constexpr int kScrollInset = 11;
constexpr ULONGLONG kScrollInterval = 50;
constexpr FORMATETC kTextFormat{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};

bool is_text_format(const FORMATETC* format) {
  return format != nullptr && format->cfFormat == CF_UNICODETEXT &&
         format->dwAspect == DVASPECT_CONTENT && (format->tymed & TYMED_HGLOBAL) != 0;
}

// The dragged text, handed out as a fresh copy in global memory each time.
class TextData final : public ComObject<IDataObject> {
 public:
  explicit TextData(std::u16string text) : text_(std::move(text)) {}

  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (medium == nullptr) return E_POINTER;
    if (!is_text_format(format)) return DV_E_FORMATETC;
    const std::size_t bytes = (text_.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory == nullptr) return E_OUTOFMEMORY;
    void* data = GlobalLock(memory);
    if (data == nullptr) {
      GlobalFree(memory);
      return E_OUTOFMEMORY;
    }
    std::memcpy(data, text_.c_str(), bytes);
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* /*format*/, STGMEDIUM* /*medium*/) override {
    return DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return is_text_format(format) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* /*in*/, FORMATETC* out) override {
    if (out != nullptr) out->ptd = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC* /*format*/, STGMEDIUM* /*medium*/,
                                    BOOL /*release*/) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
    if (formats == nullptr) return E_POINTER;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;
    return SHCreateStdEnumFmtEtc(1, &kTextFormat, formats);
  }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* /*format*/, DWORD /*flags*/, IAdviseSink* /*sink*/,
                                    DWORD* /*connection*/) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD /*connection*/) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** /*advises*/) override {
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  const std::u16string text_;
};

class DropSource final : public ComObject<IDropSource> {
 public:
  HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (escape != FALSE) return DRAGDROP_S_CANCEL;
    if ((keys & MK_LBUTTON) == 0) return DRAGDROP_S_DROP;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD /*effect*/) override {
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

}  // namespace

ComRef<IDataObject> new_text_data(std::u16string_view text) {
  try {
    return ComRef<IDataObject>(new TextData(std::u16string(text)));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

ComRef<IDropSource> new_drop_source() {
  return ComRef<IDropSource>(new (std::nothrow) DropSource);
}

bool offers_text(IDataObject* data) {
  FORMATETC format = kTextFormat;
  return data != nullptr && data->QueryGetData(&format) == S_OK;
}

bool read_text(IDataObject* data, std::u16string& text) {
  if (data == nullptr) return false;
  FORMATETC format = kTextFormat;
  STGMEDIUM medium{};
  if (data->GetData(&format, &medium) != S_OK) return false;
  bool read = false;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(medium.hGlobal))) {
      // The text ends at its first zero or at the end of the memory.
      const std::size_t length = wcsnlen(units, GlobalSize(medium.hGlobal) / sizeof(wchar_t));
      try {
        text.assign(reinterpret_cast<const char16_t*>(units), length);
        read = true;
      } catch (const std::bad_alloc&) {
        read = false;
      }
      GlobalUnlock(medium.hGlobal);
    }
  }
  ReleaseStgMedium(&medium);
  return read;
}

// --- the drop target --------------------------------------------------------

HRESULT DropTarget::DragEnter(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  text_offered_ = offers_text(data);
  return DragOver(keys, at, effect);
}

HRESULT DropTarget::DragOver(DWORD keys, POINTL at, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  if (box_ == nullptr || !text_offered_) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  try {
    *effect = box_->drag_over({at.x, at.y}, keys, *effect);
  } catch (...) {
    *effect = DROPEFFECT_NONE;
  }
  return S_OK;
}

HRESULT DropTarget::DragLeave() {
  text_offered_ = false;
  if (box_ != nullptr) box_->drag_left();
  return S_OK;
}

HRESULT DropTarget::Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  text_offered_ = false;
  if (box_ == nullptr) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  box_->drag_left();
  if (!offers_text(data)) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  // An edit that ran out of memory leaves the box as it was.
  try {
    *effect = box_->drop({at.x, at.y}, keys, *effect, data);
  } catch (...) {
    *effect = DROPEFFECT_NONE;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// --- the box's side -----------------------------------------------------------

IDropTarget* TextBox::drop_target() const {
  return drop_target_;
}

bool TextBox::in_selection(POINT point) const {
  if (caret_ == anchor_) return false;
  const std::size_t hit = character_at(point);
  const auto [start, end] = selection();
  const RECT box = character_rect(hit);
  return hit >= start && hit < end && PtInRect(&box, point) != 0;
}

void TextBox::drag_selection_out() {
  const auto [start, end] = selection();
  if (start == end) return;
  const ComRef<IDataObject> data = new_text_data(text().substr(start, end - start));
  const ComRef<IDropSource> source = new_drop_source();
  if (!data || !source) return;
  // The window may close while the drag runs.
  bool alive = true;
  alive_ = &alive;
  dragging_out_ = true;
  DWORD effect = DROPEFFECT_NONE;
  // A drop back into this box moves the text itself, as one edit; another
  // box or program copies it, and the text stays here whatever effect that
  // target reports, so no drop elsewhere loses it.
  drag_loop_(data.get(), source.get(), DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
  if (!alive) return;
  alive_ = nullptr;
  dragging_out_ = false;
}

DWORD TextBox::drop_effect(DWORD keys, DWORD allowed) const {
  const DWORD wanted =
      dragging_out_ && (keys & MK_CONTROL) == 0 ? DROPEFFECT_MOVE : DROPEFFECT_COPY;
  if ((allowed & wanted) != 0) return wanted;
  // A source that only moves gives its text up: this box takes it.
  return allowed & (DROPEFFECT_COPY | DROPEFFECT_MOVE) & ~wanted;
}

DWORD TextBox::drag_over(POINT screen, DWORD keys, DWORD allowed) {
  POINT point = screen;
  ScreenToClient(window_, &point);
  drag_scroll(point);
  const std::ptrdiff_t at = position_at(point);
  if (at != drop_caret_) {
    drop_caret_ = at;
    InvalidateRect(window_, nullptr, FALSE);
  }
  return drop_effect(keys, allowed);
}

void TextBox::drag_left() {
  if (drop_caret_ < 0) return;
  drop_caret_ = -1;
  InvalidateRect(window_, nullptr, FALSE);
}

void TextBox::drag_scroll(POINT point) {
  const ULONGLONG now = GetTickCount64();
  if (now - drag_scrolled_at_ < kScrollInterval) return;
  RECT area{};
  GetClientRect(window_, &area);
  const UINT dpi = GetDpiForWindow(window_);
  const int band = MulDiv(kScrollInset, dpi == 0 ? USER_DEFAULT_SCREEN_DPI : static_cast<int>(dpi),
                          USER_DEFAULT_SCREEN_DPI);
  if (wraps_) {
    if (point.y < area.top + band && first_line_ > 0) {
      scroll_lines_to(first_line_ - 1);
    } else if (point.y >= area.bottom - band && first_line_ + visible_lines() < lines()) {
      scroll_lines_to(first_line_ + 1);
    } else {
      return;
    }
  } else if (point.x < area.left + band && scroll_start_ > 0) {
    scroll_start_ =
        static_cast<std::ptrdiff_t>(previous_character(static_cast<std::size_t>(scroll_start_)));
  } else if (point.x >= area.right - band && shown_line(0).end < std::ssize(text_)) {
    scroll_start_ =
        static_cast<std::ptrdiff_t>(next_character(static_cast<std::size_t>(scroll_start_)));
  } else {
    return;
  }
  drag_scrolled_at_ = now;
  place_caret();
  InvalidateRect(window_, nullptr, FALSE);
}

DWORD TextBox::drop(POINT screen, DWORD keys, DWORD allowed, IDataObject* data) {
  drag_left();
  const DWORD effect = drop_effect(keys, allowed);
  if (effect == DROPEFFECT_NONE) return effect;
  POINT point = screen;
  ScreenToClient(window_, &point);
  const std::ptrdiff_t at = position_at(point);
  if (effect == DROPEFFECT_MOVE && dragging_out_) {
    const std::ptrdiff_t start = std::min(caret_, anchor_);
    const std::ptrdiff_t end = std::max(caret_, anchor_);
    // Dropped onto itself: nothing moves, as after a click there.
    if (at >= start && at <= end) {
      move_caret(at, false);
      return DROPEFFECT_NONE;
    }
    // One step: the stretch from the selection to the drop point, rearranged.
    const std::u16string_view all = text_;
    const std::u16string moved(
        all.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
    const std::ptrdiff_t length = end - start;
    if (at < start) {
      edit(at, end,
           moved + std::u16string(all.substr(static_cast<std::size_t>(at),
                                             static_cast<std::size_t>(start - at))),
           EditKind::kOther);
      set_selection(at, at + length);
    } else {
      edit(start, at,
           std::u16string(
               all.substr(static_cast<std::size_t>(end), static_cast<std::size_t>(at - end))) +
               moved,
           EditKind::kOther);
      set_selection(at - length, at);
    }
  } else {
    std::u16string dropped;
    if (!read_text(data, dropped) || dropped.empty()) return DROPEFFECT_NONE;
    // The caret after the dropped text, as after a paste.
    edit(at, at, dropped, EditKind::kOther);
  }
  // Focus follows a drop inside the window in front, not into one behind.
  if (GetAncestor(window_, GA_ROOT) == GetForegroundWindow()) SetFocus(window_);
  return effect;
}

}  // namespace morvane::win32
