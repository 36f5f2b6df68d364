// What the window says when a conversion fails, in Chinese like its captions:
// "URL解码失败：第 3 个字符处的 % 后面不是两位十六进制数字".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert_result.h"
#include "window_description.h"

namespace morvane {

// `procedure` failed with `error` at code unit `position` of the source box's
// text; the message names the button that runs it and the character by its
// place, counting from 1.
std::string conversion_failure_message(const WindowDescription& description,
                                       std::string_view procedure, ConvertError error,
                                       std::size_t position);

}  // namespace morvane
