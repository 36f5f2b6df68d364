// morvane-convert: runs one conversion procedure on a file or standard input
// and writes the result as UTF-8, piece by piece as the input arrives.
// Nothing is lost: U+0000 and a leading U+FEFF are characters like any other.
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_script.h"
#include "convert_input.h"
#include "platform.h"
#include "text_codec.h"

namespace {

using morvane::cli::write_stderr;
using morvane::cli::write_stdout;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A name or path as the user typed it, safe for a terminal: control
// characters, backslashes and bytes that are not UTF-8 become \xHH.
std::string printable(std::string_view raw) {
  std::string out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(raw.data());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t start = i;
    const char32_t c = morvane::next_utf8_character(raw, i);
    if (c != morvane::kNotUtf8 && c >= 0x20 && c != 0x7F && c != '\\' && !(c >= 0x80 && c <= 0x9F)) {
      out.append(raw.substr(start, i - start));
      continue;
    }
    for (std::size_t j = start; j < i; ++j) {
      constexpr char kHex[] = "0123456789abcdef";
      out += {'\\', 'x', kHex[s[j] >> 4], kHex[s[j] & 0xF]};
    }
  }
  return out;
}

void complain(std::string_view message) {
  write_stderr("morvane-convert: " + std::string(message) + "\n");
}

int write_failed() {
  complain(std::string("cannot write to standard output: ") + std::strerror(errno));
  return kExitFailure;
}

// Help, list, source and version texts: status 1 when they cannot be written.
int print(std::string_view text) {
  return write_stdout(text) ? 0 : write_failed();
}

std::string procedure_names() {
  std::string names;
  for (const auto& script : morvane::conversion_scripts()) names += " " + std::string(script.name);
  return names;
}

std::string usage() {
  return "usage: morvane-convert PROCEDURE [FILE]\n"
         "       morvane-convert -- PROCEDURE [FILE]\n"
         "       morvane-convert --list | --source PROCEDURE | --help | --version\n"
         "\n"
         "Runs PROCEDURE on FILE (standard input when FILE is missing or \"-\") and\n"
         "writes the result to standard output as UTF-8, adding no newline.\n"
         "The input must be valid UTF-8. \"--\" ends the options.\n"
         "\n"
         "  --list               print the procedure names, one a line\n"
         "  --source PROCEDURE   print the procedure's ECMAScript source text\n"
         "  --help               print this help\n"
         "  --version            print the version\n"
         "\n"
         "Procedures:" +
         procedure_names() + "\n";
}

int usage_error(std::string_view message) {
  complain(message);
  write_stderr(usage());
  return kExitUsage;
}

// Whether `a` and `b` differ by one edit: a changed, added or dropped byte.
bool one_edit_apart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  const std::size_t skip_a = a.size() == b.size() ? 1 : 0;
  return a.substr(std::min(a.size(), i + skip_a)) == b.substr(std::min(b.size(), i + 1));
}

bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

int unknown_procedure(std::string_view name) {
  std::string message = "unknown procedure '" + printable(name) + "'";
  for (const auto& script : morvane::conversion_scripts()) {
    if (same_but_case(name, script.name) || one_edit_apart(name, script.name)) {
      message += "; did you mean '" + std::string(script.name) + "'?";
      break;
    }
  }
  return usage_error(message);
}

int cannot_read(std::string_view path, int error) {
  const std::string what =
      path == "-" ? std::string("standard input") : "'" + printable(path) + "'";
  return usage_error("cannot read " + what + ": " + std::strerror(error));
}

// Standard output, held back at first: until the input ends, pauses or the
// result passes kHeldBytes, so that a failure in a short input writes
// nothing. After that every piece goes straight out.
class Output {
 public:
  static constexpr std::size_t kHeldBytes = std::size_t{4} << 20;

  bool write(std::string_view bytes) {
    if (streaming_) return write_stdout(bytes);
    held_.append(bytes);
    return held_.size() < kHeldBytes || flush();
  }

  bool flush() {
    if (streaming_) return true;
    streaming_ = true;
    const bool written = write_stdout(held_);
    held_ = std::string();
    return written;
  }

  [[nodiscard]] bool holding() const { return !streaming_ && !held_.empty(); }
  [[nodiscard]] bool wrote() const { return streaming_; }

 private:
  std::string held_;
  bool streaming_ = false;
};

int run(std::string_view name, std::string_view path) {
  const morvane::ConversionScript* procedure = morvane::find_conversion_script(name);
  if (procedure == nullptr) return unknown_procedure(name);

  morvane::cli::Input input;
  if (const int error = input.open(path); error != 0) return cannot_read(path, error);

  Output output;
  int read_error = 0;
  int write_error = 0;
  const auto written = [&](bool ok) {
    if (!ok && write_error == 0) write_error = errno;
    return ok;
  };
  morvane::ConvertedInput converted = morvane::convert_utf8_stream(
      *procedure,
      [&](std::span<char> buffer) -> std::optional<std::size_t> {
        // The input pauses: what is held goes out before waiting for more.
        if (output.holding() && !input.waiting() && !written(output.flush())) {
          return std::nullopt;
        }
        const auto n = input.read_some(buffer);
        if (!n) read_error = errno;
        return n;
      },
      [&](std::string_view bytes) { return written(output.write(bytes)); });
  if (converted.status == morvane::InputStatus::kOk && !written(output.flush())) {
    converted.status = morvane::InputStatus::kWriteFailed;
  }
  if (write_error != 0) converted.status = morvane::InputStatus::kWriteFailed;

  const char* cut_short = output.wrote() ? " (the output written is incomplete)" : "";
  switch (converted.status) {
    case morvane::InputStatus::kOk:
      break;
    case morvane::InputStatus::kInvalidUtf8:
      complain("input is not valid UTF-8 at byte " + std::to_string(converted.position) +
               cut_short);
      return kExitFailure;
    case morvane::InputStatus::kProcedureFailed:
      complain(std::string(name) + ": " + std::string(morvane::to_string(converted.error)) +
               " at unit " + std::to_string(converted.position) + cut_short);
      return kExitFailure;
    case morvane::InputStatus::kReadFailed:
      return cannot_read(path, read_error);
    case morvane::InputStatus::kWriteFailed:
      errno = write_error;
      return write_failed();
  }
  if (converted.replacements > 0) {
    complain("warning: " + std::to_string(converted.replacements) +
             " lone surrogate(s) written as U+FFFD");
  }
  return 0;
}

int run_command_line(std::span<char*> raw) {
  // Options come first; "--" ends them, so that a FILE may start with "-".
  std::vector<std::string_view> args(raw.begin(), raw.end());
  std::size_t i = 0;
  const bool options_ended = !args.empty() && args[0] == "--";
  if (options_ended) ++i;
  const std::span<const std::string_view> rest = std::span(args).subspan(i);
  if (!options_ended && !rest.empty() && rest[0].starts_with("-") && rest[0] != "-") {
    const std::string_view option = rest[0];
    if (option == "--help" || option == "-h") return print(usage());
    if (option == "--version") {
      if (rest.size() != 1) return usage_error("--version takes no argument");
      return print("morvane-convert (Morvane) " MORVANE_VERSION "\n");
    }
    if (option == "--list") {
      if (rest.size() != 1) return usage_error("--list takes no argument");
      std::string names;
      for (const auto& script : morvane::conversion_scripts())
        names += std::string(script.name) + "\n";
      return print(names);
    }
    if (option == "--source") {
      if (rest.size() != 2) return usage_error("--source takes one PROCEDURE");
      const morvane::ConversionScript* script = morvane::find_conversion_script(rest[1]);
      if (script == nullptr) return unknown_procedure(rest[1]);
      return print(script->source);
    }
    return usage_error("unknown option '" + printable(option) + "'");
  }
  if (rest.empty()) return usage_error("missing PROCEDURE");
  // "--" may also stand between PROCEDURE and FILE.
  std::vector<std::string_view> operands(rest.begin(), rest.end());
  if (!options_ended && operands.size() >= 2 && operands[1] == "--") {
    operands.erase(operands.begin() + 1);
  }
  if (operands.size() > 2) return usage_error("too many arguments");
  return run(operands[0], operands.size() == 2 ? operands[1] : std::string_view("-"));
}

}  // namespace

int morvane_convert_main(std::span<char*> args) {
  try {
    return run_command_line(args);
  } catch (const std::bad_alloc&) {
    complain("out of memory");
  } catch (const std::exception& failure) {
    complain(failure.what());
  }
  return kExitFailure;
}
