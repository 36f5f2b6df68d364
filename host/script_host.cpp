#include "script_host.h"

#include <algorithm>

#include "conversion_script.h"
#include "text_codec.h"

namespace morvane {
namespace {

// The procedure name from a first line "function NAME(str){ ".
std::string_view declared_name(std::string_view code) {
  constexpr std::string_view kPrefix = "function ";
  if (!code.starts_with(kPrefix)) return {};
  code.remove_prefix(kPrefix.size());
  const auto end = code.find("(str){ ");
  return end == std::string_view::npos ? std::string_view{} : code.substr(0, end);
}

}  // namespace

ScriptHost ScriptHost::unavailable() {
  ScriptHost host;
  host.available_ = false;
  return host;
}

bool ScriptHost::AddCode(std::string_view code) {
  if (!available_) return false;
  code = code.substr(0, code.find('\0'));
  const std::string_view name = declared_name(code);
  const ConversionScript* script = find_conversion_script(name);
  // The native engine compiles nothing: it knows exactly the record texts.
  if (script == nullptr || script->source != code) return false;
  if (std::ranges::find(procedures_, name) == procedures_.end()) procedures_.emplace_back(name);
  return true;
}

std::optional<std::u16string> ScriptHost::Run(std::string_view name,
                                              std::u16string_view argument) const {
  last_failure_.reset();
  if (!available_ || std::ranges::find(procedures_, name) == procedures_.end()) {
    return std::nullopt;
  }
  const ConversionScript* script = find_conversion_script(name);
  if (script == nullptr) return std::nullopt;
  // The argument reaches the procedure as the narrow crossing would hand it
  // over; a clean text (the usual case) is not copied.
  ConvertResult result;
  if (is_utf16_without_zero_or_lone_surrogate(argument)) {
    result = script->run(argument);
  } else {
    std::u16string clean(argument);
    make_utf16_up_to_zero_with_replacement(clean);
    result = script->run(clean);
  }
  if (!result.ok()) {
    last_failure_ = RunFailure{result.error, result.position};
    return std::nullopt;
  }
  make_utf16_up_to_zero_with_replacement(result.text);
  if (result.text.empty()) return std::nullopt;
  return std::move(result.text);
}

std::optional<std::string> ScriptHost::Run(std::string_view name, std::string_view argument) const {
  const std::optional<std::u16string> result =
      Run(name, convert_utf8_to_utf16_up_to_zero_with_replacement(argument));
  if (!result) return std::nullopt;
  return convert_utf16_to_utf8_with_replacement(*result).text;
}

}  // namespace morvane
