// morvane-convert: runs one conversion procedure on files or standard input
// and writes the result as UTF-8, piece by piece as the input arrives.
// Nothing is lost: U+0000 and a leading U+FEFF are characters like any other.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard_mode.h"
#include "conversion_script.h"
#include "convert_input.h"
#include "in_place.h"
#include "input_encoding.h"
#include "platform.h"
#include "printable.h"
#include "procedures.h"
#include "text_codec.h"

using morvane::cli::allocate_big_buffer;
using morvane::cli::BigBuffer;
using morvane::cli::printable;
using morvane::cli::write_stderr;
using morvane::cli::write_stdout;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void complain(std::string_view message) {
  write_stderr("morvane-convert: " + std::string(message) + "\n");
}

// Returned when standard output's reader has gone: the program then ends as
// cat does (end_on_closed_pipe).
constexpr int kClosedPipe = -1;

int write_failed(const morvane::Failure& failure) {
  if (morvane::cli::is_closed_pipe(failure)) return kClosedPipe;
  complain("cannot write to standard output: " + failure.text);
  return kExitFailure;
}

// Help, list, source and version texts: status 1 when they cannot be written.
int print(std::string_view text) {
  const morvane::MaybeFailure failure = write_stdout(text);
  return failure ? write_failed(*failure) : 0;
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

enum class OptionId {
  kOnlyNonAscii,
  kCodePoints,
  kUpper,
  kInPlace,
  kInputEncoding,
  kClipboard,
  kSelection,
  kPaste,
  kList,
  kListEncodings,
  kSource,
  kHelp,
  kVersion,
};

// Every option's facts, in one place: parsing, the help text and the
// messages all read them from here.
struct Option {
  OptionId id;
  std::string_view name;      // as typed: "--in-place"
  char short_name;            // 'i' for "-i"; 0 when there is none
  std::string_view argument;  // what it takes ("NAME"); empty when nothing
  bool stands_alone;          // a command of its own, with nothing else on the line
  std::string_view help;
};

constexpr Option kOptions[] = {
    {OptionId::kOnlyNonAscii, "--only-non-ascii", 0, "", false,
     "leave U+0000..U+007F as they are (escape procedures)"},
    {OptionId::kCodePoints, "--code-points", 0, "", false,
     "one escape per character above U+FFFF (escape procedures)"},
    {OptionId::kUpper, "--upper", 0, "", false,
     "upper-case hexadecimal digits (escape procedures)"},
    {OptionId::kInPlace, "--in-place", 'i', "", false, "replace each FILE with its result"},
    {OptionId::kInputEncoding, "--input-encoding", 0, "NAME", false,
     "read the input in encoding NAME (GBK, Big5, Shift_JIS, ...)"},
    {OptionId::kClipboard, "--clipboard", 0, "", false,
     "convert the clipboard's text in place (no FILE)"},
    {OptionId::kSelection, "--selection", 0, "", false,
     "convert the selected text (PRIMARY) onto the clipboard"},
    {OptionId::kPaste, "--paste", 0, "", false,
     "then paste it into the focused window (X11), over the selection"},
    {OptionId::kList, "--list", 0, "", true, "print the procedure names, one a line"},
    {OptionId::kListEncodings, "--list-encodings", 0, "", true,
     "print the encoding names, one a line"},
    {OptionId::kSource, "--source", 0, "PROCEDURE", true,
     "print the procedure's ECMAScript source text"},
    {OptionId::kHelp, "--help", 'h', "", true, "print this help"},
    {OptionId::kVersion, "--version", 0, "", true, "print the version"},
};

const Option* find_long_option(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

const Option* find_short_option(char name) {
  for (const Option& option : kOptions) {
    if (option.short_name != 0 && option.short_name == name) return &option;
  }
  return nullptr;
}

// "-i, --in-place", "--input-encoding NAME".
std::string option_synopsis(const Option& option) {
  std::string text;
  if (option.short_name != 0) text += {'-', option.short_name, ',', ' '};
  text += option.name;
  if (!option.argument.empty()) {
    text += ' ';
    text += option.argument;
  }
  return text;
}

// Lines that work as typed: in a POSIX shell, and on Windows in cmd and
// PowerShell alike (no printf, no comments, which cmd would take for files).
#ifdef _WIN32
constexpr std::string_view kExamples =
    "Examples (cmd or PowerShell):\n"
    "  morvane-convert ASCII file.txt\n"
    "  morvane-convert --only-non-ascii ASCII -i messages.properties\n"
    "  morvane-convert decode messages.properties\n"
    "  morvane-convert --only-non-ascii --code-points unicode page.html\n"
    "  echo q=caf%C3%A9+au+lait| morvane-convert decodeForm\n"
    "  morvane-convert --input-encoding GBK ASCII old.txt\n"
    "  morvane-convert ASCII\n"
    "    then type the text, and Ctrl+Z and Enter on a line of its own to end it\n";
#else
constexpr std::string_view kExamples =
    "Examples:\n"
    "  morvane-convert --only-non-ascii ASCII -i messages.properties\n"
    "  morvane-convert decode messages.properties           # and back\n"
    "  morvane-convert --only-non-ascii --code-points unicode page.html\n"
    "  printf 'q=caf%%C3%%A9+au+lait' | morvane-convert decodeForm\n"
    "  morvane-convert --input-encoding GBK ASCII old.txt\n";
#endif

std::string usage() {
  std::string commands;
  std::string lines;
  for (const Option& option : kOptions) {
    if (option.stands_alone) {
      if (!commands.empty()) commands += " | ";
      commands += option.name;
      if (!option.argument.empty()) {
        commands += ' ';
        commands += option.argument;
      }
    }
    constexpr std::size_t kColumn = 24;
    std::string synopsis = option_synopsis(option);
    synopsis.resize(std::max(kColumn, synopsis.size() + 2), ' ');
    lines += "  " + synopsis + std::string(option.help) + "\n";
  }
  return "usage: morvane-convert [OPTIONS] PROCEDURE [FILE...]\n"
         "       morvane-convert [OPTIONS] -- PROCEDURE [FILE...]\n"
         "       morvane-convert " +
         commands +
         "\n"
         "\n"
         "Runs PROCEDURE on each FILE in turn (standard input when there is none or\n"
         "for \"-\") and writes the results to standard output as UTF-8, adding no\n"
         "newline. The input must be valid UTF-8 unless --input-encoding says\n"
         "otherwise. Options may stand anywhere; \"--\" ends them.\n"
         "\n" +
         lines +
         "\n"
         "Procedures:" +
         procedure_names() +
         "\n"
         "Escape procedures:" +
         procedure_names(morvane::takes_escape_options) +
         "\n"
         "\n" +
         std::string(kExamples);
}

// A mistake on the command line: one line, and where to read more.
int usage_error(std::string_view message) {
  complain(message);
  write_stderr("Try 'morvane-convert --help' for more information.\n");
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

// An input as messages name it, in front of what went wrong with it.
std::string file_name(std::string_view path) {
  return path == "-" ? std::string("standard input") : printable(path);
}

// An input that cannot be opened or read: status 2, as a usage error.
int cannot_read(std::string_view path, const morvane::Failure& failure) {
  complain(file_name(path) + ": " + failure.text);
  return kExitUsage;
}

// Standard output, held back at first: until the input ends, pauses or the
// result passes kHeldBytes, so that a failure in a short input writes
// nothing. After that every piece goes straight out.
class Output {
 public:
  static constexpr std::size_t kHeldBytes = std::size_t{4} << 20;

  // Its room for what is held back; a failure when memory is short.
  morvane::MaybeFailure open() {
    held_ = allocate_big_buffer(kRoom);
    if (!held_) return morvane::failure("out of memory");
    return {};
  }

  morvane::MaybeFailure write(std::string_view bytes) {
    if (streaming_) return write_stdout(bytes);
    // A piece that does not fit takes the held text past kHeldBytes anyway.
    if (bytes.size() > kRoom - size_) {
      if (auto failure = flush()) return failure;
      return write_stdout(bytes);
    }
    std::memcpy(held_.get() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    if (size_ < kHeldBytes) return {};
    return flush();
  }

  morvane::MaybeFailure flush() {
    if (streaming_) return {};
    streaming_ = true;
    auto failure = write_stdout({held_.get(), size_});
    held_.reset();
    size_ = 0;
    return failure;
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
  const Option* escape_option = nullptr;  // the first one given, for messages
  bool in_place = false;
  std::optional<std::string> input_encoding;
  std::optional<morvane::cli::ClipboardSource> clipboard;  // instead of files
  bool paste = false;
};

// Where one input's result goes: standard output, held back at first, or
// the file that replaces the input.
struct Destination {
  Output* output = nullptr;
  morvane::ReplacementFile* replacement = nullptr;

  morvane::MaybeFailure write(std::string_view bytes) const {
    return replacement != nullptr ? replacement->write(bytes) : output->write(bytes);
  }
  [[nodiscard]] bool holding() const { return output != nullptr && output->holding(); }
  morvane::MaybeFailure flush() const {
    if (output == nullptr) return {};
    return output->flush();
  }
};

struct FileOutcome {
  int status = 0;
  bool stdout_failed = false;  // no point in going on
};

// Converts one input to `destination`. Every message names the input.
FileOutcome convert_one(const morvane::ConversionScript& procedure, const Settings& settings,
                        std::string_view path, const Destination& destination) {
  morvane::cli::Input input;
  if (const auto failure = input.open(path)) return {cannot_read(path, *failure)};

  morvane::MaybeFailure write_failure;
  const auto written = [&](morvane::MaybeFailure failure) {
    if (failure && !write_failure) write_failure = std::move(failure);
    return !write_failure;
  };
  morvane::ByteSource source = [&](std::span<char> buffer) -> std::optional<std::size_t> {
    // The input pauses: what is held goes out before waiting for more.
    if (destination.holding() && !input.waiting() && !written(destination.flush())) {
      return std::nullopt;
    }
    return input.read_some(buffer);
  };
  morvane::LegacyInput legacy;
  if (settings.input_encoding) {
    if (const auto failure = legacy.open(*settings.input_encoding)) {
      return {usage_error(failure->text)};
    }
    source = legacy.utf8_over(std::move(source));
  }
  morvane::ConvertedInput converted = morvane::convert_with_options(
      procedure, settings.escapes, source,
      [&](std::string_view bytes) { return written(destination.write(bytes)); });
  if (converted.status == morvane::InputStatus::kOk) written(destination.flush());
  if (write_failure) converted.status = morvane::InputStatus::kWriteFailed;

  const std::string where = file_name(path) + ": ";
  const bool cut = destination.output != nullptr && destination.output->wrote();
  const char* cut_short = cut ? " (the output written is incomplete)" : "";
  if (converted.status == morvane::InputStatus::kReadFailed && legacy.bad_sequence()) {
    complain(where + "not valid " + printable(legacy.name()) + " at byte " +
             std::to_string(legacy.bad_offset()) + cut_short);
    return {kExitFailure};
  }
  switch (converted.status) {
    case morvane::InputStatus::kOk:
      break;
    case morvane::InputStatus::kInvalidUtf8:
      complain(where + "not valid UTF-8 at byte " + std::to_string(converted.position) + cut_short);
      return {kExitFailure};
    case morvane::InputStatus::kProcedureFailed:
      complain(where + std::string(procedure.name) + ": " +
               std::string(morvane::to_string(converted.error)) + " at unit " +
               std::to_string(converted.position) + cut_short);
      return {kExitFailure};
    case morvane::InputStatus::kReadFailed:
      return {cannot_read(path, input.read_failure())};
    case morvane::InputStatus::kWriteFailed:
      if (destination.replacement != nullptr) {
        complain(where + "cannot write the result: " + write_failure->text);
        return {kExitFailure};
      }
      return {write_failed(*write_failure), true};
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
  if (const auto failure = replacement.open(std::string(path))) {
    complain(file_name(path) + ": " + failure->text);
    return {kExitFailure};
  }
  const FileOutcome outcome = convert_one(procedure, settings, path, {nullptr, &replacement});
  if (outcome.status != 0) return outcome;
  if (const auto failure = replacement.commit()) {
    complain(file_name(path) + ": " + failure->text);
    return {kExitFailure};
  }
  return {};
}

int run(std::string_view name, std::span<const std::string_view> paths, const Settings& settings) {
  const morvane::ConversionScript* procedure =
      morvane::find_conversion_script(name, morvane::command_line_conversion_scripts());
  if (procedure == nullptr) return unknown_procedure(name);
  if (settings.escape_option != nullptr && !morvane::takes_escape_options(*procedure)) {
    return usage_error(std::string(settings.escape_option->name) + " applies only to" +
                       procedure_names(morvane::takes_escape_options));
  }
  if (settings.clipboard) {
    if (!paths.empty()) return usage_error("--clipboard and --selection take no FILE");
    if (settings.in_place || settings.input_encoding) {
      return usage_error(
          "--clipboard and --selection take neither --in-place nor --input-encoding");
    }
    return morvane::cli::convert_clipboard_in_place(*procedure, settings.escapes,
                                                    *settings.clipboard, settings.paste);
  }
  if (settings.paste) return usage_error("--paste goes with --clipboard or --selection");
  const std::vector<std::string_view> stdin_only{"-"};
  if (paths.empty()) {
    if (settings.in_place) return usage_error("--in-place needs FILE names");
    paths = stdin_only;
  }
  if (settings.in_place && std::ranges::find(paths, "-") != paths.end()) {
    return usage_error("--in-place cannot replace standard input");
  }
  if (settings.input_encoding) {
    if (const auto failure = morvane::LegacyInput().open(*settings.input_encoding)) {
      return usage_error(failure->text);
    }
  }

  // Every file is tried; the status is the worst: unreadable, then failed.
  int status = 0;
  for (const std::string_view path : paths) {
    FileOutcome outcome;
    if (settings.in_place) {
      outcome = convert_in_place(*procedure, settings, path);
    } else {
      Output output;
      if (const auto failure = output.open()) {
        complain(failure->text);
        return kExitFailure;
      }
      outcome = convert_one(*procedure, settings, path, {&output, nullptr});
    }
    if (outcome.status == kClosedPipe) return kClosedPipe;
    status = std::max(status, outcome.status);
    if (outcome.stdout_failed) break;
  }
  return status;
}

int print_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return print(text);
}

// A command that stands alone: --list, --source PROCEDURE and the like.
int run_command(const Option& command, std::string_view argument) {
  switch (command.id) {
    case OptionId::kHelp:
      return print(usage());
    case OptionId::kVersion:
      return print("morvane-convert (Morvane) " MORVANE_VERSION "\n");
    case OptionId::kList: {
      std::vector<std::string> names;
      for (const auto& script : morvane::command_line_conversion_scripts())
        names.emplace_back(script.name);
      return print_lines(names);
    }
    case OptionId::kListEncodings:
      return print_lines(morvane::encoding_names());
    case OptionId::kSource: {
      const morvane::ConversionScript* script =
          morvane::find_conversion_script(argument, morvane::command_line_conversion_scripts());
      if (script == nullptr) return unknown_procedure(argument);
      if (script->source.empty()) {
        std::string message = "'";
        message += script->name;
        message += "' belongs to the command line only and has no source text";
        return usage_error(message);
      }
      return print(script->source);
    }
    default:
      return 0;  // not a command
  }
}

// What the command line asks for, read as GNU tools read theirs: options
// anywhere until "--", long ones with "=VALUE" or the next word as their
// argument, short ones alone or together ("-ih").
struct CommandLine {
  Settings settings;
  std::vector<std::string_view> operands;  // PROCEDURE, then the FILEs
  const Option* command = nullptr;         // the one that stands alone, if any
  std::string_view command_argument;
  bool settings_given = false;  // an option that does not stand alone
  bool help = false;
};

// Takes `option` with `argument` into `line`; a message when it cannot.
std::optional<std::string> take(CommandLine& line, const Option& option,
                                std::string_view argument) {
  if (option.stands_alone) {
    if (option.id == OptionId::kHelp) line.help = true;  // wins wherever it stands
    if (line.command != nullptr) return std::string(option.name) + " stands alone";
    line.command = &option;
    line.command_argument = argument;
    return std::nullopt;
  }
  line.settings_given = true;
  Settings& settings = line.settings;
  const auto escape_option = [&](bool& flag) {
    flag = true;
    if (settings.escape_option == nullptr) settings.escape_option = &option;
  };
  switch (option.id) {
    case OptionId::kOnlyNonAscii:
      escape_option(settings.escapes.only_non_ascii);
      break;
    case OptionId::kCodePoints:
      escape_option(settings.escapes.code_points);
      break;
    case OptionId::kUpper:
      escape_option(settings.escapes.upper);
      break;
    case OptionId::kInPlace:
      settings.in_place = true;
      break;
    case OptionId::kInputEncoding:
      settings.input_encoding = std::string(argument);
      break;
    case OptionId::kClipboard:
      settings.clipboard = morvane::cli::ClipboardSource::kClipboard;
      break;
    case OptionId::kSelection:
      settings.clipboard = morvane::cli::ClipboardSource::kSelection;
      break;
    case OptionId::kPaste:
      settings.paste = true;
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Reads `args` into `line`; a message when they make no sense.
std::optional<std::string> parse(std::span<const std::string_view> args, CommandLine& line) {
  const auto needs = [](const Option& option) {
    return std::string(option.name) + " takes a " + std::string(option.argument);
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      line.operands.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg.starts_with("--")) {
      const std::size_t equals = arg.find('=');
      const Option* option = find_long_option(arg.substr(0, equals));
      if (option == nullptr) return "unknown option '" + printable(arg) + "'";
      std::string_view argument;
      if (option->argument.empty()) {
        if (equals != std::string_view::npos) {
          return std::string(option->name) + " takes no argument";
        }
      } else if (equals != std::string_view::npos) {
        argument = arg.substr(equals + 1);
      } else if (i + 1 < args.size()) {
        argument = args[++i];
      } else {
        return needs(*option);
      }
      if (auto message = take(line, *option, argument)) return message;
    } else {
      for (std::size_t j = 1; j < arg.size(); ++j) {
        const Option* option = find_short_option(arg[j]);
        if (option == nullptr) return "unknown option '-" + printable(arg.substr(j, 1)) + "'";
        std::string_view argument;
        if (!option->argument.empty()) {
          // The rest of the word, or the next word.
          if (j + 1 < arg.size()) {
            argument = arg.substr(j + 1);
          } else if (i + 1 < args.size()) {
            argument = args[++i];
          } else {
            return needs(*option);
          }
          j = arg.size();
        }
        if (auto message = take(line, *option, argument)) return message;
      }
    }
  }
  return std::nullopt;
}

int run_command_line(std::span<char*> raw) {
  const std::vector<std::string_view> args(raw.begin(), raw.end());
  CommandLine line;
  const std::optional<std::string> mistake = parse(args, line);
  if (line.help) return print(usage());
  if (mistake) return usage_error(*mistake);
  if (line.command != nullptr) {
    if (line.settings_given || !line.operands.empty()) {
      return usage_error(std::string(line.command->name) + " stands alone");
    }
    return run_command(*line.command, line.command_argument);
  }
  if (line.operands.empty()) return usage_error("missing PROCEDURE");
  return run(line.operands.front(), std::span(line.operands).subspan(1), line.settings);
}

}  // namespace

int morvane_convert_main(std::span<char*> args) {
  try {
    const int status = run_command_line(args);
    return status == kClosedPipe ? morvane::cli::end_on_closed_pipe() : status;
  } catch (const std::bad_alloc&) {
    complain("out of memory");
  } catch (const std::exception& failure) {
    complain(failure.what());
  }
  return kExitFailure;
}
