// The command-line companion, run as a real process: exit codes, exact
// stdout bytes and the stderr line.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "failure.h"
#include "support/test_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct CliRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// ctest runs tests in parallel: each test gets a folder of its own.
fs::path test_dir() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = std::string("morvane_cli_") + info->test_suite_name() + "_" + info->name();
  for (char& c : leaf) c = (c == '/') ? '_' : c;
  const fs::path dir = fs::path(testing::TempDir()) / leaf;
  fs::create_directories(dir);
  return dir;
}

// A path as an argument and as messages show it: Windows takes "/" as well.
std::string shown(const fs::path& path) {
#ifdef _WIN32
  return path.generic_string();
#else
  return path.string();
#endif
}

#ifdef _WIN32
// A file handle that the child inherits as one of its standard streams.
HANDLE inheritable(const fs::path& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// morvane-convert with `args` as CreateProcessW takes it (UTF-8 arguments).
std::wstring command_line(const std::string& args) {
  const std::string narrow = "\"" MORVANE_CLI_PATH "\" " + args;
  std::wstring command(narrow.size() + 1, L'\0');
  command.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, narrow.data(), static_cast<int>(narrow.size()),
                          command.data(), static_cast<int>(command.size()))));
  return command;
}

// Runs `command` with `in`, `out` and `err` as its standard streams, which
// it closes; the exit status once the program ends, or nothing when it could
// not start.
std::optional<DWORD> run_process(std::wstring command, HANDLE in, HANDLE out, HANDLE err) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process) != 0;
  for (HANDLE handle : {in, out, err}) CloseHandle(handle);
  if (!started) return std::nullopt;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}
#endif

// Whether a case needs what only a POSIX system has: a device or folder as
// a standard stream, /proc, or the shell's command substitution.
bool needs_posix(const std::string& args, const std::string& in_path, const std::string& out_path) {
  return !in_path.empty() || !out_path.empty() || args.find("$(") != std::string::npos ||
         args.find("/proc/") != std::string::npos;
}

// Runs morvane-convert with `args` (already shell-quoted) and `input` on
// stdin; `prefix` goes before the command (a ulimit, say), `out` is where
// stdout goes (a file read back unless given).
CliRun run_cli(const std::string& args, const std::string& input = "",
               const std::string& prefix = "", const std::string& out = "",
               const std::string& in = "") {
  const fs::path dir = test_dir();
  std::ofstream(dir / "in", std::ios::binary) << input;
#ifdef _WIN32
  // Windows: the program straight from CreateProcessW, its streams on files;
  // arguments are quoted alike for both, and nothing else is asked for.
  if (!prefix.empty() || needs_posix(args, in, out)) ADD_FAILURE() << "a POSIX-only case";
  const std::optional<DWORD> started =
      run_process(command_line(args), inheritable(dir / "in", false),
                  inheritable(dir / "out", true), inheritable(dir / "err", true));
  if (!started) ADD_FAILURE() << "cannot start " MORVANE_CLI_PATH ": error " << GetLastError();
  const DWORD status = started.value_or(static_cast<DWORD>(-1));
  return {static_cast<int>(status), slurp(dir / "out"), slurp(dir / "err")};
#else
  const std::string in_path = in.empty() ? (dir / "in").string() : in;
  const std::string out_path = out.empty() ? (dir / "out").string() : out;
  const std::string command = prefix + " \"" MORVANE_CLI_PATH "\" " + args + " < \"" + in_path +
                              "\" > \"" + out_path + "\" 2> \"" + (dir / "err").string() + "\"";
  const int raw = std::system(("exec 2>/dev/null; " + command).c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, out.empty() ? slurp(dir / "out") : "",
          slurp(dir / "err")};
#endif
}

// The system's text for a name that is not there, as the program reports
// it: strerror's on POSIX, FormatMessageW's on Windows, which tells a missing
// folder on the way from a missing file.
std::string not_found_text([[maybe_unused]] bool folder_missing) {
#ifdef _WIN32
  return morvane::system_failure(folder_missing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND).text;
#else
  return morvane::system_failure(ENOENT).text;
#endif
}

// Cases that Windows cannot run, each said once.
#ifdef _WIN32
#define MORVANE_SKIP_ON_WINDOWS(why) GTEST_SKIP() << "Windows: " why
#else
#define MORVANE_SKIP_ON_WINDOWS(why)
#endif

struct CliCase {
  const char* name;
  std::string args;
  std::string input;
  std::string out;

  friend void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }
};

class CliConvertTest : public testing::TestWithParam<CliCase> {};

TEST_P(CliConvertTest, WritesTheWholeResultWithoutNewline) {
  const CliCase& c = GetParam();
  const CliRun run = run_cli(c.args, c.input);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliConvertTest,
    testing::Values(
        CliCase{"ascii_from_stdin", "ASCII",
                "\xE4\xB8\xAD"
                "A",
                "\\u4e2d\\u0041"},
        CliCase{"unicode_with_dash", "unicode -", "\xE4\xB8\xAD", "&#20013;"},
        CliCase{"nul_goes_through", "UTF8", "a\0b"s, "&#x0061;&#x0000;&#x0062;"},
        CliCase{"leading_bom_is_kept", "unicode", "\xEF\xBB\xBF", "&#65279;"},
        CliCase{"trailing_newline_is_input", "unicode", "\n", "&#10;"},
        CliCase{"empty_input", "ASCII", "", ""},
        CliCase{"reconvert_mixed", "reconvert", "\\u4e2d&#x6587;&#65;C:\\users",
                "\xE4\xB8\xAD\xE6\x96\x87"
                "AC:\\users"},
        CliCase{"reconvert_keeps_nul", "reconvert", "a\\u0000b", "a\0b"s},
        CliCase{"reconvert_decimal_above_ffff", "reconvert", "&#128512;&#65601;",
                "\xF0\x9F\x98\x80\xF0\x90\x81\x81"},
        CliCase{"encode_url", "encodeURL", "\xE4\xB8\xAD a&b", "%E4%B8%AD%20a%26b"},
        CliCase{"decode_url_keeps_plus_and_nul", "decodeURL", "a+b%00c%F0%9F%98%80",
                "a+b\0c\xF0\x9F\x98\x80"s},
        CliCase{"decode_url_empty", "decodeURL", "", ""},
        CliCase{"properties_line", "--only-non-ascii ASCII",
                "greeting=\xE4\xBD\xA0\xE5\xA5\xBD # c\n", "greeting=\\u4f60\\u597d # c\n"},
        CliCase{"html_code_points", "--only-non-ascii --code-points unicode",
                "<b>\xE4\xB8\xAD</b>\xF0\x9F\x98\x80", "<b>&#20013;</b>&#128512;"},
        CliCase{"upper_code_points", "--upper --code-points UTF8", "\xE4\xB8\xAD\xF0\x9F\x98\x80",
                "&#x4E2D;&#x1F600;"},
        CliCase{"u_escape_code_point", "--code-points --only-non-ascii ASCII", "=\xF0\x9F\x98\x80",
                "=\\u{1f600}"},
        CliCase{"decode_one_pass", "decode", "\\u0026amp; &amp &#x80;\\u{1F600}",
                "&amp; & \xE2\x82\xAC\xF0\x9F\x98\x80"},
        CliCase{"encode_form", "encodeForm", "a b&c=\xE4\xB8\xAD~", "a+b%26c%3D%E4%B8%AD%7E"},
        CliCase{"decode_form", "decodeForm", "q=caf%C3%A9+au+lait%2B", "q=caf\xC3\xA9 au lait+"}),
    morvane::test::row_name);

TEST(CliTest, ReadsANamedFile) {
  const fs::path file = fs::path(testing::TempDir()) / "morvane_cli_named_file.txt";
  std::ofstream(file, std::ios::binary) << "\xF0\x9F\x98\x80";
  const CliRun run = run_cli("UTF8 \"" + file.string() + "\"");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "&#xd83d;&#xde00;");
}

// A name beyond ASCII and the ANSI code page reaches the file as it is.
TEST(CliTest, ReadsAFileWithANonAsciiName) {
  const fs::path file = test_dir() / fs::path(u8"中文 \U0001F600.txt");
  std::ofstream(file, std::ios::binary) << "\xE4\xB8\xAD";
  const std::u8string name = file.u8string();
  const CliRun run = run_cli("unicode \"" + std::string(name.begin(), name.end()) + "\"");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "&#20013;");
}

TEST(CliTest, InvalidUtf8FailsWithItsByteOffsetAndNoOutput) {
  const struct {
    const char* args;
    std::string_view input;
    const char* err;
  } kRows[] = {
      {"ASCII", "ab\xE4\xB8", "morvane-convert: standard input: not valid UTF-8 at byte 2\n"},
      {"unicode", "\xE4\xB8\xAD\xC0\x80",
       "morvane-convert: standard input: not valid UTF-8 at byte 3\n"},
      {"UTF8", "x\xED\xA0\x80", "morvane-convert: standard input: not valid UTF-8 at byte 1\n"},
      {"--upper UTF8", "x\xFF", "morvane-convert: standard input: not valid UTF-8 at byte 1\n"},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.args);
    const CliRun run = run_cli(row.args, std::string(row.input));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
  }
}

// A mistake on the command line: one line that says what, then where to
// read more; an input that cannot be read: one line that names it. Never
// the whole usage.
TEST(CliTest, UsageErrorsExitTwoWithOneLineAndAPointerToHelp) {
  const std::string try_help = "Try 'morvane-convert --help' for more information.\n";
  const struct {
    const char* args;
    std::string err;
  } rows[] = {
      {"", "morvane-convert: missing PROCEDURE\n" + try_help},
      {"ascii", "morvane-convert: unknown procedure 'ascii'; did you mean 'ASCII'?\n" + try_help},
      {"--bogus", "morvane-convert: unknown option '--bogus'\n" + try_help},
      {"-x ASCII", "morvane-convert: unknown option '-x'\n" + try_help},
      {"ASCII -ix", "morvane-convert: unknown option '-x'\n" + try_help},
      {"--upper=yes ASCII", "morvane-convert: --upper takes no argument\n" + try_help},
      {"ASCII --source", "morvane-convert: --source takes a PROCEDURE\n" + try_help},
      {"--list ASCII", "morvane-convert: --list stands alone\n" + try_help},
      {"ASCII --version", "morvane-convert: --version stands alone\n" + try_help},
      {"--list-encodings -i", "morvane-convert: --list-encodings stands alone\n" + try_help},
      {"--version --list", "morvane-convert: --list stands alone\n" + try_help},
      {"ASCII a b", "morvane-convert: a: " + not_found_text(false) + "\n" +
                        "morvane-convert: b: " + not_found_text(false) + "\n"},
      {"ASCII /nonexistent/file",
       "morvane-convert: /nonexistent/file: " + not_found_text(true) + "\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const CliRun run = run_cli(row.args, "x");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
  }
}

// Options stand anywhere before "--", as GNU tools take them; after it
// every word is PROCEDURE or FILE.
TEST(CliTest, OptionsStandAnywhereBeforeDashes) {
  const fs::path dir = test_dir();
  std::ofstream(dir / "messages.properties", std::ios::binary)
      << "greeting=\xE4\xBD\xA0\xE5\xA5\xBD # c\n";
  const std::string file = "\"" + shown(dir / "messages.properties") + "\"";
  const CliRun in_place = run_cli("--only-non-ascii ASCII -i " + file);
  EXPECT_EQ(in_place.status, 0) << in_place.err;
  EXPECT_EQ(in_place.out, "");
  EXPECT_EQ(slurp(dir / "messages.properties"), "greeting=\\u4f60\\u597d # c\n");

  const struct {
    const char* args;
    std::string input, out;
  } rows[] = {
      {"UTF8 --upper",
       "\xE4\xB8\xAD"
       "a",
       "&#x4E2D;&#x0061;"},
      {"UTF8 - --upper --only-non-ascii",
       "\xE4\xB8\xAD"
       "a",
       "&#x4E2D;a"},
      {"--input-encoding=UTF-16LE unicode", "\x00\x4E\x61\x00"s, "&#19968;&#97;"},
      {"unicode --input-encoding UTF-16LE", "\x00\x4E\x61\x00"s, "&#19968;&#97;"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args);
    const CliRun run = run_cli(row.args, row.input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, row.out);
  }
  // After "--", "--upper" is a file name.
  const CliRun ended = run_cli("UTF8 -- --upper");
  EXPECT_EQ(ended.status, 2);
  EXPECT_EQ(ended.err, "morvane-convert: --upper: " + not_found_text(false) + "\n");
}

// --help wins wherever it stands before "--", alone or among short options.
TEST(CliTest, HelpWinsWhereverItStands) {
  for (const std::string args : {"--help", "-h", "ASCII --help", "--upper -ih", "nonsense -h"}) {
    SCOPED_TRACE(args);
    const CliRun run = run_cli(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("usage: morvane-convert [OPTIONS] PROCEDURE [FILE...]\n"));
    EXPECT_EQ(run.err, "");
  }
}

TEST(CliTest, HelpListAndSourceGoToStdout) {
  const CliRun help = run_cli("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage:"), std::string::npos);

  const CliRun list = run_cli("--list");
  EXPECT_EQ(list.status, 0);
  EXPECT_TRUE(list.out.starts_with("ASCII\nunicode\nUTF8\n")) << list.out;

  const CliRun source = run_cli("--source ASCII");
  EXPECT_EQ(source.status, 0);
  EXPECT_TRUE(source.out.starts_with("function ASCII(str){ \r\n")) << source.out;
}

// A failed procedure: the reason and the UTF-16 unit where it lies, and
// nothing on stdout.
TEST(CliTest, ProcedureFailureNamesReasonAndUnit) {
  const struct {
    std::string input, err;
  } rows[] = {
      {"%E4%B8",
       "morvane-convert: standard input: decodeURL: incomplete UTF-8 sequence at unit 6\n"},
      {"ab%G1",
       "morvane-convert: standard input: decodeURL: '%' not followed by two hexadecimal digits "
       "at unit 2\n"},
      // Units, not bytes: the emoji is two units, four bytes.
      {"\xF0\x9F\x98\x80%ED%A0%80",
       "morvane-convert: standard input: decodeURL: encoded surrogate at unit 2\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    const CliRun run = run_cli("decodeURL", row.input);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
  }
}

TEST(CliTest, DecodedLoneSurrogateIsWrittenAsReplacementWithWarning) {
  const CliRun run = run_cli("reconvert", "\\ud800!");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "\xEF\xBF\xBD!");
  EXPECT_EQ(run.err,
            "morvane-convert: standard input: warning: 1 lone surrogate(s) written as U+FFFD\n");
}

// Every path out of the program: its status, stdout and the start of stderr.
struct StatusCase {
  const char* name;
  std::string args;
  std::string input;
  std::string in_path;   // where stdin comes from; empty: a file holding `input`
  std::string out_path;  // where stdout goes; empty: a file read back
  int status;
  std::string out;
  std::string err_start;

  friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

class CliStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(CliStatusTest, ExitsWithItsStatusAndMessage) {
  const StatusCase& c = GetParam();
  if (needs_posix(c.args, c.in_path, c.out_path)) {
    MORVANE_SKIP_ON_WINDOWS("needs a POSIX device, /proc or the shell");
  }
  const CliRun run = run_cli(c.args, c.input, "", c.out_path, c.in_path);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_EQ(run.out, c.out);
  EXPECT_TRUE(run.err.starts_with(c.err_start)) << run.err;
  EXPECT_EQ(run.err.find("usage:"), std::string::npos) << "the whole usage again";
}

const std::string kNoSpace = "morvane-convert: cannot write to standard output: No space left";

INSTANTIATE_TEST_SUITE_P(
    Table, CliStatusTest,
    testing::Values(
        StatusCase{"directory_as_file", "ASCII /", "", "", "", 2, "",
                   "morvane-convert: /: Is a directory\n"},
        StatusCase{"directory_on_stdin", "ASCII", "", "/", "", 2, "",
                   "morvane-convert: standard input: Is a directory\n"},
        StatusCase{"missing_file", "ASCII /nonexistent/file", "", "", "", 2, "",
                   "morvane-convert: /nonexistent/file: " + not_found_text(true) + "\n"},
        // Unreadable even for root: reading address 0 of a process fails.
        StatusCase{"read_error", "ASCII /proc/self/mem", "", "", "", 2, "",
                   "morvane-convert: /proc/self/mem: Input/output error\n"},
        StatusCase{"full_device_conversion", "ASCII", "a", "", "/dev/full", 1, "", kNoSpace},
        StatusCase{"full_device_help", "--help", "", "", "/dev/full", 1, "", kNoSpace},
        StatusCase{"full_device_list", "--list", "", "", "/dev/full", 1, "", kNoSpace},
        StatusCase{"full_device_source", "--source ASCII", "", "", "/dev/full", 1, "", kNoSpace},
        StatusCase{"full_device_version", "--version", "", "", "/dev/full", 1, "", kNoSpace},
        StatusCase{"dashes_end_options", "-- ASCII", "a", "", "", 0, "\\u0061", ""},
        StatusCase{"dashes_before_file", "UTF8 -- -", "a", "", "", 0, "&#x0061;", ""},
        StatusCase{"option_after_dashes_is_a_name", "-- --list", "", "", "", 2, "",
                   "morvane-convert: unknown procedure '--list'\n"},
        StatusCase{"control_characters_escaped", R"x("$(printf 'as\033[31m\134\233')")x", "", "",
                   "", 2, "", "morvane-convert: unknown procedure 'as\\x1b[31m\\x5c\\x9b'\n"},
        StatusCase{"option_escaped", R"x("$(printf -- '--\007')")x", "", "", "", 2, "",
                   "morvane-convert: unknown option '--\\x07'\n"},
        StatusCase{"near_miss_case", "encodeurl", "", "", "", 2, "",
                   "morvane-convert: unknown procedure 'encodeurl'; did you mean 'encodeURL'?\n"},
        StatusCase{"near_miss_one_letter", "reconvertt", "", "", "", 2, "",
                   "morvane-convert: unknown procedure 'reconvertt'; did you mean 'reconvert'?\n"},
        StatusCase{"far_miss", "--source recon", "", "", "", 2, "",
                   "morvane-convert: unknown procedure 'recon'\n"},
        StatusCase{"escape_option_elsewhere", "--upper decodeURL", "", "", "", 2, "",
                   "morvane-convert: --upper applies only to ASCII unicode UTF8\nTry "},
        StatusCase{"unknown_encoding", "--input-encoding no-such-thing ASCII", "", "", "", 2, "",
                   "morvane-convert: unknown encoding 'no-such-thing'"},
        StatusCase{"unknown_encoding_escaped",
                   R"x(--input-encoding "$(printf 'no\033[31m\233')" ASCII)x", "", "", "", 2, "",
                   "morvane-convert: unknown encoding 'no\\x1b[31m\\x9b'"},
        // ICU skips what is not a letter or digit in a name: GBK's name with
        // an escape in it, echoed when the input is not GBK.
        StatusCase{"encoding_name_escaped", R"x(--input-encoding "$(printf 'GB\033K')" ASCII)x",
                   "\x81", "", "", 1, "",
                   "morvane-convert: standard input: not valid GB\\x1bK at byte 0\n"},
        StatusCase{"encoding_name_missing", "--input-encoding", "", "", "", 2, "",
                   "morvane-convert: --input-encoding takes a NAME\n"},
        StatusCase{"in_place_without_files", "-i ASCII", "", "", "", 2, "",
                   "morvane-convert: --in-place needs FILE names\n"},
        StatusCase{"in_place_on_stdin", "--in-place ASCII -", "", "", "", 2, "",
                   "morvane-convert: --in-place cannot replace standard input\n"},
        StatusCase{"no_source_of_own_procedure", "--source decode", "", "", "", 2, "",
                   "morvane-convert: 'decode' belongs to the command line only"},
        StatusCase{"decode_form_fault", "decodeForm", "a+%E4%B8", "", "", 1, "",
                   "morvane-convert: standard input: decodeForm: incomplete UTF-8 sequence at "
                   "unit 8\n"},
        StatusCase{"version", "--version", "", "", "", 0,
                   "morvane-convert (Morvane) " MORVANE_VERSION "\n", ""}),
    [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST(CliTest, UnreadableFileSaysWhy) {
  MORVANE_SKIP_ON_WINDOWS("permissions are ACLs");
#ifndef _WIN32
  const fs::path file = test_dir() / "locked";
  std::ofstream(file) << "x";
  fs::permissions(file, fs::perms::none);
  // Root reads through any permission: the program then runs as "nobody".
  std::string prefix;
  if (::access(file.c_str(), R_OK) == 0) {
    if (::geteuid() != 0 || std::system("command -v setpriv >/dev/null") != 0)
      GTEST_SKIP() << "permissions do not stop reads here, and setpriv is missing";
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  }
  const CliRun run = run_cli("ASCII \"" + file.string() + "\"", "", prefix);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("morvane-convert: " + file.string() + ": Permission denied\n"))
      << run.err;
#endif
}

// Under a shrinking address-space limit the program either converts, "", "", or says
// it ran out of memory with status 1 (or cannot even be loaded); it never
// aborts.
TEST(CliTest, MemoryExhaustionExitsOneWithAMessage) {
  MORVANE_SKIP_ON_WINDOWS("no ulimit");
#ifndef _WIN32
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#else
  std::string input;
  for (int i = 0; i < 100000; ++i) input += "\xE4\xB8\xAD a&b\n";
  const CliRun unlimited = run_cli("unicode", input);
  ASSERT_EQ(unlimited.status, 0);
  int exhausted = 0;
  for (int kib = 20000; kib <= 100000; kib += 2000) {
    SCOPED_TRACE(kib);
    const CliRun run = run_cli("unicode", input, "ulimit -v " + std::to_string(kib) + ";");
    if (run.status == 127 &&
        run.err.find("error while loading shared libraries") != std::string::npos) {
      continue;  // too little to start at all
    }
    if (run.status == 1) {
      EXPECT_EQ(run.err, "morvane-convert: out of memory\n");
      ++exhausted;
      continue;
    }
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, unlimited.out);
  }
  EXPECT_GT(exhausted, 0) << "no limit made the conversion run out of memory";
#endif
#endif
}

// A slow producer: the result of what has arrived comes out before the
// producer finishes.
#ifdef _WIN32
// On Windows the producer is this test, writing to the program's standard
// input through a pipe and reading its output through another.
TEST(CliTest, OutputFlowsWhileInputStillArrives) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE in_read = nullptr;
  HANDLE in_write = nullptr;
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  ASSERT_TRUE(CreatePipe(&in_read, &in_write, &inherit, 0));
  ASSERT_TRUE(CreatePipe(&out_read, &out_write, &inherit, 0));
  // Only the child's ends are inherited.
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  std::wstring command = command_line("ASCII");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &process));
  CloseHandle(in_read);
  CloseHandle(out_write);
  const auto write = [&](std::string_view bytes) {
    DWORD written = 0;
    return WriteFile(in_write, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  };
  // Up to `size` bytes, what arrives within 20 s (a program that holds its
  // output back until the input ends gives nothing here, rather than hang).
  const auto read = [&](std::size_t size) {
    std::string got;
    char buffer[64];
    for (int waited = 0; got.size() < size && waited < 2000; ++waited) {
      DWORD available = 0;
      if (!PeekNamedPipe(out_read, nullptr, 0, nullptr, &available, nullptr)) break;  // ended
      if (available == 0) {
        Sleep(10);
        continue;
      }
      DWORD count = 0;
      const auto want = static_cast<DWORD>(
          std::min({sizeof buffer, size - got.size(), static_cast<std::size_t>(available)}));
      if (!ReadFile(out_read, buffer, want, &count, nullptr) || count == 0) break;
      got.append(buffer, count);
    }
    return got;
  };
  EXPECT_TRUE(write("ab"));
  // Read while the input is still open: the program has not seen its end.
  EXPECT_EQ(read(12), "\\u0061\\u0062");
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(write("c\r\n"));
  CloseHandle(in_write);
  EXPECT_EQ(read(64), "\\u0063\\u000d\\u000a") << "binary output, no CR LF translation";
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  EXPECT_EQ(status, 0u);
  CloseHandle(out_read);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}
#else
TEST(CliTest, OutputFlowsWhileInputStillArrives) {
  const fs::path dir = test_dir();
  fs::remove(dir / "go");
  fs::remove(dir / "finished");
  // The producer writes "ab", then waits (at most 20 s) for the go-ahead.
  const std::string producer = "{ printf ab; i=0; while [ ! -e '" + (dir / "go").string() +
                               "' ] && [ $i -lt 200 ]; do sleep 0.1; i=$((i+1)); done; touch '" +
                               (dir / "finished").string() + "'; printf c; }";
  FILE* pipe = ::popen((producer + " | \"" MORVANE_CLI_PATH "\" ASCII").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string first(12, '\0');
  const std::size_t got = std::fread(first.data(), 1, first.size(), pipe);
  EXPECT_EQ(first.substr(0, got), "\\u0061\\u0062");
  EXPECT_FALSE(fs::exists(dir / "finished")) << "the output waited for the end of the input";
  std::ofstream(dir / "go") << "";
  std::string rest(64, '\0');
  rest.resize(std::fread(rest.data(), 1, rest.size(), pipe));
  EXPECT_EQ(rest, "\\u0063");
  EXPECT_EQ(::pclose(pipe), 0);
}
#endif

// A reader that stops early (`head -c 10`): the program ends quietly, as
// cat does: by SIGPIPE on POSIX, with status 1 on Windows, which has none.
#ifdef _WIN32
TEST(CliTest, ClosedPipeEndsQuietly) {
  const fs::path dir = test_dir();
  std::ofstream(dir / "big", std::ios::binary) << std::string(1 << 20, 'a');
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read = nullptr;
  HANDLE out_write = nullptr;
  ASSERT_TRUE(CreatePipe(&out_read, &out_write, &inherit, 0));
  CloseHandle(out_read);  // the reader has gone before the first write
  const std::optional<DWORD> status =
      run_process(command_line("ASCII \"" + shown(dir / "big") + "\""),
                  inheritable(dir / "big", false), out_write, inheritable(dir / "err", true));
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 1u);
  EXPECT_EQ(slurp(dir / "err"), "");
}
#else
TEST(CliTest, ClosedPipeEndsQuietly) {
  const fs::path dir = test_dir();
  std::ofstream(dir / "big") << std::string(1 << 20, 'a');  // 6 MiB escaped: more than a pipe holds
  const std::string command = "{ \"" MORVANE_CLI_PATH "\" ASCII '" + (dir / "big").string() +
                              "' 2>'" + (dir / "err").string() + "'; echo $? >'" +
                              (dir / "status").string() + "'; } | head -c 10 >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(slurp(dir / "status"), std::to_string(128 + SIGPIPE) + "\n");
  EXPECT_EQ(slurp(dir / "err"), "");
}

#endif

// Input that fails after output has gone out: status 1, and what was written
// is the result of the input before the failure (the sequence at 5 MiB lacks
// its continuation escapes, reported where the first should be).
TEST(CliTest, FailureAfterOutputExitsOneAndSaysSo) {
  std::string input(5u << 20, 'a');  // more than the program holds back
  input += "%E4";
  const CliRun run = run_cli("decodeURL", input);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "morvane-convert: standard input: decodeURL: incomplete UTF-8 sequence at unit " +
                std::to_string((5u << 20) + 3) + " (the output written is incomplete)\n");
  EXPECT_TRUE(input.starts_with(run.out)) << run.out.size();
  EXPECT_GT(run.out.size(), 0u);
}

// Whether the system has the encoding: on Windows, some code pages are not
// on every system (Wine has neither 54936 nor 51949).
bool system_has(std::string_view encoding) {
#ifdef _WIN32
  if (encoding == "GB18030") return IsValidCodePage(54936) != 0;
  if (encoding == "EUC-KR") return IsValidCodePage(51949) != 0;
#endif
  return !encoding.empty();
}

bool listed(const std::string& list, std::string name) {
  std::string folded = "\n" + list;
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded.find("\n" + name + "\n") != std::string::npos;
}

// One encoding of each family: its text, and a sequence that is not one of
// its characters at the byte offset reported.
TEST(CliTest, InputEncodingsConvertAndRefuseBadSequences) {
  const struct {
    const char* encoding;
    std::string input, out;
    std::string bad;
    std::size_t bad_offset;
  } rows[] = {
      {"GBK", "\xC4\xE3\xBA\xC3", "\\u4f60\\u597d", "ab\x81", 2},
      {"GB18030", "\x95\x32\x82\x36", "\\ud840\\udc00", "a\x84\x31\xA5", 1},
      {"Big5", "\xA4\xA4", "\\u4e2d", "\xA4", 0},
#ifdef _WIN32
      // Code page 932 reads a lone 0x80 as U+0080, where ICU refuses it.
      {"Shift_JIS", "\x93\xFA", "\\u65e5", "ab\x81\x7F", 2},
#else
      {"Shift_JIS", "\x93\xFA", "\\u65e5", "ab\x80", 2},
#endif
      {"EUC-KR", "\xC7\xD1", "\\ud55c", "\xB0\x20", 0},
      {"windows-1252", "\x80\xE9", "\\u20ac\\u00e9", "", 0},
      {"UTF-16LE", "\x2D\x4E", "\\u4e2d", "a\x00\x00\xDC"s, 2},
      {"UTF-16BE", "\xD8\x3D\xDE\x00"s, "\\ud83d\\ude00", "\x00"s, 0},
  };
  const CliRun list = run_cli("--list-encodings");
  EXPECT_EQ(list.status, 0);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.encoding);
    EXPECT_EQ(listed(list.out, row.encoding), system_has(row.encoding));
    if (!system_has(row.encoding)) {
      const CliRun refused = run_cli(std::string("--input-encoding ") + row.encoding + " ASCII");
      EXPECT_EQ(refused.status, 2);
      EXPECT_TRUE(refused.err.starts_with("morvane-convert: unknown encoding '"s + row.encoding +
                                          "' (see --list-encodings)\n"))
          << refused.err;
      continue;
    }
    const CliRun good =
        run_cli(std::string("--input-encoding ") + row.encoding + " ASCII", row.input);
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(good.out, row.out);
    if (row.bad.empty()) continue;  // every byte is a character
    const CliRun bad = run_cli(std::string("--input-encoding=") + row.encoding + " ASCII", row.bad);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_NE(bad.err.find(" at byte " + std::to_string(row.bad_offset) + "\n"), std::string::npos)
        << bad.err;
  }
  for (const char* name : {"\nUTF-16LE\n", "\nwindows-1252\n", "\nShift_JIS\n"})
    EXPECT_NE(list.out.find(name), std::string::npos) << name;
  EXPECT_EQ(list.out.find("\ngb18030\n") != std::string::npos, system_has("GB18030"));
}

// Names are matched as ICU matches them: case, "-" and "_" do not count.
TEST(CliTest, InputEncodingNamesIgnoreCaseAndPunctuation) {
  const struct {
    const char* name;
    std::string input;
  } rows[] = {{"gbk", "a"},          {"SHIFT_JIS", "a"},        {"shift-jis", "a"},
              {"utf16le", "a\x00"s}, {"utf_16be", "\x00\x61"s}, {"Windows-1252", "a"},
              {"big5", "a"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const CliRun run = run_cli("--input-encoding "s + row.name + " ASCII", row.input);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "\\u0061");
  }
}

// Long input read in pieces: characters cut between two pieces come out
// whole, and a bad sequence far in is reported at its own offset. One ASCII
// character first puts the multi-byte characters across the pieces' edges.
TEST(CliTest, InputEncodingsAcrossPieces) {
  const struct {
    const char* encoding;
    std::string first, text, out;
    std::string bad;  // a bad sequence, at its offset 0
  } rows[] = {
      {"GBK", "a", "\xC4\xE3\xBA\xC3", "\\u4f60\\u597d", "\x81\x20"},
      {"GB18030", "a", "\x95\x32\x82\x36", "\\ud840\\udc00", "\x84\x31\x20"},
      {"Big5", "a", "\xA4\xA4", "\\u4e2d", "\xA4\x20"},
      {"Shift_JIS", "a", "\x93\xFA", "\\u65e5", "\x81\x7F"},
      {"EUC-KR", "a", "\xC7\xD1", "\\ud55c", "\xB0\x20"},
      {"windows-1252", "a", "\x80\xE9", "\\u20ac\\u00e9", ""},
      {"UTF-16LE", "a\x00"s, "\x3D\xD8\x00\xDE"s, "\\ud83d\\ude00", "\x00\xDC"s},
      {"UTF-16BE", "\x00\x61"s, "\xD8\x3D\xDE\x00"s, "\\ud83d\\ude00", "\xDC\x00"s},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.encoding);
    if (!system_has(row.encoding)) continue;  // refused, as checked above
    const std::size_t count = (200u << 10) / row.text.size();
    std::string input = row.first;
    std::string out = "\\u0061";
    for (std::size_t i = 0; i < count; ++i) {
      input += row.text;
      out += row.out;
    }
    const CliRun good = run_cli("--input-encoding "s + row.encoding + " ASCII", input);
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_TRUE(good.out == out) << "the result differs from the text repeated";
    if (row.bad.empty()) continue;
    const CliRun bad =
        run_cli("--input-encoding "s + row.encoding + " ASCII", input + row.bad + input);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "morvane-convert: standard input: not valid "s + row.encoding + " at byte " +
                           std::to_string(input.size()) + "\n");
  }
}

// Several files in order; one that fails is named, the others still go out.
TEST(CliTest, SeveralFilesInOrderEachFailureNamed) {
  const fs::path dir = test_dir();
  std::ofstream(dir / "one") << "a";
  std::ofstream(dir / "two") << "b\xFF";
  std::ofstream(dir / "three") << "c";
  const std::string one = "\"" + shown(dir / "one") + "\"";
  const std::string two = "\"" + shown(dir / "two") + "\"";
  const std::string three = "\"" + shown(dir / "three") + "\"";

  const CliRun all = run_cli("UTF8 " + one + " - " + three, "s");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, "&#x0061;&#x0073;&#x0063;");

  const CliRun failed = run_cli("UTF8 " + one + " " + two + " " + three);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "&#x0061;&#x0063;");
  EXPECT_EQ(failed.err, "morvane-convert: " + shown(dir / "two") + ": not valid UTF-8 at byte 1\n");

  const CliRun missing = run_cli("UTF8 " + one + " \"" + shown(dir / "none") + "\" " + three);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "&#x0061;&#x0063;");
  EXPECT_EQ(missing.err,
            "morvane-convert: " + shown(dir / "none") + ": " + not_found_text(false) + "\n");
}

// Files in a folder: their names and contents.
std::map<std::string, std::string> folder_contents(const fs::path& dir) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : fs::directory_iterator(dir))
    contents[entry.path().filename().string()] = slurp(entry.path());
  return contents;
}

TEST(CliTest, InPlaceReplacesEachFileAndKeepsPermissions) {
  const fs::path dir = test_dir() / "files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "a.properties", std::ios::binary) << "k=\xE4\xB8\xAD\n";
  std::ofstream(dir / "bad") << "x\xFF";
  std::ofstream(dir / "b.properties") << "v=\xF0\x9F\x98\x80";
  fs::permissions(dir / "a.properties",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string files = "\"" + shown(dir / "a.properties") + "\" \"" + shown(dir / "bad") +
                            "\" \"" + shown(dir / "b.properties") + "\"";
  const CliRun run = run_cli("--only-non-ascii -i ASCII " + files);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "morvane-convert: " + shown(dir / "bad") + ": not valid UTF-8 at byte 1\n");
  const std::map<std::string, std::string> expected = {
      {"a.properties", "k=\\u4e2d\n"}, {"bad", "x\xFF"}, {"b.properties", "v=\\ud83d\\ude00"}};
  EXPECT_EQ(folder_contents(dir), expected);  // no temporary file left behind
#ifndef _WIN32                                // permissions are ACLs there
  EXPECT_EQ(fs::status(dir / "a.properties").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif

  // And back.
  const CliRun back = run_cli("--in-place decode \"" + shown(dir / "a.properties") + "\"");
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(slurp(dir / "a.properties"), "k=\xE4\xB8\xAD\n");
}

// In place, one file at a time: what the file holds after, and the message.
// Only the file is left in its folder, whatever the outcome.
TEST(CliTest, InPlaceRows) {
  const struct {
    const char* name;
    std::string options, before;
    int status;
    std::string after, err;  // err after "morvane-convert: FILE: "
  } rows[] = {
      {"converts", "-i ASCII", "k=\xE4\xB8\xAD", 0, "\\u006b\\u003d\\u4e2d", ""},
      {"empty", "--in-place ASCII", "", 0, "", ""},
      {"legacy_input", "--input-encoding GBK -i ASCII", "\xC4\xE3", 0, "\\u4f60", ""},
      {"bad_legacy_input", "--input-encoding Big5 -i ASCII", "a\xA4\x20", 1, "a\xA4\x20",
       "not valid Big5 at byte 1\n"},
      {"procedure_fails", "-i decodeURL", "a%E4", 1, "a%E4",
       "decodeURL: incomplete UTF-8 sequence at unit 4\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = test_dir() / row.name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "file", std::ios::binary) << row.before;
    const CliRun run = run_cli(row.options + " \"" + shown(dir / "file") + "\"");
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              row.err.empty() ? "" : "morvane-convert: " + shown(dir / "file") + ": " + row.err);
    const std::map<std::string, std::string> expected = {{"file", row.after}};
    EXPECT_EQ(folder_contents(dir), expected);
  }
}

// What cannot be replaced is said so before anything is written.
TEST(CliTest, InPlaceRefusesWhatIsNotAFile) {
  const fs::path dir = test_dir() / "refused";
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  const struct {
    fs::path path;
    std::string err;
  } rows[] = {
      {dir / "missing", "cannot resolve the path: " + not_found_text(false) + "\n"},
      {dir / "folder", "not a regular file\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(shown(row.path));
    const CliRun run = run_cli("-i ASCII \"" + shown(row.path) + "\"");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "morvane-convert: " + shown(row.path) + ": " + row.err);
  }
  const std::map<std::string, std::string> left = {{"folder", ""}};
  EXPECT_EQ(folder_contents(dir), left);
}

#ifdef _WIN32
// However the program ends while a file is replaced (here killed outright,
// as Task Manager or a closed console does), the temporary file goes with
// it and the original stays as it was.
TEST(CliTest, InPlaceKilledLeavesTheOriginalAndNoTemporaryFile) {
  const fs::path dir = test_dir() / "killed";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string text;  // 64 MiB of output: long enough to be caught in the middle
  for (int i = 0; i < (1 << 20); ++i) text += "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 abc\n";
  std::ofstream(dir / "file", std::ios::binary) << text;
  std::wstring command = command_line("-i ASCII \"" + shown(dir / "file") + "\"");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process));
  // Killed as soon as the temporary file is there (within 10 s).
  bool temporary_seen = false;
  for (int waited = 0; waited < 10000 && !temporary_seen; ++waited) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().starts_with(".file.morvane-")) temporary_seen = true;
    }
    if (!temporary_seen) Sleep(1);
  }
  EXPECT_TRUE(temporary_seen);
  DWORD status = 0;
  EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &status) && status == STILL_ACTIVE)
      << "it finished before it was killed";
  TerminateProcess(process.hProcess, 9);
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // The system closes the killed program's handles, and the file goes.
  std::map<std::string, std::string> left = folder_contents(dir);
  for (int waited = 0; waited < 200 && left.size() > 1; ++waited) {
    Sleep(10);
    left = folder_contents(dir);
  }
  EXPECT_EQ(left.size(), 1u) << left.begin()->first;
  EXPECT_TRUE(left.contains("file") && left.at("file") == text) << "the original changed";
}
#endif

#ifdef _WIN32
// Input piped in whole, its writer gone before the program reads it: a
// failure at its end writes nothing, since the input never paused.
TEST(CliTest, ShortFailingPipedInputWritesNothing) {
  for (const std::string input : {"abc%E4", "abc%ZZ", "%ZZ"}) {
    SCOPED_TRACE(input);
    const fs::path dir = test_dir();
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE in_read = nullptr;
    HANDLE in_write = nullptr;
    ASSERT_TRUE(CreatePipe(&in_read, &in_write, &inherit, 0));
    DWORD written = 0;
    EXPECT_TRUE(
        WriteFile(in_write, input.data(), static_cast<DWORD>(input.size()), &written, nullptr));
    CloseHandle(in_write);
    const std::optional<DWORD> status =
        run_process(command_line("decodeURL"), in_read, inheritable(dir / "out", true),
                    inheritable(dir / "err", true));
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 1u);
    EXPECT_EQ(slurp(dir / "out"), "");
    const std::string err = slurp(dir / "err");
    EXPECT_TRUE(err.starts_with("morvane-convert: standard input: decodeURL: ")) << err;
    EXPECT_EQ(err.find("incomplete"), err.rfind("incomplete UTF-8")) << "no output was cut";
  }
}

std::wstring wide_text(std::string_view utf8) {
  std::wstring text(utf8.size(), L'\0');
  text.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                          static_cast<int>(text.size()))));
  return text;
}

std::string utf8_text(std::wstring_view text) {
  std::string utf8(text.size() * 3, '\0');
  utf8.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                          static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
}

struct ConsoleRun {
  int status = -1;
  std::string screen;  // its lines, trailing blanks cut, joined by "\n"
};

// The console tests borrow a console by leaving this process's own, if it
// has one; run from a console, its output would then be lost.
bool runs_in_a_console() {
  DWORD process = 0;
  return GetConsoleProcessList(&process, 1) != 0;
}
#define MORVANE_SKIP_IN_A_CONSOLE() \
  if (runs_in_a_console())          \
  GTEST_SKIP() << "run from a console: these tests need to attach to others"

// Keys typed into a console: "\r" for Enter, "\x1a" for Ctrl+Z.
void type_into(HANDLE console, std::string_view typed) {
  for (const wchar_t key : wide_text(typed)) {
    INPUT_RECORD records[2]{};
    for (int i = 0; i < 2; ++i) {
      KEY_EVENT_RECORD& event = records[i].Event.KeyEvent;
      records[i].EventType = KEY_EVENT;
      event.bKeyDown = i == 0;
      event.wRepeatCount = 1;
      event.uChar.UnicodeChar = key;
      event.wVirtualKeyCode = key == L'\r' ? VK_RETURN : key == 0x1A ? 'Z' : 0;
      event.dwControlKeyState = key == 0x1A ? LEFT_CTRL_PRESSED : 0;
    }
    DWORD written = 0;
    EXPECT_TRUE(WriteConsoleInputW(console, records, 2, &written) && written == 2);
  }
}

// The screen's lines up to the cursor, trailing blanks cut, joined by "\n".
std::string screen_text(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  std::wstring lines;
  for (SHORT row = 0; row <= info.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), {0, row},
                                &read);
    line.resize(read);
    line.erase(line.find_last_not_of(L' ') + 1);
    if (row != 0) lines += L'\n';
    lines += line;
  }
  return utf8_text(lines);
}

// morvane-convert with `args` in a console (one without a window, which
// Wine gives without a display), its three streams on it, with `typed`
// typed into it and the screen read back at its end. The console is made
// for, and kept by, a second morvane-convert that waits on a pipe this test
// holds, so that it outlives the program; this test attaches to it only to
// type and read.
ConsoleRun run_in_console(const std::string& args, std::string_view typed) {
  ConsoleRun run;
  const HANDLE std_handles[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                GetStdHandle(STD_ERROR_HANDLE)};
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE hold_read = nullptr;
  HANDLE hold_write = nullptr;
  if (!CreatePipe(&hold_read, &hold_write, &inherit, 0)) {
    ADD_FAILURE() << "CreatePipe: error " << GetLastError();
    return run;
  }
  SetHandleInformation(hold_write, HANDLE_FLAG_INHERIT, 0);
  const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr);
  std::wstring keeper_command = command_line("ASCII");
  STARTUPINFOW keeper_startup{};
  keeper_startup.cb = sizeof keeper_startup;
  keeper_startup.dwFlags = STARTF_USESTDHANDLES;
  keeper_startup.hStdInput = hold_read;
  keeper_startup.hStdOutput = nowhere;
  keeper_startup.hStdError = nowhere;
  PROCESS_INFORMATION keeper{};
  FreeConsole();
  const bool keeper_started =
      CreateProcessW(nullptr, keeper_command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                     nullptr, nullptr, &keeper_startup, &keeper) != 0;
  CloseHandle(hold_read);
  CloseHandle(nowhere);
  if (!keeper_started) {
    ADD_FAILURE() << "cannot start " MORVANE_CLI_PATH ": error " << GetLastError();
    CloseHandle(hold_write);
    return run;
  }
  bool attached = false;
  for (int tries = 0; tries < 1000 && !attached; ++tries) {
    attached = AttachConsole(keeper.dwProcessId) != 0;
    if (!attached) Sleep(10);
  }
  // Attaching points this process's standard handles at the console, and
  // freeing it closes the standard handles of the moment: the test's own
  // are kept aside meanwhile.
  const HANDLE console_handles[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                    GetStdHandle(STD_ERROR_HANDLE)};
  const auto set_std_handles = [](const HANDLE(&handles)[3]) {
    SetStdHandle(STD_INPUT_HANDLE, handles[0]);
    SetStdHandle(STD_OUTPUT_HANDLE, handles[1]);
    SetStdHandle(STD_ERROR_HANDLE, handles[2]);
  };
  set_std_handles(std_handles);
  EXPECT_TRUE(attached) << "cannot attach to the console: error " << GetLastError();
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  const HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, 0, nullptr);
  // Room for long output, none of it scrolled away.
  SetConsoleScreenBufferSize(screen, {80, 400});

  std::wstring command = command_line(args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = screen;
  startup.hStdError = screen;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    type_into(input, typed);
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
      ADD_FAILURE() << "still running after 20 s";
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.hProcess, &status);
    run.status = static_cast<int>(status);
    run.screen = screen_text(screen);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " MORVANE_CLI_PATH ": error " << GetLastError();
  }

  CloseHandle(input);
  CloseHandle(screen);
  set_std_handles(console_handles);
  FreeConsole();
  set_std_handles(std_handles);
  CloseHandle(hold_write);  // the keeper's input ends, and it with it
  if (WaitForSingleObject(keeper.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(keeper.hProcess, 99);
  }
  CloseHandle(keeper.hThread);
  CloseHandle(keeper.hProcess);
  return run;
}

// Typed into a console: the text arrives as typed (UTF-16, not the
// console's code page), Ctrl+Z at the start of a line ends it, and the
// result and the messages show as written. The console echoes each line as
// it is read, Ctrl+Z as "^Z"; a line's result shows before the next one is
// read.
TEST(CliTest, ConsoleInputAndOutputAreText) {
  MORVANE_SKIP_IN_A_CONSOLE();
  const struct {
    const char* name;
    std::string args;
    std::string typed;
    int status;
    std::string screen;
  } rows[] = {
      {"typed_text", "ASCII", "\xE4\xB8\xAD\xE6\x96\x87\r\x1a\r", 0,
       "\xE4\xB8\xAD\xE6\x96\x87\n\\u4e2d\\u6587\\u000d\\u000a^Z\n"},
      {"ctrl_z_within_a_line_is_a_character", "ASCII", "a\x1a\r\x1a\r", 0,
       "a^Z\n\\u0061\\u001a\\u000d\\u000a^Z\n"},
      {"nothing_typed", "unicode", "\x1a\r", 0, "^Z\n"},
      {"output_shown_as_text", "reconvert", "\\u4e2d&#x6587;\\ud83d\\ude00\r\x1a\r", 0,
       "\\u4e2d&#x6587;\\ud83d\\ude00\n\xE4\xB8\xAD\xE6\x96\x87^Z\n\xF0\x9F\x98\x80\n"},
      {"message_shown_as_text", "ASCII \xE4\xB8\x8D\xE5\x9C\xA8.txt", "", 2,
       "morvane-convert: \xE4\xB8\x8D\xE5\x9C\xA8.txt: " +
           morvane::system_failure(ERROR_FILE_NOT_FOUND).text + "\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const ConsoleRun run = run_in_console(row.args, row.typed);
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(run.screen, row.screen);
  }
}

// A line longer than one console read, with a surrogate pair where the
// reads meet: the pair arrives whole.
TEST(CliTest, LongConsoleLineKeepsItsCharacters) {
  MORVANE_SKIP_IN_A_CONSOLE();
  const std::string typed = std::string(4095, 'a') + "\xF0\x9F\x98\x80\r\x1a\r";
  const ConsoleRun run = run_in_console("--only-non-ascii ASCII", typed);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.screen.find("a\\ud83d\\ude00"), std::string::npos);
  EXPECT_EQ(run.screen.find("fffd"), std::string::npos);
  EXPECT_EQ(std::ranges::count(run.screen, 'a'), 2 * 4095) << "echoed, then converted";
}

// Output longer than one console write: nothing lost or doubled where the
// writes meet, a surrogate pair among them.
TEST(CliTest, LongConsoleOutputIsWholeText) {
  MORVANE_SKIP_IN_A_CONSOLE();
  const fs::path file = test_dir() / "long";
  std::string text;
  for (int i = 0; i < 8191; ++i) text += i % 80 == 79 ? "\n" : "\xE4\xB8\xAD";
  text += "\xF0\x9F\x98\x80z";
  std::ofstream(file, std::ios::binary) << text;
  const ConsoleRun run = run_in_console("reconvert \"" + shown(file) + "\"", "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.screen.size(), text.size());
  EXPECT_TRUE(run.screen == text) << "differs from byte "
                                  << std::ranges::mismatch(run.screen, text).in1 -
                                         run.screen.begin();
}

// The help's examples that pipe work as typed into cmd.
TEST(CliTest, HelpExamplesRunInCmd) {
  const CliRun help = run_cli("--help");
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(help.out.find("printf"), std::string::npos);
  EXPECT_EQ(help.out.find(" #"), std::string::npos) << "cmd has no comments";
  const std::string example = "  echo q=caf%C3%A9+au+lait| morvane-convert decodeForm\n";
  ASSERT_NE(help.out.find(example), std::string::npos);
  // cmd finds morvane-convert on the PATH, as after installing.
  const fs::path folder = fs::path(MORVANE_CLI_PATH).parent_path();
  std::wstring path(32767, L'\0');
  path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
  SetEnvironmentVariableW(L"PATH", (folder.wstring() + L";" + path).c_str());
  const fs::path dir = test_dir();
  const std::optional<DWORD> status =
      run_process(L"cmd.exe /c " + wide_text(example.substr(2, example.size() - 3)),
                  inheritable(dir / "in", false), inheritable(dir / "out", true),
                  inheritable(dir / "err", true));
  SetEnvironmentVariableW(L"PATH", path.c_str());
  ASSERT_TRUE(status.has_value()) << GetLastError();
  EXPECT_EQ(*status, 0u);
  EXPECT_EQ(slurp(dir / "out"), "q=caf\xC3\xA9 au lait\r\n");
  EXPECT_EQ(slurp(dir / "err"), "");
}

// The program's version resource: its numbers and names, read from the
// file as Explorer reads them.
TEST(CliTest, VersionResource) {
  const HMODULE module = LoadLibraryExW(fs::path(MORVANE_CLI_PATH).c_str(), nullptr,
                                        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr) << GetLastError();
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO),
                                    MAKEINTRESOURCEW(16));  // RT_VERSION
  ASSERT_NE(found, nullptr) << "no version resource";
  const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
  const std::string block(data, SizeofResource(module, found));
  FreeLibrary(module);
  const auto text = [](std::wstring_view units) {
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * 2);
  };
  // The fixed part, found by its signature.
  constexpr DWORD kSignature = 0xFEEF04BD;
  const std::size_t at = block.find(std::string(reinterpret_cast<const char*>(&kSignature), 4));
  ASSERT_NE(at, std::string::npos);
  VS_FIXEDFILEINFO fixed{};
  ASSERT_LE(at + sizeof fixed, block.size());
  std::memcpy(&fixed, block.data() + at, sizeof fixed);
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(MORVANE_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  EXPECT_EQ(fixed.dwFileVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed.dwFileVersionLS, patch << 16);
  EXPECT_EQ(fixed.dwProductVersionMS, major << 16 | minor);
  EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
  const std::wstring version = wide_text(MORVANE_VERSION);
  for (const std::wstring& value : {L"OriginalFilename" + std::wstring(1, L'\0'),
                                    L"morvane-convert.exe" + std::wstring(1, L'\0'),
                                    L"FileVersion" + std::wstring(1, L'\0'), version + L'\0'}) {
    EXPECT_NE(block.find(text(value)), std::string::npos) << utf8_text(value);
  }
}
#endif

#ifndef _WIN32
// A small file system of our own where we may mount one (root, as in CI):
// it can be made read-only or filled up.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& dir) : dir_(dir) {
    fs::create_directories(dir_);
    mounted_ =
        ::geteuid() == 0 &&
        std::system(
            ("mount -t tmpfs -o size=256k tmpfs \"" + dir_.string() + "\" 2>/dev/null").c_str()) ==
            0;
  }
  ~SmallFileSystem() {
    if (mounted_) std::system(("umount \"" + dir_.string() + "\"").c_str());
  }
  [[nodiscard]] bool mounted() const { return mounted_; }
  bool read_only() {
    return std::system(("mount -o remount,ro \"" + dir_.string() + "\"").c_str()) == 0;
  }
  // Fills the rest with a file named "filler".
  void fill() {
    std::system(
        ("dd if=/dev/zero of=\"" + (dir_ / "filler").string() + "\" bs=4k 2>/dev/null; sync")
            .c_str());
  }

 private:
  fs::path dir_;
  bool mounted_ = false;
};

TEST(CliTest, InPlaceOnAReadOnlyFolderLeavesTheOriginal) {
  const fs::path dir = test_dir() / "mount";
  SmallFileSystem small(dir);
  std::ofstream(dir / "text") << "\xE4\xB8\xAD";
  if (small.mounted()) {
    ASSERT_TRUE(small.read_only());
  } else {
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    if (::access(dir.c_str(), W_OK) == 0) GTEST_SKIP() << "cannot make a folder read-only here";
  }
  const CliRun run = run_cli("-i ASCII \"" + (dir / "text").string() + "\"");
  if (!small.mounted()) fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("morvane-convert: " + (dir / "text").string() +
                                  ": cannot create a temporary file beside it: "))
      << run.err;
  EXPECT_EQ(slurp(dir / "text"), "\xE4\xB8\xAD");
}

TEST(CliTest, InPlaceOnAFullDiskLeavesTheOriginalAndNoTemporaryFile) {
  const fs::path dir = test_dir() / "mount";
  SmallFileSystem small(dir);
  if (!small.mounted()) GTEST_SKIP() << "a small file system can only be mounted as root";
  const std::string text(16 << 10, 'a');  // six times that once escaped
  std::ofstream(dir / "text") << text;
  small.fill();
  const CliRun run = run_cli("-i ASCII \"" + (dir / "text").string() + "\"");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("morvane-convert: " + (dir / "text").string() + ": ")) << run.err;
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_EQ(slurp(dir / "text"), text);
  fs::remove(dir / "filler");
  const std::map<std::string, std::string> left = folder_contents(dir);
  EXPECT_EQ(left.size(), 1u) << "a temporary file stayed behind";
}

// Ctrl+C, Ctrl+\\, SIGTERM or SIGHUP while a file is replaced, sent to a
// real run: the program ends by that signal, the original as it was, and no
// temporary file is left beside it.
TEST(CliTest, InPlaceInterruptedLeavesTheOriginalAndNoTemporaryFile) {
  // 64 MiB of output: long enough to be caught in the middle.
  std::string text;
  for (int i = 0; i < (1 << 20); ++i) text += "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 abc\n";
  // SIGQUIT's default action dumps core: none of that here.
  rlimit cores{};
  ::getrlimit(RLIMIT_CORE, &cores);
  const rlimit no_cores{0, cores.rlim_max};
  ::setrlimit(RLIMIT_CORE, &no_cores);
  const int signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  for (const int signal : signals) {
    SCOPED_TRACE(::strsignal(signal));
    const fs::path dir = test_dir() / std::to_string(signal);
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string file = (dir / "file").string();
    std::ofstream(file, std::ios::binary) << text;

    // Each signal with its default action, as from a terminal.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int s : signals) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    std::string args[] = {MORVANE_CLI_PATH, "-i", "ASCII", file};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, &attributes, argv, environ), 0);
    posix_spawnattr_destroy(&attributes);

    // The signal goes as soon as the temporary file is there (within 10 s).
    bool temporary_seen = false;
    for (int waited = 0; waited < 100000 && !temporary_seen; ++waited) {
      for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(".file.morvane-")) temporary_seen = true;
      }
      if (!temporary_seen) ::usleep(100);
    }
    EXPECT_TRUE(temporary_seen);
    ::kill(pid, signal);
    int raw = 0;
    ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == signal)
        << (WIFEXITED(raw)
                ? "it finished before the signal, status " + std::to_string(WEXITSTATUS(raw))
                : "another signal");
    const std::map<std::string, std::string> left = folder_contents(dir);
    EXPECT_EQ(left.size(), 1u) << left.rbegin()->first;
    EXPECT_TRUE(left.contains("file") && left.at("file") == text) << "the original changed";
  }
  ::setrlimit(RLIMIT_CORE, &cores);
}

// A result past the file size limit fails as a full disk does, instead of
// SIGXFSZ ending the program with the temporary file left behind.
TEST(CliTest, InPlacePastTheFileSizeLimitLeavesTheOriginalAndNoTemporaryFile) {
  const fs::path dir = test_dir() / "limited";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string text(20000, 'a');  // 120 000 bytes once escaped
  std::ofstream(dir / "text") << text;
  // 100 blocks: 51 200 or 102 400 bytes, as the shell counts them.
  const CliRun run = run_cli("-i ASCII \"" + (dir / "text").string() + "\"", "", "ulimit -f 100;");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("morvane-convert: " + (dir / "text").string() + ": ")) << run.err;
  EXPECT_NE(run.err.find(morvane::system_failure(EFBIG).text), std::string::npos) << run.err;
  EXPECT_EQ(slurp(dir / "text"), text);
  EXPECT_EQ(folder_contents(dir).size(), 1u) << "a temporary file stayed behind";
}
#endif  // !_WIN32

}  // namespace
