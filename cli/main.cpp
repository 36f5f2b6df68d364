// morvane-convert: runs one conversion procedure on files or standard input
// and writes the result as UTF-8, piece by piece as the input arrives.
// Nothing is lost: U+0000 and a leading U+FEFF are characters like any other.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversion_script.h"
#include "convert_input.h"
#include "in_place.h"
#include "input_encoding.h"
#include "platform.h"
#include "procedures.h"
#include "text_codec.h"

using morvane::cli::allocate_big_buffer;
using morvane::cli::BigBuffer;
using morvane::cli::write_stderr;
using morvane::cli::write_stdout;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Backslashes are escaped so that \xHH reads one way, except on Windows,
// where every path is full of them.
#ifdef _WIN32
constexpr bool kEscapeBackslash = false;
#else
constexpr bool kEscapeBackslash = true;
#endif

// A name or path as the user typed it, safe for a terminal: control
// characters, bytes that are not UTF-8 and (but on Windows) backslashes
// become \xHH.
std::string printable(std::string_view raw) {
  std::string out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(raw.data());
  for (std::size_t i = 0; i < raw.size();) {
    const std::size_t start = i;
    const char32_t c = morvane::next_utf8_character(raw, i);
    if (c != morvane::kNotUtf8 && c >= 0x20 && c != 0x7F && (c != '\\' || !kEscapeBackslash) &&
        !(c >= 0x80 && c <= 0x9F)) {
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

std::string procedure_names(bool (*wanted)(const morvane::ConversionScript&) = nullptr) {
  std::string names;
  for (const auto& script : morvane::command_line_conversion_scripts()) {
    if (wanted == nullptr || wanted(script)) {
      names += ' ';
      names += script.name;
    }
  }
  return names;
}

std::string usage() {
  return "usage: morvane-convert [OPTIONS] PROCEDURE [FILE...]\n"
         "       morvane-convert [OPTIONS] -- PROCEDURE [FILE...]\n"
         "       morvane-convert --list | --list-encodings | --source PROCEDURE | --help | "
         "--version\n"
         "\n"
         "Runs PROCEDURE on each FILE in turn (standard input when there is none or\n"
         "for \"-\") and writes the results to standard output as UTF-8, adding no\n"
         "newline. The input must be valid UTF-8 unless --input-encoding says\n"
         "otherwise. \"--\" ends the options.\n"
         "\n"
         "  --only-non-ascii        leave U+0000..U+007F as they are (escape procedures)\n"
         "  --code-points           one escape per character above U+FFFF (escape procedures)\n"
         "  --upper                 upper-case hexadecimal digits (escape procedures)\n"
         "  -i, --in-place          replace each FILE with its result\n"
         "  --input-encoding NAME   read the input in encoding NAME (GBK, Big5, Shift_JIS, ...)\n"
         "  --list                  print the procedure names, one a line\n"
         "  --list-encodings        print the encoding names, one a line\n"
         "  --source PROCEDURE      print the procedure's ECMAScript source text\n"
         "  --help                  print this help\n"
         "  --version               print the version\n"
         "\n"
         "Procedures:" +
         procedure_names() +
         "\n"
         "Escape procedures:" +
         procedure_names(morvane::takes_escape_options) +
         "\n"
         "\n"
         "Examples:\n"
         "  morvane-convert --only-non-ascii ASCII -i messages.properties\n"
         "  morvane-convert decode messages.properties           # and back\n"
         "  morvane-convert --only-non-ascii --code-points unicode page.html\n"
         "  printf 'q=caf%%C3%%A9+au+lait' | morvane-convert decodeForm\n"
         "  morvane-convert --input-encoding GBK ASCII old.txt\n";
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
  for (const auto& script : morvane::command_line_conversion_scripts()) {
    if (same_but_case(name, script.name) || one_edit_apart(name, script.name)) {
      message += "; did you mean '" + std::string(script.name) + "'?";
      break;
    }
  }
  return usage_error(message);
}

std::string input_name(std::string_view path) {
  if (path == "-") return "standard input";
  // Appended, not "'" + ...: GCC 12 warns falsely on that at -O3 (bug 105329).
  std::string quoted = "'";
  quoted += printable(path);
  quoted += '\'';
  return quoted;
}

int cannot_read(std::string_view path, int error) {
  complain("cannot read " + input_name(path) + ": " + std::strerror(error));
  return kExitUsage;
}

// Standard output, held back at first: until the input ends, pauses or the
// result passes kHeldBytes, so that a failure in a short input writes
// nothing. After that every piece goes straight out.
class Output {
 public:
  static constexpr std::size_t kHeldBytes = std::size_t{4} << 20;

  bool write(std::string_view bytes) {
    if (streaming_) return write_stdout(bytes);
    if (!held_) {
      held_ = allocate_big_buffer(kRoom);
      if (!held_) throw std::bad_alloc();
    }
    // A piece that does not fit takes the held text past kHeldBytes anyway.
    if (bytes.size() > kRoom - size_) return flush() && write_stdout(bytes);
    std::memcpy(held_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    return size_ < kHeldBytes || flush();
  }

  bool flush() {
    if (streaming_) return true;
    streaming_ = true;
    const bool written = write_stdout({held_.get(), size_});
    held_.reset();
    size_ = 0;
    return written;
  }

  [[nodiscard]] bool holding() const { return !streaming_ && size_ != 0; }
  [[nodiscard]] bool wrote() const { return streaming_; }

 private:
  static constexpr std::size_t kRoom = 2 * kHeldBytes;  // the held text and one more piece
  BigBuffer held_;
  std::size_t size_ = 0;
  bool streaming_ = false;
};

struct Settings {
  morvane::EscapeOptions escapes;
  const char* escape_option = nullptr;  // the first one given, for messages
  bool in_place = false;
  std::optional<std::string> input_encoding;
};

// Where one input's result goes: standard output, held back at first, or
// the file that replaces the input.
struct Destination {
  Output* output = nullptr;
  morvane::ReplacementFile* replacement = nullptr;

  bool write(std::string_view bytes) const {
    return replacement != nullptr ? replacement->write(bytes) : output->write(bytes);
  }
  [[nodiscard]] bool holding() const { return output != nullptr && output->holding(); }
  bool flush() const { return output == nullptr || output->flush(); }
};

struct FileOutcome {
  int status = 0;
  bool stdout_failed = false;  // no point in going on
};

// Converts one input to `destination`. Messages name the file when there
// are several or when it is replaced.
FileOutcome convert_one(const morvane::ConversionScript& procedure, const Settings& settings,
                        std::string_view path, const Destination& destination, bool name_it) {
  const std::string where = name_it ? input_name(path) + ": " : std::string();
  morvane::cli::Input input;
  if (const int error = input.open(path); error != 0) return {cannot_read(path, error)};

  int read_error = 0;
  int write_error = 0;
  const auto written = [&](bool ok) {
    if (!ok && write_error == 0) write_error = errno;
    return ok;
  };
  morvane::ByteSource source = [&](std::span<char> buffer) -> std::optional<std::size_t> {
    // The input pauses: what is held goes out before waiting for more.
    if (destination.holding() && !input.waiting() && !written(destination.flush())) {
      return std::nullopt;
    }
    const auto n = input.read_some(buffer);
    if (!n) read_error = errno;
    return n;
  };
  morvane::LegacyInput legacy;
  if (settings.input_encoding) {
    std::string error;
    if (!legacy.open(*settings.input_encoding, error)) return {usage_error(error)};
    source = legacy.utf8_over(std::move(source));
  }
  morvane::ConvertedInput converted = morvane::convert_with_options(
      procedure, settings.escapes, source,
      [&](std::string_view bytes) { return written(destination.write(bytes)); });
  if (converted.status == morvane::InputStatus::kOk && !written(destination.flush())) {
    converted.status = morvane::InputStatus::kWriteFailed;
  }
  if (write_error != 0) converted.status = morvane::InputStatus::kWriteFailed;
  const bool cut = destination.output != nullptr && destination.output->wrote();
  const char* cut_short = cut ? " (the output written is incomplete)" : "";
  if (converted.status == morvane::InputStatus::kReadFailed && legacy.bad_sequence()) {
    complain(where + "input is not valid " + legacy.name() + " at byte " +
             std::to_string(legacy.bad_offset()) + cut_short);
    return {kExitFailure};
  }
  switch (converted.status) {
    case morvane::InputStatus::kOk:
      break;
    case morvane::InputStatus::kInvalidUtf8:
      complain(where + "input is not valid UTF-8 at byte " + std::to_string(converted.position) +
               cut_short);
      return {kExitFailure};
    case morvane::InputStatus::kProcedureFailed:
      complain(where + std::string(procedure.name) + ": " +
               std::string(morvane::to_string(converted.error)) + " at unit " +
               std::to_string(converted.position) + cut_short);
      return {kExitFailure};
    case morvane::InputStatus::kReadFailed:
      return {cannot_read(path, read_error)};
    case morvane::InputStatus::kWriteFailed:
      errno = write_error;
      if (destination.replacement != nullptr) {
        complain(where + "cannot write the result: " + std::strerror(write_error));
        return {kExitFailure};
      }
      return {write_failed(), true};
  }
  if (converted.replacements > 0) {
    complain(where + "warning: " + std::to_string(converted.replacements) +
             " lone surrogate(s) written as U+FFFD");
  }
  return {};
}

// The original stays as it was unless the whole result reached the disk.
FileOutcome convert_in_place(const morvane::ConversionScript& procedure, const Settings& settings,
                             std::string_view path) {
  morvane::ReplacementFile replacement;
  std::string error;
  if (!replacement.open(std::string(path), error)) {
    complain(input_name(path) + ": " + error);
    return {kExitFailure};
  }
  const FileOutcome outcome = convert_one(procedure, settings, path, {nullptr, &replacement}, true);
  if (outcome.status != 0) return outcome;
  if (!replacement.commit(error)) {
    complain(input_name(path) + ": " + error);
    return {kExitFailure};
  }
  return {};
}

int run(std::string_view name, std::span<const std::string_view> paths, const Settings& settings) {
  const morvane::ConversionScript* procedure =
      morvane::find_conversion_script(name, morvane::command_line_conversion_scripts());
  if (procedure == nullptr) return unknown_procedure(name);
  if (settings.escape_option != nullptr && !morvane::takes_escape_options(*procedure)) {
    return usage_error(std::string(settings.escape_option) + " applies only to" +
                       procedure_names(morvane::takes_escape_options));
  }
  const std::vector<std::string_view> stdin_only{"-"};
  if (paths.empty()) {
    if (settings.in_place) return usage_error("--in-place needs FILE names");
    paths = stdin_only;
  }
  if (settings.in_place && std::ranges::find(paths, "-") != paths.end()) {
    return usage_error("--in-place cannot replace standard input");
  }
  if (settings.input_encoding) {
    morvane::LegacyInput probe;
    std::string error;
    if (!probe.open(*settings.input_encoding, error)) return usage_error(error);
  }

  // Every file is tried; the status is the worst: unreadable, then failed.
  int status = 0;
  for (const std::string_view path : paths) {
    FileOutcome outcome;
    if (settings.in_place) {
      outcome = convert_in_place(*procedure, settings, path);
    } else {
      Output output;
      outcome = convert_one(*procedure, settings, path, {&output, nullptr}, paths.size() > 1);
    }
    status = std::max(status, outcome.status);
    if (outcome.stdout_failed) break;
  }
  if (status == kExitUsage) write_stderr(usage());
  return status;
}

int print_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return print(text);
}

int run_command_line(std::span<char*> raw) {
  std::vector<std::string_view> args(raw.begin(), raw.end());
  std::size_t i = 0;
  // Commands that stand alone come first.
  if (!args.empty()) {
    const std::string_view option = args[0];
    const std::size_t extra = args.size() - 1;
    if (option == "--help" || option == "-h") return print(usage());
    if (option == "--version") {
      if (extra != 0) return usage_error("--version takes no argument");
      return print("morvane-convert (Morvane) " MORVANE_VERSION "\n");
    }
    if (option == "--list") {
      if (extra != 0) return usage_error("--list takes no argument");
      std::vector<std::string> names;
      for (const auto& script : morvane::command_line_conversion_scripts())
        names.emplace_back(script.name);
      return print_lines(names);
    }
    if (option == "--list-encodings") {
      if (extra != 0) return usage_error("--list-encodings takes no argument");
      return print_lines(morvane::encoding_names());
    }
    if (option == "--source") {
      if (extra != 1) return usage_error("--source takes one PROCEDURE");
      const morvane::ConversionScript* script =
          morvane::find_conversion_script(args[1], morvane::command_line_conversion_scripts());
      if (script == nullptr) return unknown_procedure(args[1]);
      if (script->source.empty()) {
        std::string message = "'";
        message += script->name;
        message += "' belongs to the command line only and has no source text";
        return usage_error(message);
      }
      return print(script->source);
    }
  }

  // Then the options; "--" ends them, so that a PROCEDURE or FILE may start
  // with "-".
  Settings settings;
  const auto escape_option = [&](bool& flag, const char* name) {
    flag = true;
    if (settings.escape_option == nullptr) settings.escape_option = name;
  };
  for (; i < args.size() && args[i].starts_with("-") && args[i] != "-"; ++i) {
    const std::string_view option = args[i];
    if (option == "--") {
      ++i;
      break;
    }
    if (option == "--only-non-ascii") {
      escape_option(settings.escapes.only_non_ascii, "--only-non-ascii");
    } else if (option == "--code-points") {
      escape_option(settings.escapes.code_points, "--code-points");
    } else if (option == "--upper") {
      escape_option(settings.escapes.upper, "--upper");
    } else if (option == "--in-place" || option == "-i") {
      settings.in_place = true;
    } else if (option == "--input-encoding") {
      if (i + 1 == args.size()) return usage_error("--input-encoding takes an encoding NAME");
      settings.input_encoding = std::string(args[++i]);
    } else if (option.starts_with("--input-encoding=")) {
      settings.input_encoding = std::string(option.substr(option.find('=') + 1));
    } else if (option == "--help" || option == "-h" || option == "--version" ||
               option == "--list" || option == "--list-encodings" || option == "--source") {
      return usage_error(std::string(option) + " stands alone");
    } else {
      return usage_error("unknown option '" + printable(option) + "'");
    }
  }
  if (i == args.size()) return usage_error("missing PROCEDURE");
  const std::string_view name = args[i++];
  // "--" may also stand between PROCEDURE and FILE.
  if (i < args.size() && args[i] == "--") ++i;
  return run(name, std::span(args).subspan(i), settings);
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
