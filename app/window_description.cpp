/*
 * Holds the main window as compile-time data and exposes it through two lookups. The control table
 * lists each control with its kind, place, text, font and accessibility strings. The binding table
 * ties the window's creation and each button's click to a handler. The window record points at
 * both tables through spans. Callers fetch the record with main_window_description and resolve a
 * control by name with find_control, which scans the same table.
 */
#include "window_description.h"

#include <algorithm>
#include <array>

#include "commands.h"

namespace morvane {
namespace {

using enum ControlKind;
using enum ControlFont;

// Creation order is also the focus order of the controls that take focus.
constexpr std::array kControls{
    ControlDescription{control::kSourceBox,
                       kOneLineEditBox,
                       {130, 10, 560, 30},
                       "",
                       kBoxFont,
                       true,
                       "原始字符",
                       "要转换的文本"},
    ControlDescription{control::kScriptComponent, kScriptComponent, {}, "", kNone, false},
    ControlDescription{control::kUnicodeButton,
                       kPushButton,
                       {10, 55, 110, 35},
                       "转换为Unicode",
                       kGuiFont,
                       true,
                       "转换为Unicode",
                       "把原始字符转换为十进制字符引用，如 &#20013;，放入转换结果",
                       "中A → &#20013;&#65;"},
    ControlDescription{control::kSourceLabel,
                       kLabel,
                       {10, 10, 110, 30},
                       "原始字符",
                       kBoxFont,
                       false,
                       "原始字符",
                       "右侧编辑框的标签"},
    ControlDescription{control::kResultBox,
                       kMultiLineEditBox,
                       {130, 55, 560, 400},
                       "",
                       kBoxFont,
                       true,
                       "转换结果",
                       "转换按钮写入的结果，可以编辑，复制按钮把它放到剪贴板"},
    ControlDescription{control::kCopyButton,
                       kPushButton,
                       {700, 56, 80, 32},
                       "复制",
                       kGuiFont,
                       true,
                       "复制",
                       "把转换结果复制到剪贴板",
                       "→ 📋"},
    ControlDescription{control::kPasteButton,
                       kPushButton,
                       {700, 10, 80, 30},
                       "粘贴",
                       kGuiFont,
                       true,
                       "粘贴",
                       "用剪贴板中的文本替换原始字符",
                       "📋 →"},
    ControlDescription{control::kAsciiButton,
                       kPushButton,
                       {10, 100, 110, 32},
                       "转ASCII",
                       kGuiFont,
                       true,
                       "转ASCII",
                       "把原始字符转换为 \\u 转义序列，如 \\u4e2d，放入转换结果",
                       "中A → \\u4e2d\\u0041"},
    ControlDescription{control::kUtf8Button,
                       kPushButton,
                       {10, 140, 110, 32},
                       "转换为UTF-8",
                       kGuiFont,
                       true,
                       "转换为UTF-8",
                       "把原始字符转换为十六进制字符引用，如 &#x4e2d;，放入转换结果",
                       "中A → &#x4e2d;&#x0041;"},
    ControlDescription{control::kReconvertButton,
                       kPushButton,
                       {10, 180, 110, 32},
                       "↑转回汉字↑",
                       kGuiFont,
                       true,
                       "转回汉字",
                       "把原始字符中的 \\u 转义序列和字符引用还原为字符，放入转换结果",
                       "\\u4e2d&#25991;&#x41; → 中文A"},
    ControlDescription{control::kEncodeUrlButton,
                       kPushButton,
                       {10, 220, 110, 32},
                       "URL编码",
                       kGuiFont,
                       true,
                       "URL编码",
                       "把原始字符按 UTF-8 做百分号编码，如 %E4%B8%AD，放入转换结果",
                       "中 a&b → %E4%B8%AD%20a%26b"},
    ControlDescription{control::kDecodeUrlButton,
                       kPushButton,
                       {10, 260, 110, 32},
                       "URL解码",
                       kGuiFont,
                       true,
                       "URL解码",
                       "把原始字符中的百分号编码还原为字符，放入转换结果",
                       "%E4%B8%AD%20a%26b → 中 a&b"},
    ControlDescription{control::kChainLabel,
                       kMultiLineLabel,
                       {700, 271, 80, 56},
                       "自动：\r\n\r\n粘贴，转换，复制",
                       kGuiFont,
                       false,
                       "自动：粘贴，转换，复制",
                       "下方的三个按钮各自依次粘贴、转换、复制"},
    ControlDescription{control::kUtf8ChainButton,
                       kPushButton,
                       {702, 422, 65, 32},
                       "UTF-8",
                       kGuiFont,
                       true,
                       "自动：粘贴，转换为UTF-8，复制",
                       "用剪贴板中的文本替换原始字符，转换为十六进制字符引用，再把结果复制到剪贴板",
                       "📋 → 中A → &#x4e2d;&#x0041; → 📋"},
    ControlDescription{control::kAsciiChainButton,
                       kPushButton,
                       {702, 382, 65, 32},
                       "ASCII",
                       kGuiFont,
                       true,
                       "自动：粘贴，转ASCII，复制",
                       "用剪贴板中的文本替换原始字符，转换为 \\u 转义序列，再把结果复制到剪贴板",
                       "📋 → 中A → \\u4e2d\\u0041 → 📋"},
    ControlDescription{control::kUnicodeChainButton,
                       kPushButton,
                       {702, 337, 65, 35},
                       "Unicode",
                       kGuiFont,
                       true,
                       "自动：粘贴，转换为Unicode，复制",
                       "用剪贴板中的文本替换原始字符，转换为十进制字符引用，再把结果复制到剪贴板",
                       "📋 → 中A → &#20013;&#65; → 📋"},
};

// The three conversions are named once so that each plain button and its paste-convert-copy chain
// button get the same handler. A name can also be passed as a template argument to
// paste_convert_copy, because the constant is constexpr. To change the Unicode conversion for both
// buttons at once, change this one line.
constexpr Handler kConvertUnicode = convert_with<"unicode">;
constexpr Handler kConvertAscii = convert_with<"ASCII">;
constexpr Handler kConvertUtf8 = convert_with<"UTF8">;

// The source is matched against control names, so an entry whose name has no row in kControls
// never fires. The empty source stands for the window itself. No control row has an empty name, so
// the created binding cannot be mistaken for a control. Each button has one click binding. The
// labels and the script component have none.
constexpr std::array kBindings{
    EventBinding{"", Event::kCreated, on_main_window_created},
    EventBinding{control::kUnicodeButton, Event::kClick, kConvertUnicode},
    EventBinding{control::kAsciiButton, Event::kClick, kConvertAscii},
    EventBinding{control::kUtf8Button, Event::kClick, kConvertUtf8},
    EventBinding{control::kReconvertButton, Event::kClick, convert_with<"reconvert">},
    EventBinding{control::kEncodeUrlButton, Event::kClick, convert_with<"encodeURL">},
    EventBinding{control::kDecodeUrlButton, Event::kClick, convert_with<"decodeURL">},
    EventBinding{control::kPasteButton, Event::kClick, paste},
    EventBinding{control::kCopyButton, Event::kClick, copy},
    EventBinding{control::kUnicodeChainButton, Event::kClick, paste_convert_copy<kConvertUnicode>},
    EventBinding{control::kAsciiChainButton, Event::kClick, paste_convert_copy<kConvertAscii>},
    EventBinding{control::kUtf8ChainButton, Event::kClick, paste_convert_copy<kConvertUtf8>},
};

// The spans refer to the namespace-scope arrays above, which live for the whole program. The width
// and height cover the whole window, frame included, as the header states. Only the box font's
// height and weight are set here, and the GUI font comes from the platform.
constexpr WindowDescription kMainWindow{
    .caption = "Morvane",
    .width = 800,
    .height = 500,
    .box_font = {.pixel_height = 16, .weight = 400},
    .controls = kControls,
    .bindings = kBindings,
};

}  // namespace

// Returns a reference to a static constant, so it stays valid for the whole program and every
// caller sees the same object.
const WindowDescription& main_window_description() {
  return kMainWindow;
}

const ControlDescription* find_control(const WindowDescription& description,
                                       std::string_view name) {
  // This is a linear scan that compares each control's name projection with `name`. With sixteen
  // rows, a lookup makes at most sixteen comparisons. If names repeat, the first match in creation
  // order wins. An empty `name` finds nothing in the main window, because every row there has a
  // non-empty name.
  const auto it = std::ranges::find(description.controls, name, &ControlDescription::name);
  // A miss gives null rather than an iterator, so callers must check before use. A hit points into
  // the described table and stays valid as long as that table does.
  return it == description.controls.end() ? nullptr : &*it;
}

}  // namespace morvane
