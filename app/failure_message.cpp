/*
 * Builds the message shown when a conversion procedure fails. It starts with the caption of the
 * button that runs the procedure, then gives the character's place counted from 1, then a phrase
 * for the error. Procedure names map to control identifiers through a fixed table, and captions
 * are read from the window description, so the message uses whatever caption that description
 * gives.
 */
#include "failure_message.h"

#include <array>
#include <utility>

namespace morvane {
namespace {

// The button whose caption names each procedure in a message.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kButtons{{
    {"unicode", control::kUnicodeButton},
    {"ASCII", control::kAsciiButton},
    {"UTF8", control::kUtf8Button},
    {"reconvert", control::kReconvertButton},
    {"encodeURL", control::kEncodeUrlButton},
    {"decodeURL", control::kDecodeUrlButton},
}};

// What is wrong at the character, after "第 N 个字符处".
std::string_view what_is_wrong(ConvertError error) {
  switch (error) {
    case ConvertError::kMalformedPercentEscape:
      return "的 % 后面不是两位十六进制数字";
    case ConvertError::kInvalidUtf8LeadByte:
      return "的 %XX 不能作为 UTF-8 字符的开头";
    case ConvertError::kIncompleteUtf8Sequence:
      return "的 UTF-8 字符不完整";
    case ConvertError::kInvalidUtf8Continuation:
      return "的 UTF-8 字符缺少后续字节";
    case ConvertError::kOverlongUtf8Sequence:
      return "的 UTF-8 字符用了多余的字节";
    case ConvertError::kEncodedSurrogate:
      return "的 UTF-8 字节编码了代理项";
    case ConvertError::kCodePointTooLarge:
      return "的 UTF-8 字符超出 U+10FFFF";
    case ConvertError::kLoneSurrogate:
      return "有不成对的代理项";
    case ConvertError::kOk:
      break;
  }
  // kOk, and any value the switch does not list, falls through to a general phrase.
  return "无法转换";
}

}  // namespace

std::string conversion_failure_message(const WindowDescription& description,
                                       std::string_view procedure, ConvertError error,
                                       std::size_t position) {
  std::string caption = "转换";
  // An unknown procedure, or a button missing from the description, leaves the default caption
  // "转换".
  for (const auto& [name, button] : kButtons) {
    if (name != procedure) continue;
    if (const ControlDescription* control = find_control(description, button)) {
      caption = std::string(control->text);
    }
  }
  // position is zero-based: a failure at position 2 reads as "第 3 个字符处".
  return caption + "失败：第 " + std::to_string(position + 1) + " 个字符处" +
         std::string(what_is_wrong(error));
}

}  // namespace morvane
