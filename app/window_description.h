// The main window as constant data: the window's own settings, its sixteen
// controls in creation order, and which event of which control runs which
// handler. Every window layer builds from this table alone; nothing here
// belongs to a toolkit.
#pragma once

#include <span>
#include <string_view>

namespace morvane {

class WindowLayer;

// Handlers and commands are plain routines of the window they run in.
using Handler = void (*)(WindowLayer& window);

// The controls' names, which are also their object names. Tests, scripts and
// commands address controls through these constants only.
namespace control {
inline constexpr std::string_view kSourceBox = "编辑框0";
inline constexpr std::string_view kScriptComponent = "脚本组件";
inline constexpr std::string_view kUnicodeButton = "按钮_Unicode";
inline constexpr std::string_view kSourceLabel = "标签_原始字符";
inline constexpr std::string_view kResultBox = "编辑框1";
inline constexpr std::string_view kCopyButton = "按钮_复制";
inline constexpr std::string_view kPasteButton = "按钮_粘贴";
inline constexpr std::string_view kAsciiButton = "按钮_ASCII";
inline constexpr std::string_view kUtf8Button = "按钮_UTF8";
inline constexpr std::string_view kReconvertButton = "按钮_转回汉字";
inline constexpr std::string_view kEncodeUrlButton = "按钮_URL编码";
inline constexpr std::string_view kDecodeUrlButton = "按钮_URL解码";
inline constexpr std::string_view kChainLabel = "标签1";
inline constexpr std::string_view kUtf8ChainButton = "按钮_UTF1";
inline constexpr std::string_view kAsciiChainButton = "按钮_ASCII1";
inline constexpr std::string_view kUnicodeChainButton = "按钮_Unicode1";
}  // namespace control

enum class ControlKind {
  kOneLineEditBox,    // the source box
  kMultiLineEditBox,  // the result box
  kScriptComponent,   // the script host; shows nothing
  kPushButton,
  kLabel,           // one line, centred both ways
  kMultiLineLabel,  // wrapped at its width, centred, from the top
};

enum class ControlFont {
  kNone,     // the control shows no text
  kBoxFont,  // the window's 16-pixel font
  kGuiFont,  // the platform's default GUI font
};

struct Place {
  int left;
  int top;
  int width;
  int height;
};

struct ControlDescription {
  std::string_view name;  // also the object name
  // The same in ASCII letters and underscores, for scripts that drive the
  // window (morvane-places): "source_box". Empty for the script component,
  // which shows nothing.
  std::string_view script_name;
  ControlKind kind;
  Place place;            // client-area pixels; the script component has none
  std::string_view text;  // UTF-8; line breaks as CR LF
  ControlFont font;
  bool takes_focus;
  // What assistive technology reads out: one line each, UTF-8. Empty for the
  // script component, which shows nothing.
  std::string_view accessible_name = {};
  std::string_view accessible_description = {};
  // Buttons only: what the button does, shown on a sample or with arrows and
  // the clipboard symbol, so that it needs no translation.
  std::string_view tooltip = {};
};

// How tooltips are written: a conversion is "input → output"; text taken
// from or given to the clipboard is shown as the clipboard symbol.
inline constexpr std::string_view kTooltipArrow = " → ";
inline constexpr std::string_view kClipboardSymbol = "📋";

enum class Event { kCreated, kClick };

struct EventBinding {
  std::string_view source;  // a control's name; empty for the window itself
  Event event;
  Handler handler;
};

struct FontDescription {
  int pixel_height;
  int weight;
};

struct WindowDescription {
  std::string_view caption;
  int width;  // whole window, frame and title bar included
  int height;
  FontDescription box_font;
  std::span<const ControlDescription> controls;
  std::span<const EventBinding> bindings;
};

const WindowDescription& main_window_description();

// The control named `name` in `description`, or null.
const ControlDescription* find_control(const WindowDescription& description, std::string_view name);

}  // namespace morvane
