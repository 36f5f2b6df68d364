#include "main_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "caption_breaks.h"
#include "placement.h"
#include "resource_ids.h"
#include "text_box.h"
#include "text_box_automation.h"
#include "win32_clipboard.h"
#include "win32_text.h"

namespace morvane::win32 {
namespace {

constexpr wchar_t kClassName[] = L"MorvaneMainWindow";
constexpr int kFirstControlId = 100;  // IDOK and IDCANCEL stay free

// Title bar with system menu, minimise and close; no maximise, no sizing frame.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

struct ChildClass {
  const wchar_t* name;
  DWORD style;
  DWORD extended_style;
};

ChildClass child_class(ControlKind kind) {
  constexpr DWORD kChild = WS_CHILD | WS_CLIPSIBLINGS;
  switch (kind) {
    // The boxes are our own (text_box.h): EDIT lays out the whole text,
    // which takes minutes on megabytes.
    case ControlKind::kOneLineEditBox:
      return {TextBox::kClassName, kChild | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::kMultiLineEditBox:
      return {TextBox::kClassName, kChild | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE,
              WS_EX_CLIENTEDGE};
    case ControlKind::kPushButton:
      return {L"BUTTON",
              kChild | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER, 0};
    case ControlKind::kLabel:
      return {L"STATIC", kChild | SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX, 0};
    case ControlKind::kMultiLineLabel:
      return {L"STATIC", kChild | SS_CENTER | SS_NOPREFIX, 0};
    case ControlKind::kScriptComponent:
      break;
  }
  return {nullptr, 0, 0};
}

UINT window_dpi(HWND window) {
  const UINT dpi = GetDpiForWindow(window);
  return dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi;
}

// Described pixels are at 96 DPI; at another DPI everything, the outer size
// included, grows or shrinks alike, as on a screen scaled by the system.
int scaled(int pixels, UINT dpi) {
  return MulDiv(pixels, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI);
}

// The primary monitor less its task bars; the whole screen where the system
// cannot tell.
Place primary_work_area() {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) {
    const RECT& work = info.rcWork;
    return {work.left, work.top, work.right - work.left, work.bottom - work.top};
  }
  return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// The system's message font at `dpi`: the face Windows links to its CJK
// fonts on every language edition (DEFAULT_GUI_FONT is not linked, and an
// empty face is the first font that matches). SystemParametersInfoForDpi
// where the system has it; else the font at the system's DPI, scaled.
LOGFONTW message_font(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);
  // Through void (*)(), which any function pointer type may be cast from.
  static const auto for_dpi = reinterpret_cast<ForDpi>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
  if (for_dpi != nullptr && for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return metrics.lfMessageFont;
  }
  LOGFONTW look{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    look = metrics.lfMessageFont;
  } else {
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof look, &look);
  }
  look.lfHeight = MulDiv(look.lfHeight, static_cast<int>(dpi), static_cast<int>(GetDpiForSystem()));
  return look;
}

bool register_class(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(MORVANE_ICON_ID));
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_3DFACE + 1);
  window_class.lpszClassName = kClassName;
  return RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Why the call just made failed, and what it was making. Some calls fail
// without setting a code, and code 0's text would read as a success.
Failure failed(std::string_view making) {
  const DWORD code = GetLastError();
  Failure why =
      code != 0 ? system_failure(static_cast<int>(code)) : failure("the system gave no reason");
  why.text.append(" (").append(making).append(")");
  return why;
}

}  // namespace

std::variant<std::unique_ptr<MainWindow>, Failure> MainWindow::build(
    HINSTANCE instance, const WindowDescription& description) {
  if (!register_class(instance, &MainWindow::procedure)) return failed("the window class");
  if (!TextBox::register_class(instance)) return failed("the edit box class");
  std::unique_ptr<MainWindow> self(new MainWindow(description));

  // 1. Hidden, centred on the primary screen's work area, outer size as
  // described (at the primary screen's DPI).
  const UINT dpi = GetDpiForSystem();
  const Size outer{scaled(description.width, dpi), scaled(description.height, dpi)};
  const Point place = centred_on_work_area(primary_work_area(), outer);
  self->outer_ = outer;
  const std::wstring caption = wide(description.caption);
  // WM_NCCREATE binds the object to its handle (window_ is set there).
  if (CreateWindowExW(0, kClassName, caption.c_str(), kWindowStyle, place.x, place.y, outer.width,
                      outer.height, nullptr, nullptr, instance, self.get()) == nullptr) {
    return failed("the main window");
  }
  // Made before the object is bound, the window may have been held to the
  // screen's size; now WM_GETMINMAXINFO lets it have its own.
  RECT made{};
  GetWindowRect(self->handle(), &made);
  if (made.left != place.x || made.top != place.y || made.right - made.left != outer.width ||
      made.bottom - made.top != outer.height) {
    SetWindowPos(self->handle(), nullptr, place.x, place.y, outer.width, outer.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // 2. The controls, hidden, in creation order (which is also the Tab order).
  if (MaybeFailure why = self->make_controls(instance)) return *std::move(why);
  self->apply_dpi(window_dpi(self->handle()));
  // 3. Every control shown, nothing activated.
  for (const Child& child : self->children_) ShowWindow(child.window, SW_SHOWNA);
  // 4. The created handler, while the window is still hidden.
  self->run_handler({}, Event::kCreated);
  // 5. Shown and activated; the focus goes to the first control in focus order.
  ShowWindow(self->handle(), SW_SHOWNORMAL);
  SetForegroundWindow(self->handle());
  SetFocus(self->children_.empty() ? self->handle() : self->children_.front().window);
  return self;
}

// A box's element for UI Automation, told of the box's edits and moves.
class MainWindow::BoxAutomation final : public TextBox::Observer {
 public:
  BoxAutomation(TextBox& box, std::u16string name) : box_(box), automation_(box, std::move(name)) {
    box_.set_observer(this);
  }
  BoxAutomation(const BoxAutomation&) = delete;
  BoxAutomation& operator=(const BoxAutomation&) = delete;
  ~BoxAutomation() override { box_.set_observer(nullptr); }

  void text_changed() override { automation_.text_changed(); }
  void selection_changed() override { automation_.selection_changed(); }
  LRESULT object_asked(WPARAM w, LPARAM l) override { return automation_.answer(w, l); }

 private:
  TextBox& box_;
  TextBoxAutomation automation_;
};

void MainWindow::BoxAutomationDeleter::operator()(BoxAutomation* automation) const {
  delete automation;
}

MainWindow::~MainWindow() {
  automation_.clear();
  if (window_) SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

MaybeFailure MainWindow::make_controls(HINSTANCE instance) {
  int id = kFirstControlId;
  for (const ControlDescription& control : description_.controls) {
    ++id;
    const ChildClass kind = child_class(control.kind);
    if (kind.name == nullptr) continue;  // the script component: the host, not a window
    const std::wstring text = wide(control.text);
    HWND child = CreateWindowExW(kind.extended_style, kind.name, text.c_str(), kind.style, 0, 0, 0,
                                 0, handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 instance, nullptr);
    if (child == nullptr) return failed("control " + std::string(control.name));
    children_.push_back({&control, child});
    if (TextBox* box = TextBox::from(child)) {
      automation_.emplace_back(new BoxAutomation(
          *box, convert_utf8_to_utf16_with_replacement(
                    control.accessible_name.empty() ? control.text : control.accessible_name)));
    }
  }
  return std::nullopt;
}

// Places and fonts for `dpi`, every font made anew: the box font at its
// described pixel height, the message font at its own.
void MainWindow::apply_dpi(UINT dpi) {
  dpi_ = dpi;
  const auto scale = [dpi](int n) { return scaled(n, dpi); };
  // The message font's face for both: the platform's default face. The box
  // font at the character height described (a negative height asks for the
  // character, not the cell) and weight.
  const LOGFONTW message = message_font(dpi);
  LOGFONTW box_look = message;
  box_look.lfHeight = -scale(description_.box_font.pixel_height);
  box_look.lfWidth = 0;
  box_look.lfWeight = description_.box_font.weight;
  box_look.lfItalic = FALSE;
  box_look.lfUnderline = FALSE;
  box_look.lfStrikeOut = FALSE;
  OwnedFont box_font(CreateFontIndirectW(&box_look));
  OwnedFont gui(CreateFontIndirectW(&message));
  for (const Child& child : children_) {
    const Place& p = child.description->place;
    SetWindowPos(child.window, nullptr, scale(p.left), scale(p.top), scale(p.width),
                 scale(p.height), SWP_NOZORDER | SWP_NOACTIVATE);
    const HFONT chosen =
        child.description->font == ControlFont::kBoxFont ? box_font.get() : gui.get();
    SendMessageW(child.window, WM_SETFONT, reinterpret_cast<WPARAM>(chosen), TRUE);
    if (child.description->kind == ControlKind::kMultiLineLabel) lay_out_label(child);
  }
  // The old fonts go only now that no control uses them.
  box_font_ = std::move(box_font);
  gui_font_ = std::move(gui);
}

// The control would break between any two ideographs ("复" / "制"): the
// label gets its lines laid out between words, with its font at its width.
void MainWindow::lay_out_label(const Child& label) {
  RECT client{};
  GetClientRect(label.window, &client);
  const std::wstring lines =
      lay_out_caption(label.window, wide(label.description->text), client.right - client.left);
  SetWindowTextW(label.window, lines.c_str());
}

HWND MainWindow::child(std::string_view name) const {
  const auto it =
      std::ranges::find(children_, name, [](const Child& c) { return c.description->name; });
  return it == children_.end() ? nullptr : it->window;
}

bool MainWindow::is_button(HWND window) const {
  const auto it = std::ranges::find(children_, window, &Child::window);
  return it != children_.end() && it->description->kind == ControlKind::kPushButton;
}

std::string_view MainWindow::name_of(HWND window) const {
  const auto it = std::ranges::find(children_, window, &Child::window);
  return it == children_.end() ? std::string_view() : it->description->name;
}

void MainWindow::run_handler(std::string_view source, Event event) {
  for (const EventBinding& binding : description_.bindings) {
    if (binding.source != source || binding.event != event) continue;
    try {
      binding.handler(*this);
    } catch (...) {
      // A command that throws (out of memory, say) changes nothing further
      // and the window goes on: each box holds what the command last wrote.
    }
  }
}

bool MainWindow::pre_translate(MSG& message) {
  // A tip goes at the next key or click, wherever it is.
  if (tip_) {
    switch (message.message) {
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_NCLBUTTONDOWN:
      case WM_NCRBUTTONDOWN:
        hide_tip();
        break;
      default:
        break;
    }
  }
  const bool key = message.message == WM_KEYDOWN || message.message == WM_CHAR;
  if (key && message.wParam == VK_ESCAPE) {
    // Esc closes, whichever control has the focus. An edit box may swallow
    // the key-down, so the character counts too: the Esc character has the
    // key's own code, 0x1B.
    PostMessageW(handle(), WM_CLOSE, 0, 0);
    return true;
  }
  if (message.message == WM_KEYDOWN && message.wParam == VK_F1) return true;  // does nothing
  if ((key || message.message == WM_KEYUP) && message.wParam == VK_RETURN) {
    // Enter starts a new line in the result box and presses a focused
    // button, as in every Windows dialog; elsewhere it does nothing. No
    // default button, no focus moved.
    if (message.hwnd == child(control::kResultBox)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else if (message.message == WM_KEYDOWN && is_button(message.hwnd)) {
      SendMessageW(handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(message.hwnd), BN_CLICKED),
                   reinterpret_cast<LPARAM>(message.hwnd));
    }
    return true;
  }
  if (message.wParam == VK_TAB && (key || message.message == WM_KEYUP)) {
    // Tab and Shift+Tab move in creation order among the WS_TABSTOP
    // controls, as the dialog manager does; no box takes Tab, not even the
    // result box, which as a multi-line box asks for every key.
    if (message.message == WM_KEYDOWN) {
      const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      if (HWND next = GetNextDlgTabItem(handle(), GetFocus(), back)) SetFocus(next);
    }
    return true;
  }
  // The rest of the dialog manager's keyboard (Space on a button, say).
  return IsDialogMessageW(handle(), &message) != 0;
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    self->window_.reset(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(window, message, w, l);
  // No C++ exception crosses the window procedure into the system, whatever
  // message ran our code (the commands catch their own, see run_handler).
  try {
    return self->handle_message(message, w, l);
  } catch (...) {
    return 0;
  }
}

LRESULT MainWindow::handle_message(UINT message, WPARAM w, LPARAM l) {
  HWND window = handle();
  switch (message) {
    case WM_COMMAND: {
      if (LOWORD(w) == IDCANCEL) {  // Esc through the dialog manager
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
      }
      const auto from = reinterpret_cast<HWND>(l);
      if (HIWORD(w) == BN_CLICKED && from != nullptr) {
        const std::string_view name = name_of(from);
        if (!name.empty()) {
          // A command on megabytes takes a while: the wait cursor shows
          // until the window next sets its cursor, once the command is done.
          SetCursor(LoadCursorW(nullptr, IDC_WAIT));
          if (click_observer_) click_observer_(name);
          run_handler(name, Event::kClick);
        }
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      // Labels: the face colour behind, the system's text colour on a
      // transparent background (black on the standard face colour, and the
      // theme's pair under high contrast).
      const auto dc = reinterpret_cast<HDC>(w);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_3DFACE));
    }
    case WM_MOVE:
      hide_tip();  // it would stay where the box was
      return DefWindowProcW(window, message, w, l);
    case WM_ACTIVATE:
      if (LOWORD(w) == WA_INACTIVE) {
        hide_tip();
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window, focus)) remembered_focus_ = focus;
      }
      return DefWindowProcW(window, message, w, l);  // focuses the window, see WM_SETFOCUS
    case WM_SETFOCUS:
      // The control that had the focus gets it back; with none, the first
      // in focus order.
      SetFocus(remembered_focus_ != nullptr ? remembered_focus_
               : children_.empty()          ? window
                                            : children_.front().window);
      return 0;
    case WM_GETMINMAXINFO: {
      // The window keeps its size on a smaller screen, partly off it, as
      // its place is computed.
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      limits->ptMaxTrackSize.x = std::max<LONG>(limits->ptMaxTrackSize.x, outer_.width);
      limits->ptMaxTrackSize.y = std::max<LONG>(limits->ptMaxTrackSize.y, outer_.height);
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      outer_ = {suggested->right - suggested->left, suggested->bottom - suggested->top};
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      apply_dpi(HIWORD(w));
      return 0;
    }
    case WM_SETTINGCHANGE:
      // A new message font: the fonts made anew, the label laid out with it.
      if (w == SPI_SETNONCLIENTMETRICS) apply_dpi(dpi_);
      return DefWindowProcW(window, message, w, l);
    case WM_CLOSE:
      DestroyWindow(window);  // always granted
      return 0;
    case WM_DESTROY:
      automation_.clear();  // the boxes go next
      return DefWindowProcW(window, message, w, l);
    case WM_NCDESTROY:
      static_cast<void>(window_.release());  // the system has destroyed it
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      PostQuitMessage(0);
      return DefWindowProcW(window, message, w, l);
    default:
      return DefWindowProcW(window, message, w, l);
  }
}

std::u16string MainWindow::box_text(std::string_view box) const {
  const TextBox* edit = TextBox::from(child(box));
  return edit != nullptr ? std::u16string(edit->text()) : std::u16string();
}

void MainWindow::set_box_text(std::string_view box, std::u16string_view text) {
  // One undo step, in the box's own history, as on Linux.
  if (TextBox* edit = TextBox::from(child(box))) edit->set_text(text, true);
}

void MainWindow::show_failure(std::string_view box, std::u16string_view message) {
  show_tip(box, message);
}

void MainWindow::show_tip(std::string_view box, std::u16string_view text) {
  hide_tip();
  HWND target = child(box);
  if (target == nullptr) return;
  static const bool registered = [] {
    INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
    return InitCommonControlsEx(&classes) != 0;
  }();
  static_cast<void>(registered);  // without it, the window below fails
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(handle(), GWLP_HINSTANCE));
  OwnedWindow tip(CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                  WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_ALWAYSTIP, 0, 0, 0, 0,
                                  handle(), nullptr, instance, nullptr));
  if (!tip) return;
  std::wstring shown(as_wide(std::u16string(text).c_str()));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  // Shown and placed by the window, not by the mouse over the box.
  tool.uFlags = TTF_IDISHWND | TTF_TRACK | TTF_ABSOLUTE;
  tool.hwnd = handle();
  tool.uId = reinterpret_cast<UINT_PTR>(target);
  tool.lpszText = shown.data();  // the tip keeps a copy
  SendMessageW(tip.get(), TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageW(tip.get(), TTM_SETMAXTIPWIDTH, 0, scaled(400, dpi_));
  // The stem on the box's first line, near its start, where the result
  // would be.
  RECT place{};
  GetWindowRect(target, &place);
  const int inset = scaled(24, dpi_);
  SendMessageW(tip.get(), TTM_TRACKPOSITION, 0, MAKELPARAM(place.left + inset, place.top + inset));
  SendMessageW(tip.get(), TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
  tip_ = std::move(tip);
  if (tip_observer_) tip_observer_(box, text, IsWindowVisible(tip_.get()) != 0);
}

void MainWindow::hide_tip() {
  if (!tip_) return;
  tip_.reset();
  if (tip_observer_) tip_observer_({}, {}, false);
}

void MainWindow::put_caret_at_end(std::string_view box) {
  if (TextBox* edit = TextBox::from(child(box))) {
    edit->select(edit->text().size(), edit->text().size());
  }
}

ClipboardRead MainWindow::clipboard_text() {
  return read_clipboard_text(handle());
}

void MainWindow::set_clipboard_text(std::u16string_view text) {
  static_cast<void>(write_clipboard_text(handle(), text));
}

}  // namespace morvane::win32
