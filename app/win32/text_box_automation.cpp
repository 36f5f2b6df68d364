#include "text_box_automation.h"

#include <oleauto.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::win32 {
namespace {

// UIAutomationCore.dll is loaded when first needed rather than imported:
// mingw-w64 ships no import library for it, and a box that cannot reach it
// still works, only unseen by screen readers.
struct CoreFunctions {
  LRESULT(WINAPI* return_raw_element_provider)(HWND, WPARAM, LPARAM, IRawElementProviderSimple*);
  HRESULT(WINAPI* host_provider_from_hwnd)(HWND, IRawElementProviderSimple**);
  HRESULT(WINAPI* raise_automation_event)(IRawElementProviderSimple*, EVENTID);
  BOOL(WINAPI* clients_are_listening)();
  HRESULT(WINAPI* disconnect_provider)(IRawElementProviderSimple*);
  HRESULT(WINAPI* get_reserved_not_supported_value)(IUnknown**);
};

template <typename Function>
void look_up(HMODULE module, const char* name, Function& function) {
  // Through the one function pointer type that converts to all others
  // without a warning.
  function =
      module == nullptr
          ? nullptr
          : reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

const CoreFunctions& core() {
  static const CoreFunctions functions = [] {
    const HMODULE module =
        LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    CoreFunctions loaded{};
    look_up(module, "UiaReturnRawElementProvider", loaded.return_raw_element_provider);
    look_up(module, "UiaHostProviderFromHwnd", loaded.host_provider_from_hwnd);
    look_up(module, "UiaRaiseAutomationEvent", loaded.raise_automation_event);
    look_up(module, "UiaClientsAreListening", loaded.clients_are_listening);
    look_up(module, "UiaDisconnectProvider", loaded.disconnect_provider);
    look_up(module, "UiaGetReservedNotSupportedValue", loaded.get_reserved_not_supported_value);
    return loaded;
  }();
  return functions;
}

// Ranges know their own kind through this private interface id, so that
// Compare and the endpoint calls can read another range's endpoints.
constexpr IID kOwnRangeId{
    0xd4cc4114, 0x8a67, 0x40de, {0xac, 0xfd, 0xa2, 0x23, 0x4d, 0x33, 0x7f, 0x42}};

constexpr HRESULT kNotAvailable = uia::kElementNotAvailable;
using uia::kInvalidOperation;
using uia::kNotSupported;

BSTR make_bstr(std::u16string_view units) {
  return SysAllocStringLen(reinterpret_cast<const wchar_t*>(units.data()),
                           static_cast<UINT>(units.size()));
}

bool is_break(char16_t unit) {
  return unit == u'\n' || unit == u'\r';
}

// Unit boundaries over the text as it is now. `start_of` is the start of
// the unit holding `p`, `next` the following boundary (the end of the text
// at most) and `previous` the one before (0 at least); both always move
// while they can, whatever the box answers.
class Units {
 public:
  explicit Units(const TextAccess& box) : box_(box), text_(box.text()) {}

  [[nodiscard]] std::size_t size() const { return text_.size(); }

  [[nodiscard]] std::size_t start_of(uia::TextUnit unit, std::size_t p) const {
    switch (unit) {
      case uia::kCharacter:
        if (p >= size()) return size();
        return std::min(p, box_.previous_character(next(unit, p)));
      case uia::kWord: {
        const auto [start, end] = box_.word_at(p);
        return start <= p && p < end ? start : p;
      }
      case uia::kLine:
        return std::min(p, box_.line_start(box_.line_of(p)));
      case uia::kParagraph:
        return paragraph_start(p);
      default:
        return 0;
    }
  }

  [[nodiscard]] std::size_t next(uia::TextUnit unit, std::size_t p) const {
    if (p >= size()) return size();
    std::size_t q = size();
    switch (unit) {
      case uia::kCharacter:
        q = box_.next_character(p);
        break;
      case uia::kWord: {
        const auto [start, end] = box_.word_at(p);
        q = start <= p && p < end ? end : box_.next_character(p);
        break;
      }
      case uia::kLine: {
        const std::size_t line = box_.line_of(p) + 1;
        if (line < box_.line_count()) q = box_.line_start(line);
        break;
      }
      case uia::kParagraph:
        q = paragraph_end(p);
        break;
      default:
        break;
    }
    return std::clamp(q, p + 1, size());
  }

  [[nodiscard]] std::size_t previous(uia::TextUnit unit, std::size_t p) const {
    if (p == 0) return 0;
    p = std::min(p, size());
    std::size_t q = 0;
    switch (unit) {
      case uia::kCharacter:
        q = box_.previous_character(p);
        break;
      case uia::kWord: {
        const std::size_t before = box_.previous_character(p);
        const auto [start, end] = box_.word_at(before);
        q = start <= before && before < end ? start : before;
        break;
      }
      case uia::kLine: {
        const std::size_t line = box_.line_of(p);
        q = box_.line_start(line);
        if (q >= p && line > 0) q = box_.line_start(line - 1);
        break;
      }
      case uia::kParagraph:
        q = paragraph_start(p);
        if (q >= p) q = paragraph_start(p - 1);
        break;
      default:
        break;
    }
    return std::min(q, p - 1);
  }

 private:
  // A paragraph ends after its line break ("\r\n", "\n" or "\r"), so a
  // position between the two units of "\r\n" is still inside the break.
  [[nodiscard]] std::size_t paragraph_start(std::size_t p) const {
    p = std::min(p, size());
    while (p > 0) {
      const std::size_t found = text_.find_last_of(u"\r\n", p - 1);
      if (found == std::u16string_view::npos) return 0;
      const bool inside_crlf = text_[found] == u'\r' && found + 1 < size() &&
                               text_[found + 1] == u'\n' && found + 1 >= p;
      if (!inside_crlf) return found + 1;
      p = found;
    }
    return 0;
  }

  [[nodiscard]] std::size_t paragraph_end(std::size_t p) const {
    const std::size_t found = text_.find_first_of(u"\r\n", p);
    if (found == std::u16string_view::npos) return size();
    if (text_[found] == u'\r' && found + 1 < size() && text_[found + 1] == u'\n') return found + 2;
    return found + 1;
  }

  const TextAccess& box_;
  std::u16string_view text_;
};

// A new object for the caller; made with std::nothrow, since no exception
// may cross into COM.
template <typename Interface>
HRESULT hand_out(Interface* made, Interface** result) {
  *result = made;
  return made == nullptr ? E_OUTOFMEMORY : S_OK;
}

class Element final : public IRawElementProviderSimple,
                      public uia::ITextProvider,
                      public uia::IValueProvider {
 public:
  Element(TextAccess& box, std::u16string name, bool read_only)
      : box_(&box), name_(std::move(name)), read_only_(read_only) {}

  [[nodiscard]] TextAccess* box() const { return box_; }
  [[nodiscard]] bool read_only() const { return read_only_; }
  void disconnect() { box_ = nullptr; }

  // IUnknown, shared by the three interfaces.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == __uuidof(IRawElementProviderSimple)) {
      *result = static_cast<IRawElementProviderSimple*>(this);
    } else if (id == uia::kTextProviderId) {
      *result = static_cast<uia::ITextProvider*>(this);
    } else if (id == uia::kValueProviderId) {
      *result = static_cast<uia::IValueProvider*>(this);
    } else {
      *result = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* result) override {
    if (result == nullptr) return E_POINTER;
    *result = static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider |
                                           ProviderOptions_UseComThreading);
    return box_ == nullptr ? kNotAvailable : S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** result) override;
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE
  get_HostRawElementProvider(IRawElementProviderSimple** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (box_ == nullptr) return kNotAvailable;
    const auto host = core().host_provider_from_hwnd;
    return host == nullptr ? S_OK : host(box_->window(), result);
  }

  // ITextProvider
  HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) override;
  HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) override;
  HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child,
                                           uia::ITextRangeProvider** result) override;
  HRESULT STDMETHODCALLTYPE RangeFromPoint(uia::Point point,
                                           uia::ITextRangeProvider** result) override;
  HRESULT STDMETHODCALLTYPE get_DocumentRange(uia::ITextRangeProvider** result) override;
  HRESULT STDMETHODCALLTYPE
  get_SupportedTextSelection(uia::SupportedTextSelection* result) override {
    if (result == nullptr) return E_POINTER;
    *result = uia::kSingleSelection;
    return box_ == nullptr ? kNotAvailable : S_OK;
  }

  // IValueProvider: the text can be read, not set, through automation.
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR) override {
    return box_ == nullptr ? kNotAvailable : kNotSupported;
  }
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (box_ == nullptr) return kNotAvailable;
    *result = make_bstr(box_->text());
    return *result == nullptr ? E_OUTOFMEMORY : S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* result) override {
    if (result == nullptr) return E_POINTER;
    *result = read_only_ ? TRUE : FALSE;
    return box_ == nullptr ? kNotAvailable : S_OK;
  }

 private:
  ~Element() = default;

  std::atomic<ULONG> references_{1};
  TextAccess* box_;  // null once the box is gone
  std::u16string name_;
  bool read_only_;
};

class Range final : public uia::ITextRangeProvider {
 public:
  Range(Element* element, std::size_t start, std::size_t end)
      : element_(element), start_(std::min(start, end)), end_(std::max(start, end)) {
    element_->AddRef();
  }

  static Range* own(uia::ITextRangeProvider* range) {
    Range* found = nullptr;
    if (range == nullptr ||
        FAILED(range->QueryInterface(kOwnRangeId, reinterpret_cast<void**>(&found)))) {
      return nullptr;
    }
    found->Release();  // the caller holds it
    return found;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** result) override {
    if (result == nullptr) return E_POINTER;
    if (id == __uuidof(IUnknown) || id == uia::kTextRangeProviderId || id == kOwnRangeId) {
      *result = this;
      AddRef();
      return S_OK;
    }
    *result = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!clamp()) return kNotAvailable;
    return hand_out<ITextRangeProvider>(new (std::nothrow) Range(element_, start_, end_), result);
  }

  HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* other, BOOL* result) override {
    if (result == nullptr) return E_POINTER;
    *result = FALSE;
    if (!clamp()) return kNotAvailable;
    Range* range = own(other);
    if (range == nullptr) return E_INVALIDARG;
    range->clamp();
    *result = range->element_ == element_ && range->start_ == start_ && range->end_ == end_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE CompareEndpoints(uia::Endpoint endpoint, ITextRangeProvider* other,
                                             uia::Endpoint other_endpoint, int* result) override {
    if (result == nullptr) return E_POINTER;
    *result = 0;
    if (!clamp()) return kNotAvailable;
    Range* range = own(other);
    if (range == nullptr || range->element_ != element_) return E_INVALIDARG;
    range->clamp();
    const std::size_t here = at(endpoint);
    const std::size_t there = range->at(other_endpoint);
    *result = here < there ? -1 : here > there ? 1 : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(uia::TextUnit unit) override {
    if (!clamp()) return kNotAvailable;
    const Units units(*element_->box());
    start_ = units.start_of(unit, start_);
    end_ = units.next(unit, start_);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID, VARIANT, BOOL,
                                          ITextRangeProvider** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;  // one format throughout: no range differs
    return clamp() ? S_OK : kNotAvailable;
  }

  HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignore_case,
                                     ITextRangeProvider** result) override;

  HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attribute, VARIANT* result) override {
    if (result == nullptr) return E_POINTER;
    VariantInit(result);
    if (!clamp()) return kNotAvailable;
    if (attribute == uia::kIsReadOnlyAttribute || attribute == uia::kIsHiddenAttribute) {
      result->vt = VT_BOOL;
      const bool set = attribute == uia::kIsReadOnlyAttribute && element_->read_only();
      result->boolVal = set ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    }
    const auto not_supported = core().get_reserved_not_supported_value;
    if (not_supported == nullptr) return S_OK;
    result->vt = VT_UNKNOWN;
    return not_supported(&result->punkVal);
  }

  HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) override;

  HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!clamp()) return kNotAvailable;
    element_->AddRef();
    *result = element_;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetText(int max_length, BSTR* result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (max_length < -1) return E_INVALIDARG;
    if (!clamp()) return kNotAvailable;
    std::size_t length = end_ - start_;
    if (max_length >= 0) length = std::min(length, static_cast<std::size_t>(max_length));
    *result = make_bstr(element_->box()->text().substr(start_, length));
    return *result == nullptr ? E_OUTOFMEMORY : S_OK;
  }

  HRESULT STDMETHODCALLTYPE Move(uia::TextUnit unit, int count, int* result) override;
  HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(uia::Endpoint endpoint, uia::TextUnit unit,
                                               int count, int* result) override;

  HRESULT STDMETHODCALLTYPE MoveEndpointByRange(uia::Endpoint endpoint, ITextRangeProvider* other,
                                                uia::Endpoint other_endpoint) override {
    if (!clamp()) return kNotAvailable;
    Range* range = own(other);
    if (range == nullptr || range->element_ != element_) return E_INVALIDARG;
    range->clamp();
    place(endpoint, range->at(other_endpoint));
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Select() override {
    if (!clamp()) return kNotAvailable;
    element_->box()->select(start_, end_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddToSelection() override {
    return clamp() ? kInvalidOperation : kNotAvailable;
  }
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override {
    return clamp() ? kInvalidOperation : kNotAvailable;
  }
  HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL align_to_top) override {
    if (!clamp()) return kNotAvailable;
    element_->box()->scroll_to(align_to_top ? start_ : end_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) override {
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (!clamp()) return kNotAvailable;
    *result = SafeArrayCreateVector(VT_UNKNOWN, 0, 0);
    return *result == nullptr ? E_OUTOFMEMORY : S_OK;
  }

 private:
  ~Range() { element_->Release(); }

  // False once the box is gone; else the endpoints are brought inside the
  // text as it is now, which may have shrunk since the range was made.
  bool clamp() {
    const TextAccess* box = element_->box();
    if (box == nullptr) return false;
    const std::size_t size = box->text().size();
    start_ = std::min(start_, size);
    end_ = std::clamp(end_, start_, size);
    return true;
  }

  [[nodiscard]] std::size_t at(uia::Endpoint endpoint) const {
    return endpoint == uia::kStart ? start_ : end_;
  }

  // Moves one endpoint; the other follows when passed.
  void place(uia::Endpoint endpoint, std::size_t position) {
    if (endpoint == uia::kStart) {
      start_ = position;
      end_ = std::max(end_, position);
    } else {
      end_ = position;
      start_ = std::min(start_, position);
    }
  }

  std::atomic<ULONG> references_{1};
  Element* element_;  // one reference
  std::size_t start_;
  std::size_t end_;
};

// Steps `count` boundaries of `unit` from `p`; returns the steps taken.
// `last` is the farthest a forward step may land.
int step(const Units& units, uia::TextUnit unit, int count, std::size_t& p, std::size_t last) {
  int moved = 0;
  while (moved < count) {
    const std::size_t q = units.next(unit, p);
    if (q == p || q > last) break;
    p = q;
    ++moved;
  }
  while (moved > count && p > 0) {
    p = units.previous(unit, p);
    --moved;
  }
  return moved;
}

HRESULT Range::Move(uia::TextUnit unit, int count, int* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  if (!clamp()) return kNotAvailable;
  if (count == 0) return S_OK;
  const Units units(*element_->box());
  const bool degenerate = start_ == end_;
  std::size_t p = units.start_of(unit, start_);
  // A range that is not empty moves whole units: it cannot start at the
  // end of the text, where no unit follows.
  const std::size_t last = degenerate || units.size() == 0 ? units.size() : units.size() - 1;
  *result = step(units, unit, count, p, last);
  if (*result == 0) return S_OK;
  start_ = p;
  end_ = degenerate ? p : units.next(unit, p);
  return S_OK;
}

HRESULT Range::MoveEndpointByUnit(uia::Endpoint endpoint, uia::TextUnit unit, int count,
                                  int* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  if (!clamp()) return kNotAvailable;
  const Units units(*element_->box());
  std::size_t p = at(endpoint);
  *result = step(units, unit, count, p, units.size());
  place(endpoint, p);
  return S_OK;
}

HRESULT Range::FindText(BSTR text, BOOL backward, BOOL ignore_case, ITextRangeProvider** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (text == nullptr) return E_INVALIDARG;
  if (!clamp()) return kNotAvailable;
  const std::u16string_view within = element_->box()->text().substr(start_, end_ - start_);
  std::u16string_view wanted(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
  if (wanted.empty()) return E_INVALIDARG;
  std::size_t found = std::u16string_view::npos;
  if (ignore_case) {
    // Simple case mapping keeps the length, so positions carry over.
    try {
      std::u16string haystack(within);
      std::u16string needle(wanted);
      CharUpperBuffW(reinterpret_cast<wchar_t*>(haystack.data()),
                     static_cast<DWORD>(haystack.size()));
      CharUpperBuffW(reinterpret_cast<wchar_t*>(needle.data()), static_cast<DWORD>(needle.size()));
      found = backward ? haystack.rfind(needle) : haystack.find(needle);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    }
  } else {
    found = backward ? within.rfind(wanted) : within.find(wanted);
  }
  if (found == std::u16string_view::npos) return S_OK;
  return hand_out<ITextRangeProvider>(
      new (std::nothrow) Range(element_, start_ + found, start_ + found + wanted.size()), result);
}

HRESULT Range::GetBoundingRectangles(SAFEARRAY** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (!clamp()) return kNotAvailable;
  const TextAccess& box = *element_->box();
  const std::u16string_view text = box.text();
  // Only the lines on screen are measured, however long the range.
  const std::size_t first_visible = box.first_visible_line();
  const std::size_t visible_end = first_visible + box.visible_line_count();
  const std::size_t first = std::max(box.line_of(start_), first_visible);
  const std::size_t last =
      std::min(box.line_of(end_ > start_ ? end_ - 1 : start_) + 1, visible_end);
  const std::size_t lines = box.line_count();
  // Four numbers a line, for the lines shown only: a small allocation, but
  // none may throw into COM.
  std::vector<double> places;
  try {
    places.reserve(4 * (last > first ? last - first : 0));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  for (std::size_t line = first; line < last; ++line) {
    const std::size_t line_end = line + 1 < lines ? box.line_start(line + 1) : text.size();
    const std::size_t from = std::max(start_, box.line_start(line));
    std::size_t to = std::max(from, std::min(end_, line_end));
    while (to > from && is_break(text[to - 1])) --to;  // a break has no width to show
    RECT place{};
    if (from == to) {
      if (start_ != end_) continue;  // an empty line inside the range
      // The caret: a rectangle of no width before its character.
      place = box.character_rect(from);
      const std::size_t before = from > 0 ? box.previous_character(from) : from;
      if (IsRectEmpty(&place) && from == text.size() && before < from && !is_break(text[before])) {
        // The caret after the last character: at its right edge.
        place = box.character_rect(before);
        place.left = place.right;
      }
      place.right = place.left;
      if (place.bottom <= place.top) continue;
    } else {
      const RECT head = box.character_rect(from);
      const RECT tail = box.character_rect(box.previous_character(to));
      if (IsRectEmpty(&head) || IsRectEmpty(&tail)) continue;
      UnionRect(&place, &head, &tail);
    }
    POINT corner{place.left, place.top};
    ClientToScreen(box.window(), &corner);
    places.insert(places.end(), {static_cast<double>(corner.x), static_cast<double>(corner.y),
                                 static_cast<double>(place.right - place.left),
                                 static_cast<double>(place.bottom - place.top)});
  }
  SAFEARRAY* array = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(places.size()));
  if (array == nullptr) return E_OUTOFMEMORY;
  if (!places.empty()) {
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data))) {
      SafeArrayDestroy(array);
      return E_FAIL;
    }
    std::copy(places.begin(), places.end(), static_cast<double*>(data));
    SafeArrayUnaccessData(array);
  }
  *result = array;
  return S_OK;
}

// A SAFEARRAY of one range, as the selection and the visible part are given.
HRESULT one_range(Element* element, std::size_t start, std::size_t end, SAFEARRAY** result) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
  if (array == nullptr) return E_OUTOFMEMORY;
  Range* range = new (std::nothrow) Range(element, start, end);
  if (range == nullptr) {
    SafeArrayDestroy(array);
    return E_OUTOFMEMORY;
  }
  LONG index = 0;
  const HRESULT put = SafeArrayPutElement(array, &index, static_cast<IUnknown*>(range));
  range->Release();  // the array holds its own reference
  if (FAILED(put)) {
    SafeArrayDestroy(array);
    return put;
  }
  *result = array;
  return S_OK;
}

HRESULT Element::GetPatternProvider(PATTERNID pattern, IUnknown** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (box_ == nullptr) return kNotAvailable;
  if (pattern == UIA_TextPatternId) {
    *result = static_cast<uia::ITextProvider*>(this);
  } else if (pattern == UIA_ValuePatternId) {
    *result = static_cast<uia::IValueProvider*>(this);
  } else {
    return S_OK;
  }
  (*result)->AddRef();
  return S_OK;
}

HRESULT Element::GetPropertyValue(PROPERTYID property, VARIANT* result) {
  if (result == nullptr) return E_POINTER;
  VariantInit(result);
  if (box_ == nullptr) return kNotAvailable;
  const auto set_bool = [result](bool value) {
    result->vt = VT_BOOL;
    result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  };
  const auto set_text = [result](std::u16string_view text) {
    result->bstrVal = make_bstr(text);
    result->vt = result->bstrVal == nullptr ? VT_EMPTY : VT_BSTR;
  };
  switch (property) {
    case UIA_ControlTypePropertyId:
      result->vt = VT_I4;
      result->lVal = uia::kEditControlType;
      break;
    case UIA_NamePropertyId:
      set_text(name_);
      break;
    case UIA_AutomationIdPropertyId: {
      // The control id, as the system's own proxy gives an EDIT's.
      const int id = GetDlgCtrlID(box_->window());
      if (id != 0) {
        const std::wstring digits = std::to_wstring(id);
        set_text({reinterpret_cast<const char16_t*>(digits.data()), digits.size()});
      }
      break;
    }
    case uia::kIsEnabledProperty:
      set_bool(IsWindowEnabled(box_->window()) != FALSE);
      break;
    case UIA_IsKeyboardFocusablePropertyId:
    case uia::kIsTextPatternAvailableProperty:
    case uia::kIsValuePatternAvailableProperty:
      set_bool(true);
      break;
    case UIA_HasKeyboardFocusPropertyId:
      set_bool(GetFocus() == box_->window());
      break;
    case UIA_IsPasswordPropertyId:
      set_bool(false);
      break;
    case uia::kValueIsReadOnlyProperty:
      set_bool(read_only_);
      break;
    case uia::kValueProperty:
      set_text(box_->text());
      break;
    default:
      break;  // empty: the window's own provider answers
  }
  return S_OK;
}

HRESULT Element::GetSelection(SAFEARRAY** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (box_ == nullptr) return kNotAvailable;
  const auto [start, end] = box_->selection();
  return one_range(this, start, end, result);
}

HRESULT Element::GetVisibleRanges(SAFEARRAY** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (box_ == nullptr) return kNotAvailable;
  const std::size_t size = box_->text().size();
  const std::size_t lines = box_->line_count();
  const std::size_t first = box_->first_visible_line();
  const std::size_t after = first + box_->visible_line_count();
  const std::size_t start = first < lines ? box_->line_start(first) : size;
  const std::size_t end = after < lines ? box_->line_start(after) : size;
  return one_range(this, start, end, result);
}

HRESULT Element::RangeFromChild(IRawElementProviderSimple*, uia::ITextRangeProvider** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  return box_ == nullptr ? kNotAvailable : E_INVALIDARG;  // the text holds no elements
}

HRESULT Element::RangeFromPoint(uia::Point point, uia::ITextRangeProvider** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (box_ == nullptr) return kNotAvailable;
  POINT place{static_cast<LONG>(std::lround(point.x)), static_cast<LONG>(std::lround(point.y))};
  ScreenToClient(box_->window(), &place);
  const std::size_t at = std::min(box_->character_at(place), box_->text().size());
  return hand_out<uia::ITextRangeProvider>(new (std::nothrow) Range(this, at, at), result);
}

HRESULT Element::get_DocumentRange(uia::ITextRangeProvider** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  if (box_ == nullptr) return kNotAvailable;
  return hand_out<uia::ITextRangeProvider>(new (std::nothrow) Range(this, 0, box_->text().size()),
                                           result);
}

// Tells listening clients; nothing to do when none listens.
void raise(IRawElementProviderSimple* element, EVENTID event) {
  const CoreFunctions& functions = core();
  if (functions.raise_automation_event == nullptr || functions.clients_are_listening == nullptr ||
      !functions.clients_are_listening()) {
    return;
  }
  functions.raise_automation_event(element, event);
}

Element* as_element(IRawElementProviderSimple* element) {
  return static_cast<Element*>(element);
}

}  // namespace

TextBoxAutomation::TextBoxAutomation(TextAccess& box, std::u16string name, bool read_only)
    : element_(new Element(box, std::move(name), read_only)) {}

TextBoxAutomation::~TextBoxAutomation() {
  const CoreFunctions& functions = core();
  Element* element = as_element(element_);
  const HWND window = element->box()->window();
  element->disconnect();
  if (functions.disconnect_provider != nullptr) functions.disconnect_provider(element_);
  // UI Automation lets go of what it holds for the window.
  if (functions.return_raw_element_provider != nullptr && IsWindow(window)) {
    functions.return_raw_element_provider(window, 0, 0, nullptr);
  }
  element_->Release();
}

LRESULT TextBoxAutomation::answer(WPARAM w, LPARAM l) {
  const auto return_provider = core().return_raw_element_provider;
  if (static_cast<long>(l) != uia::kRootObjectId || return_provider == nullptr) return 0;
  return return_provider(as_element(element_)->box()->window(), w, l, element_);
}

void TextBoxAutomation::text_changed() {
  if (as_element(element_)->box() != nullptr) raise(element_, uia::kTextChangedEvent);
}

void TextBoxAutomation::selection_changed() {
  if (as_element(element_)->box() != nullptr) raise(element_, uia::kTextSelectionChangedEvent);
}

IRawElementProviderSimple* TextBoxAutomation::element() const {
  return element_;
}

}  // namespace morvane::win32
