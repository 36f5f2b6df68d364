// The text box as UI Automation shows it to a screen reader: an Edit element
// with the Text and Value patterns, read through `TextAccess`. Narrator and
// NVDA read an edit box through the Text pattern; a box of our own has to
// bring it, as EDIT and Rich Edit do.
#pragma once

#include <windows.h>
// windows.h first: the automation headers need its types. Not
// <uiautomation.h>: its uiautomationcoreapi.h names a parameter `new`, which
// C++ cannot compile.
#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <string>

#include "text_access.h"

namespace morvane::win32 {

// What mingw-w64's automation headers leave out: the provider side of the
// Text and Value patterns, as UIAutomationCore.idl declares them.
namespace uia {

enum TextUnit : int {
  kCharacter = 0,
  kFormat = 1,
  kWord = 2,
  kLine = 3,
  kParagraph = 4,
  kPage = 5,
  kDocument = 6,
};
enum Endpoint : int { kStart = 0, kEnd = 1 };
enum SupportedTextSelection : int {
  kNoSelection = 0,
  kSingleSelection = 1,
  kMultipleSelection = 2
};

struct Point {
  double x;
  double y;
};

struct ITextRangeProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Clone(ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Compare(ITextRangeProvider* range, BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareEndpoints(Endpoint endpoint, ITextRangeProvider* target,
                                                     Endpoint target_endpoint, int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE ExpandToEnclosingUnit(TextUnit unit) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAttribute(TEXTATTRIBUTEID attribute, VARIANT value,
                                                  BOOL backward, ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindText(BSTR text, BOOL backward, BOOL ignore_case,
                                             ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetAttributeValue(TEXTATTRIBUTEID attribute,
                                                      VARIANT* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBoundingRectangles(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetEnclosingElement(IRawElementProviderSimple** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetText(int max_length, BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE Move(TextUnit unit, int count, int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByUnit(Endpoint endpoint, TextUnit unit, int count,
                                                       int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE MoveEndpointByRange(Endpoint endpoint,
                                                        ITextRangeProvider* target,
                                                        Endpoint target_endpoint) = 0;
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE ScrollIntoView(BOOL align_to_top) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChildren(SAFEARRAY** result) = 0;
};

struct ITextProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetVisibleRanges(SAFEARRAY** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromChild(IRawElementProviderSimple* child,
                                                   ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE RangeFromPoint(Point point, ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentRange(ITextRangeProvider** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SupportedTextSelection(SupportedTextSelection* result) = 0;
};

struct IValueProvider : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Value(BSTR* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* result) = 0;
};

inline constexpr IID kTextRangeProviderId{
    0x5347ad7b, 0xc355, 0x46f8, {0xaf, 0xf5, 0x90, 0x90, 0x33, 0x58, 0x2f, 0x63}};
inline constexpr IID kTextProviderId{
    0x3589c92c, 0x63f3, 0x4367, {0x99, 0xbb, 0xad, 0xa6, 0x53, 0xb7, 0x7c, 0xf2}};
inline constexpr IID kValueProviderId{
    0xc7935180, 0x6fb3, 0x4201, {0xb1, 0x74, 0x7d, 0xf7, 0x3a, 0xdb, 0xf6, 0x4a}};

// Identifiers from UIAutomationClient.h and UIAutomationCoreApi.h that
// mingw-w64's copies lack or that cannot be included.
inline constexpr long kRootObjectId = -25;
inline constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);
inline constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80040204);
inline constexpr HRESULT kInvalidOperation = static_cast<HRESULT>(0x80131509);
inline constexpr EVENTID kTextSelectionChangedEvent = 20014;
inline constexpr EVENTID kTextChangedEvent = 20015;
inline constexpr int kEditControlType = 50004;
inline constexpr PROPERTYID kIsEnabledProperty = 30010;
inline constexpr PROPERTYID kIsTextPatternAvailableProperty = 30040;
inline constexpr PROPERTYID kIsValuePatternAvailableProperty = 30043;
inline constexpr PROPERTYID kValueProperty = 30045;
inline constexpr PROPERTYID kValueIsReadOnlyProperty = 30046;
inline constexpr TEXTATTRIBUTEID kIsHiddenAttribute = 40013;
inline constexpr TEXTATTRIBUTEID kIsReadOnlyAttribute = 40015;

}  // namespace uia

// Made by the box, which answers its WM_GETOBJECT with `answer` and reports
// its changes; clients that still hold the element or a range once this is
// gone get UIA_E_ELEMENTNOTAVAILABLE.
class TextBoxAutomation {
 public:
  TextBoxAutomation(TextAccess& box, std::u16string name, bool read_only = false);
  ~TextBoxAutomation();
  TextBoxAutomation(const TextBoxAutomation&) = delete;
  TextBoxAutomation& operator=(const TextBoxAutomation&) = delete;

  // WM_GETOBJECT: the element for UI Automation's root object id; 0 for
  // any other, and the box leaves that one to DefWindowProc (MSAA stays the
  // system's).
  LRESULT answer(WPARAM w, LPARAM l);
  void text_changed();
  void selection_changed();

  // The element itself, borrowed: what UI Automation gets from `answer`.
  [[nodiscard]] IRawElementProviderSimple* element() const;

 private:
  IRawElementProviderSimple* element_;  // one reference, ours
};

}  // namespace morvane::win32
