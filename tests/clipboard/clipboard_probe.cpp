// convert_clipboard with a trivial conversion, for the tests: the text comes
// back in brackets, and a text holding "%ZZ" fails to convert. The X11
// reader asks xclip, or returns a fixed text (--read-text); on Wayland the
// library reads. Each owner it starts is printed as "server PID MS", MS being the
// time the owner took to return.
// --no-write stands in a writer that only says "written"; --own-writer leaves
// the writing to convert_clipboard itself.
// usage: clipboard_probe [--selection clipboard|primary] [--read-text TEXT]
//                        [--no-write | --own-writer]
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "clipboard_conversion.h"
#include "wayland_data_control.h"
#include "x11_selection_owner.h"

namespace {

using morvane::ClipboardState;
using morvane::ClipboardText;
using morvane::Selection;

// What a shell command wrote, or nothing when it failed.
std::optional<std::string> run(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[65536];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int status = ::pclose(pipe);
  if (status != 0) return std::nullopt;
  return out;
}

ClipboardText read_with_xclip(Selection selection) {
  const std::string xclip = std::string("xclip -o -selection ") +
                            (selection == Selection::kClipboard ? "clipboard" : "primary");
  const std::optional<std::string> targets = run(xclip + " -t TARGETS 2>/dev/null");
  if (!targets || targets->find("UTF8_STRING\n") == std::string::npos) {
    return {ClipboardState::kNoText, {}, {}};
  }
  std::optional<std::string> text = run(xclip + " -t UTF8_STRING 2>/dev/null");
  if (!text) return {ClipboardState::kFailed, {}, "xclip could not read the text"};
  return {ClipboardState::kText, std::move(*text), {}};
}

morvane::ConvertedText bracket(std::string_view text) {
  if (text.find("%ZZ") != std::string_view::npos) {
    return morvane::failure("cannot decode %ZZ: <not an escape> & more");
  }
  return "[" + std::string(text) + "]";
}

}  // namespace

int main(int argc, char** argv) {
  morvane::ClipboardRequest request;
  request.program = "clipboard_probe";
  std::optional<std::string> fixed_text;
  enum class Writer { kTimed, kNone, kOwn } writer = Writer::kTimed;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--selection" && i + 1 < argc) {
      request.selection =
          std::string_view(argv[++i]) == "primary" ? Selection::kPrimary : Selection::kClipboard;
    } else if (argument == "--read-text" && i + 1 < argc) {
      fixed_text = argv[++i];
    } else if (argument == "--no-write") {
      writer = Writer::kNone;
    } else if (argument == "--own-writer") {
      writer = Writer::kOwn;
    } else {
      std::cerr << "usage: clipboard_probe [--selection clipboard|primary] [--read-text TEXT] "
                   "[--no-write | --own-writer]\n";
      return 64;
    }
  }
  if (writer == Writer::kTimed) {
    request.write = [](Selection selection, std::string_view utf8) {
      const auto start = std::chrono::steady_clock::now();
      const char* display = std::getenv("DISPLAY");
      const morvane::SelectionOwnership owned =
          display != nullptr && *display != '\0' ? morvane::own_x11_selection(selection, utf8)
                                                 : morvane::own_wayland_selection(selection, utf8);
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      if (!owned.failure) {
        std::cout << "server " << owned.server_pid << " " << took.count() << std::endl;
      }
      return owned.failure;
    };
  } else if (writer == Writer::kNone) {
    request.write = [](Selection, std::string_view) -> morvane::MaybeFailure {
      std::cout << "written" << std::endl;
      return std::nullopt;
    };
  }
  const morvane::ClipboardReader reader = [&](Selection selection) {
    if (fixed_text) return ClipboardText{ClipboardState::kText, *fixed_text, {}};
    return read_with_xclip(selection);
  };
  return morvane::convert_clipboard(request, reader, bracket);
}
