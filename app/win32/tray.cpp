#include "tray.h"

#include <shellapi.h>

#include <array>
#include <cstdio>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_script.h"
#include "failure.h"
#include "resource_ids.h"
#include "text_codec.h"
#include "win32_clipboard.h"
#include "win32_text.h"

namespace morvane::win32 {
namespace {

constexpr int kExitNotStarted = -1;
constexpr UINT kModifiers = MOD_CONTROL | MOD_SHIFT | MOD_ALT | MOD_NOREPEAT;
constexpr wchar_t kHotkeyPrefix[] = L"Ctrl+Shift+Alt+";
constexpr UINT kIconId = 1;
constexpr UINT kIconMessage = WM_APP + 1;
constexpr UINT_PTR kCopyTimer = 1;
constexpr UINT_PTR kPasteTimer = 2;
// How long the program in front gets to put its selection on the clipboard;
// past it, nothing was selected.
constexpr UINT kCopyWait = 500;
constexpr UINT kPastePoll = 5;
constexpr ULONGLONG kPasteWait = 120000;

// Menu commands: one per conversion from kFirstConversion, in table order.
constexpr UINT kOpenWindow = 1;
constexpr UINT kQuit = 2;
constexpr UINT kFirstConversion = 100;

// The conversions and their keys, the same on every desktop. "decode" is
// the command line's own procedure (back to characters from any notation).
struct Binding {
  std::string_view procedure;
  wchar_t key;
};
constexpr std::array kBindings{
    Binding{"ASCII", L'U'},  Binding{"unicode", L'M'},   Binding{"UTF8", L'X'},
    Binding{"decode", L'B'}, Binding{"encodeURL", L'E'}, Binding{"decodeURL", L'D'},
};

std::wstring hotkey_name(const Binding& binding) {
  return std::wstring(kHotkeyPrefix) + binding.key;
}

std::string utf8(std::wstring_view text) {
  return convert_utf16_to_utf8_with_replacement(
             std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()))
      .text;
}

// The test hook (MORVANE_WIN32_REPORT): what the resident did, one UTF-8
// line each, since a test cannot see the notification area under Wine.
class Report {
 public:
  Report() {
    const wchar_t* path = _wgetenv(L"MORVANE_WIN32_REPORT");
    if (path != nullptr && *path != L'\0') file_ = _wfopen(path, L"wb");
  }
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;
  ~Report() {
    if (file_ != nullptr) std::fclose(file_);
  }
  explicit operator bool() const { return file_ != nullptr; }
  void line(std::string_view text) {
    if (file_ == nullptr) return;
    std::fprintf(file_, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(file_);
  }

 private:
  std::FILE* file_ = nullptr;
};

void add_key(std::vector<INPUT>& inputs, WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  if (key == VK_RCONTROL || key == VK_RMENU) input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
  inputs.push_back(input);
}

// Ctrl+`key` for the program in front, after letting go of the modifiers the
// user still holds from the hotkey: with them down it would see
// Ctrl+Shift+Alt+C. Alt let go on its own opens the menu bar of many
// programs, so an unassigned key goes first to spoil that.
void send_control_key(WORD key) {
  std::vector<INPUT> inputs;
  constexpr WORD kUnassigned = 0xE8;
  const bool alt_down =
      (GetAsyncKeyState(VK_LMENU) & 0x8000) != 0 || (GetAsyncKeyState(VK_RMENU) & 0x8000) != 0;
  if (alt_down) {
    add_key(inputs, kUnassigned, false);
    add_key(inputs, kUnassigned, true);
  }
  for (const WORD held : {VK_LMENU, VK_RMENU, VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL}) {
    if ((GetAsyncKeyState(held) & 0x8000) != 0) add_key(inputs, held, true);
  }
  add_key(inputs, VK_CONTROL, false);
  add_key(inputs, key, false);
  add_key(inputs, key, true);
  add_key(inputs, VK_CONTROL, true);
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The control with the keyboard focus in the program in front.
HWND focused_control() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(0, &info)) return nullptr;
  return info.hwndFocus;
}

LRESULT text_length(HWND control) {
  DWORD_PTR length = 0;
  if (control == nullptr ||
      SendMessageTimeoutW(control, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 100, &length) == 0) {
    return -1;
  }
  return static_cast<LRESULT>(length);
}

class Resident {
 public:
  explicit Resident(HINSTANCE instance) : instance_(instance) {}
  Resident(const Resident&) = delete;
  Resident& operator=(const Resident&) = delete;
  ~Resident();

  MaybeFailure start();
  int run();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  void add_icon();
  void register_hotkeys();
  void show_menu();
  void open_window();
  void balloon(const std::wstring& text, DWORD icon);
  // The hotkeys, the clipboard listener and the icon, as the window goes.
  void let_go();

  // A hotkey: the selection copied first; a menu command: the clipboard.
  void begin(std::size_t binding, bool copy_selection);
  void finish(bool copied);
  void watch_paste();

  HINSTANCE instance_;
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  UINT taskbar_created_ = 0;
  bool icon_added_ = false;
  bool listening_ = false;
  std::array<bool, kBindings.size()> registered_{};
  std::array<const ConversionScript*, kBindings.size()> scripts_{};
  Report report_;

  // The conversion under way, if any.
  bool waiting_for_copy_ = false;
  std::size_t current_ = 0;
  DWORD sequence_before_ = 0;
  ULONGLONG started_ = 0;
  // For the report only: the focused control's length before the paste.
  HWND paste_target_ = nullptr;
  LRESULT length_before_paste_ = -1;
};

Resident::~Resident() {
  if (window_ != nullptr) DestroyWindow(window_);  // WM_DESTROY lets go of the rest
  if (icon_ != nullptr) DestroyIcon(icon_);
}

void Resident::let_go() {
  for (std::size_t i = 0; i < kBindings.size(); ++i) {
    if (registered_[i]) UnregisterHotKey(window_, static_cast<int>(i + 1));
  }
  if (listening_) RemoveClipboardFormatListener(window_);
  if (icon_added_) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    Shell_NotifyIconW(NIM_DELETE, &data);
  }
  window_ = nullptr;
}

MaybeFailure Resident::start() {
  const ConversionScriptTable table = command_line_conversion_scripts();
  for (std::size_t i = 0; i < kBindings.size(); ++i) {
    scripts_[i] = find_conversion_script(kBindings[i].procedure, table);
    if (scripts_[i] == nullptr)
      return failure("no procedure " + std::string(kBindings[i].procedure));
  }
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &Resident::procedure;
  window_class.hInstance = instance_;
  window_class.lpszClassName = L"MorvaneResident";
  if (RegisterClassExW(&window_class) == 0) return last_system_failure();
  // A hidden top-level window rather than a message-only one: it still hears
  // the TaskbarCreated broadcast after Explorer restarts.
  window_ = CreateWindowExW(0, window_class.lpszClassName, L"Morvane resident", WS_POPUP, 0, 0, 0,
                            0, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) return last_system_failure();
  taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  listening_ = AddClipboardFormatListener(window_) != 0;
  if (!listening_) return last_system_failure();
  icon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(MORVANE_ICON_ID), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXSMICON),
                                        GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  add_icon();
  register_hotkeys();
  report_.line("ready");
  return std::nullopt;
}

void Resident::add_icon() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  data.uCallbackMessage = kIconMessage;
  data.hIcon = icon_;
  std::wcsncpy(data.szTip, L"Morvane: converts the selection on Ctrl+Shift+Alt+key",
               std::size(data.szTip) - 1);
  icon_added_ = Shell_NotifyIconW(NIM_ADD, &data) != 0;
  report_.line(icon_added_ ? "icon added" : "icon not added");
}

void Resident::register_hotkeys() {
  std::wstring taken;
  for (std::size_t i = 0; i < kBindings.size(); ++i) {
    const Binding& binding = kBindings[i];
    registered_[i] = RegisterHotKey(window_, static_cast<int>(i + 1), kModifiers, binding.key) != 0;
    const std::wstring name = hotkey_name(binding);
    report_.line((registered_[i] ? "hotkey " : "hotkey taken ") + utf8(name) + " " +
                 std::string(binding.procedure));
    if (!registered_[i]) {
      if (!taken.empty()) taken += L", ";
      taken += name + L" (" + wide(binding.procedure) + L")";
    }
  }
  if (!taken.empty()) {
    balloon(L"Another program holds " + taken + L". Those conversions stay in this icon's menu.",
            NIIF_WARNING);
  }
}

void Resident::balloon(const std::wstring& text, DWORD icon) {
  report_.line("balloon " + utf8(text));
  if (!icon_added_) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = kIconId;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = icon;
  std::wcsncpy(data.szInfoTitle, L"Morvane", std::size(data.szInfoTitle) - 1);
  std::wcsncpy(data.szInfo, text.c_str(), std::size(data.szInfo) - 1);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void Resident::show_menu() {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING, kOpenWindow, L"&Open Morvane");
  SetMenuDefaultItem(menu, kOpenWindow, FALSE);
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (std::size_t i = 0; i < kBindings.size(); ++i) {
    std::wstring item = L"Convert the clipboard: " + wide(kBindings[i].procedure);
    if (registered_[i]) item += L"\t" + hotkey_name(kBindings[i]);
    AppendMenuW(menu, MF_STRING, kFirstConversion + i, item.c_str());
  }
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kQuit, L"&Quit");
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground the menu would not close on a click elsewhere.
  SetForegroundWindow(window_);
  const UINT chosen = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr));
  PostMessageW(window_, WM_NULL, 0, 0);
  DestroyMenu(menu);
  if (chosen == kOpenWindow) {
    open_window();
  } else if (chosen == kQuit) {
    DestroyWindow(window_);
  } else if (chosen >= kFirstConversion && chosen < kFirstConversion + kBindings.size()) {
    begin(chosen - kFirstConversion, false);
  }
}

void Resident::open_window() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return;
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  std::wstring command_line = L"\"" + path + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     nullptr, &startup, &process) == 0) {
    balloon(L"The window could not be opened: " + wide(last_system_failure().text), NIIF_ERROR);
    return;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void Resident::begin(std::size_t binding, bool copy_selection) {
  if (waiting_for_copy_) return;  // one conversion at a time
  current_ = binding;
  started_ = GetTickCount64();
  report_.line("start " + std::string(kBindings[binding].procedure));
  if (!copy_selection) {
    finish(false);
    return;
  }
  waiting_for_copy_ = true;
  sequence_before_ = GetClipboardSequenceNumber();
  send_control_key('C');
  SetTimer(window_, kCopyTimer, kCopyWait, nullptr);
}

void Resident::finish(bool copied) {
  waiting_for_copy_ = false;
  KillTimer(window_, kCopyTimer);
  const std::string_view name = kBindings[current_].procedure;
  const ClipboardRead read = read_clipboard_text(window_);
  if (read.state == ClipboardState::kFailed) {
    balloon(L"Another program holds the clipboard open; nothing was converted.", NIIF_WARNING);
    return;
  }
  if (read.state == ClipboardState::kNoText) {
    balloon(L"The clipboard holds no text; nothing was converted.", NIIF_INFO);
    return;
  }
  const ConvertResult result = scripts_[current_]->run(read.text);
  if (!result.ok()) {
    balloon(wide(name) + L": " + wide(to_string(result.error)) + L" at character " +
                std::to_wstring(result.position + 1) + L"; the clipboard is left as it was.",
            NIIF_ERROR);
    return;
  }
  if (!write_clipboard_text(window_, result.text)) {
    balloon(L"The result could not be put on the clipboard: another program holds it open.",
            NIIF_WARNING);
    return;
  }
  report_.line("converted " + std::string(name) + (copied ? " selection " : " clipboard ") +
               std::to_string(read.text.size()) + " " + std::to_string(result.text.size()) +
               " after " + std::to_string(GetTickCount64() - started_) + " ms");
  if (!copied) return;
  if (report_) {
    paste_target_ = focused_control();
    length_before_paste_ = text_length(paste_target_);
  }
  send_control_key('V');
  if (report_) SetTimer(window_, kPasteTimer, kPastePoll, nullptr);
}

// For the report only: the time until the focused control's text changed
// length, that is, until the paste went in.
void Resident::watch_paste() {
  // -1: no answer yet, the program is busy with the paste.
  const LRESULT length = text_length(paste_target_);
  const bool pasted = length >= 0 && length != length_before_paste_;
  const ULONGLONG elapsed = GetTickCount64() - started_;
  if (pasted || elapsed > kPasteWait) {
    KillTimer(window_, kPasteTimer);
    report_.line((pasted ? "pasted after " : "paste not seen after ") + std::to_string(elapsed) +
                 " ms");
  }
}

LRESULT CALLBACK Resident::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Resident*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->window_ == nullptr) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  return self->handle(window, message, wparam, lparam);
}

LRESULT Resident::handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_HOTKEY:
      if (wparam >= 1 && wparam <= kBindings.size()) begin(wparam - 1, true);
      return 0;
    case WM_CLIPBOARDUPDATE:
      if (waiting_for_copy_ && GetClipboardSequenceNumber() != sequence_before_) finish(true);
      return 0;
    case WM_TIMER:
      if (wparam == kCopyTimer && waiting_for_copy_) finish(false);
      if (wparam == kPasteTimer) watch_paste();
      return 0;
    case kIconMessage:
      if (LOWORD(lparam) == WM_RBUTTONUP || LOWORD(lparam) == WM_CONTEXTMENU) show_menu();
      if (LOWORD(lparam) == WM_LBUTTONDBLCLK) open_window();
      return 0;
    case WM_DESTROY:
      let_go();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  if (message == taskbar_created_ && taskbar_created_ != 0) {
    add_icon();
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

int Resident::run() {
  MSG message{};
  while (true) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 0;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Closes the handle of the one-resident mutex when the resident ends.
struct MutexHandle {
  HANDLE handle;
  ~MutexHandle() {
    if (handle != nullptr) CloseHandle(handle);
  }
};

}  // namespace

bool wants_tray(const wchar_t* command_line) {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(command_line, &count);
  if (arguments == nullptr) return false;
  bool tray = false;
  for (int i = 1; i < count; ++i) tray = tray || std::wcscmp(arguments[i], L"--tray") == 0;
  LocalFree(arguments);
  return tray;
}

int run_tray_program(HINSTANCE instance) {
  // One resident per session: a second would find every hotkey taken.
  const MutexHandle one{CreateMutexW(nullptr, FALSE, L"Local\\Morvane.Resident")};
  if (one.handle != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    std::fputs("morvane: the resident is already running\n", stderr);
    Report().line("already running");
    return 0;
  }
  Resident resident(instance);
  if (const MaybeFailure why = resident.start()) {
    const std::string line = "morvane: cannot start the resident: " + why->text;
    std::fprintf(stderr, "%s\n", line.c_str());
    MessageBoxW(nullptr, wide(line).c_str(), L"Morvane", MB_OK | MB_ICONERROR);
    return kExitNotStarted;
  }
  return resident.run();
}

}  // namespace morvane::win32
