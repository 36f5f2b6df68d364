// Drag and drop of text for the text box, through OLE as the system does
// it: the box drags its selection out as CF_UNICODETEXT and takes that
// format dropped on it. The COM objects here are small and reference
// counted, start with one reference (the caller's) and throw nothing.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <ole2.h>

#include <memory>
#include <string>
#include <string_view>

namespace morvane::win32 {

class TextBox;

// Releases a COM reference.
struct ComReleaser {
  void operator()(IUnknown* object) const { object->Release(); }
};
template <class Interface>
using ComRef = std::unique_ptr<Interface, ComReleaser>;

// IUnknown for an object with one interface, deleted with its last
// reference.
template <class Interface>
class ComObject : public Interface {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == __uuidof(Interface)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
  }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  LONG references_ = 1;
};

// A data object offering `text` as CF_UNICODETEXT in global memory; null
// when out of memory.
ComRef<IDataObject> new_text_data(std::u16string_view text);
// The source side of a drag: Esc cancels it, releasing the button drops.
ComRef<IDropSource> new_drop_source();

// Whether `data` offers CF_UNICODETEXT in global memory.
bool offers_text(IDataObject* data);
// That text, up to its first U+0000; false when it cannot be had.
bool read_text(IDataObject* data, std::u16string& text);

// The box's drop target: what is dropped on the box goes to it until
// detach(), when the box is gone; after that, and for data without text,
// it answers DROPEFFECT_NONE.
class DropTarget final : public ComObject<IDropTarget> {
 public:
  explicit DropTarget(TextBox* box) : box_(box) {}
  void detach() { box_ = nullptr; }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at,
                                      DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;

 private:
  ~DropTarget() override = default;

  TextBox* box_;
  // What DragEnter found, for the DragOver calls after it.
  bool text_offered_ = false;
};

}  // namespace morvane::win32
