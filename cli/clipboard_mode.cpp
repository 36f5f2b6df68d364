/*
 * Converts a whole UTF-8 text held in memory by handing it to convert_with_options as a byte
 * source and gathering every output piece into one string. The returned status then becomes either
 * that string or a failure message naming the procedure, the error and its position.
 */
#include "clipboard_mode.h"

#include "convert_input.h"
#include "procedures.h"

namespace morvane::cli {

std::variant<std::string, Failure> convert_text(const ConversionScript& procedure,
                                                const EscapeOptions& options,
                                                std::string_view utf8) {
  std::string out;
  std::string_view rest = utf8;
  // Each read copies at most the buffer's size from the front of rest and advances it, so once
  // rest is empty it returns 0, which marks the end of the input.
  const ByteSource read = [&rest](std::span<char> buffer) -> std::optional<std::size_t> {
    const std::size_t n = std::min(buffer.size(), rest.size());
    rest.copy(buffer.data(), n);
    rest.remove_prefix(n);
    return n;
  };
  const ConvertedInput converted =
      convert_with_options(procedure, options, read, [&out](std::string_view bytes) {
        out.append(bytes);
        return true;
      });
  switch (converted.status) {
    case InputStatus::kOk:
      return out;
    case InputStatus::kInvalidUtf8:
      return failure("not valid UTF-8 at byte " + std::to_string(converted.position));
    case InputStatus::kProcedureFailed:
      return failure(std::string(procedure.name) + ": " + std::string(to_string(converted.error)) +
                     " at unit " + std::to_string(converted.position));
    case InputStatus::kReadFailed:
    // The reader and sink above never return a failure, so these statuses fall through to the
    // general message after the switch.
    case InputStatus::kWriteFailed:
      break;
  }
  return failure("the text could not be converted");
}

}  // namespace morvane::cli
