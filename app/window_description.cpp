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
    ControlDescription{
        control::kSourceBox, kOneLineEditBox, {130, 10, 560, 30}, "", kBoxFont, true},
    ControlDescription{control::kScriptComponent, kScriptComponent, {}, "", kNone, false},
    ControlDescription{
        control::kUnicodeButton, kPushButton, {10, 55, 110, 35}, "转换为Unicode", kGuiFont, true},
    ControlDescription{
        control::kSourceLabel, kLabel, {10, 10, 110, 30}, "原始字符", kBoxFont, false},
    ControlDescription{
        control::kResultBox, kMultiLineEditBox, {130, 55, 560, 400}, "", kBoxFont, true},
    ControlDescription{
        control::kCopyButton, kPushButton, {700, 56, 80, 32}, "复制", kGuiFont, true},
    ControlDescription{
        control::kPasteButton, kPushButton, {700, 10, 80, 30}, "粘贴", kGuiFont, true},
    ControlDescription{
        control::kAsciiButton, kPushButton, {10, 100, 110, 32}, "转ASCII", kGuiFont, true},
    ControlDescription{
        control::kUtf8Button, kPushButton, {10, 140, 110, 32}, "转换为UTF-8", kGuiFont, true},
    ControlDescription{
        control::kReconvertButton, kPushButton, {10, 180, 110, 32}, "↑转回汉字↑", kGuiFont, true},
    ControlDescription{
        control::kEncodeUrlButton, kPushButton, {10, 220, 110, 32}, "URL编码", kGuiFont, true},
    ControlDescription{
        control::kDecodeUrlButton, kPushButton, {10, 260, 110, 32}, "URL解码", kGuiFont, true},
    ControlDescription{control::kChainLabel,
                       kMultiLineLabel,
                       {700, 271, 80, 56},
                       "自动：\r\n\r\n粘贴，转换，复制",
                       kGuiFont,
                       false},
    ControlDescription{
        control::kUtf8ChainButton, kPushButton, {702, 422, 65, 32}, "UTF-8", kGuiFont, true},
    ControlDescription{
        control::kAsciiChainButton, kPushButton, {702, 382, 65, 32}, "ASCII", kGuiFont, true},
    ControlDescription{
        control::kUnicodeChainButton, kPushButton, {702, 337, 65, 35}, "Unicode", kGuiFont, true},
};

constexpr Handler kConvertUnicode = convert_with<"unicode">;
constexpr Handler kConvertAscii = convert_with<"ASCII">;
constexpr Handler kConvertUtf8 = convert_with<"UTF8">;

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

constexpr WindowDescription kMainWindow{
    .caption = "Morvane",
    .width = 800,
    .height = 500,
    .box_font = {.pixel_height = 16, .weight = 400},
    .controls = kControls,
    .bindings = kBindings,
};

}  // namespace

const WindowDescription& main_window_description() {
  return kMainWindow;
}

const ControlDescription* find_control(const WindowDescription& description,
                                       std::string_view name) {
  const auto it = std::ranges::find(description.controls, name, &ControlDescription::name);
  return it == description.controls.end() ? nullptr : &*it;
}

}  // namespace morvane
