// The window's script engine: procedures are added by their source text and
// run by name. Every failure is a value (false or no text); the host stays
// usable after any of them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert_result.h"

namespace morvane {

class ScriptHost {
 public:
  // An available host with no code and an empty procedure list.
  ScriptHost() = default;

  // A host whose engine could not be reached: AddCode gives false and Run no
  // text, for the rest of its life.
  static ScriptHost unavailable();

  [[nodiscard]] bool available() const { return available_; }

  // Makes the procedure that `code` declares runnable. `code` is narrow text,
  // read up to its first zero byte; it must be the source text of a record of
  // the procedure table. Anything else gives false and changes nothing.
  // Adding a text again gives true and keeps one entry.
  bool AddCode(std::string_view code);

  // Runs the procedure named exactly `name` (bytes compared, case counts) on
  // `argument`. No text for an unknown name, a failed run, an unavailable host
  // or an empty result. The argument is read up to its first zero; the result
  // ends before its first U+0000, and a lone surrogate on either side becomes
  // U+FFFD.
  std::optional<std::u16string> Run(std::string_view name, std::u16string_view argument) const;

  // The same on narrow text (UTF-8), crossing both ways.
  std::optional<std::string> Run(std::string_view name, std::string_view argument) const;

  // Why the last Run gave no text when its procedure failed ("%ZZ" for
  // "decodeURL"): the failure and where, as a code-unit offset in the
  // argument. Nothing after a Run that gave a text or an empty one, or that
  // ran no procedure.
  struct RunFailure {
    ConvertError error = ConvertError::kOk;
    std::size_t position = 0;
  };
  [[nodiscard]] std::optional<RunFailure> last_failure() const { return last_failure_; }

  // The names added so far, in order of first addition.
  [[nodiscard]] const std::vector<std::string>& procedures() const { return procedures_; }

 private:
  bool available_ = true;
  std::vector<std::string> procedures_;
  mutable std::optional<RunFailure> last_failure_;  // what the last Run left
};

}  // namespace morvane
