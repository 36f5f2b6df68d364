// The command line's own procedures against the engines people use today:
// "decode" against Python's html.unescape on generated HTML text, the form
// procedures against node's URLSearchParams. Each is skipped with a message
// where its engine is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "named_references.h"
#include "support/test_text.h"
#include "text_decoder.h"
#include "uri_component.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// Asks the shell whether the program can be found; std::system returns 0 only when command -v
// succeeds.
bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// Writes the text as comma-separated lowercase hex numbers, one per UTF-16 unit, or one per code
// point when code_points is set. An empty text gives an empty line.
std::string to_hex_line(std::u16string_view text, bool code_points) {
  std::ostringstream line;
  line << std::hex;
  const char* separator = "";
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    // A high surrogate is merged with the unit after it: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 1f600.
    if (code_points && (c & 0xFC00) == 0xD800 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    }
    line << separator << c;
    separator = ",";
  }
  return line.str();
}

// Reads that format back; any value of 0x10000 or more becomes a surrogate pair.
std::u16string from_hex_line(const std::string& line) {
  std::u16string text;
  std::istringstream in(line);
  for (std::string item; std::getline(in, item, ',');) {
    const auto c = static_cast<std::uint32_t>(std::stoul(item, nullptr, 16));
    if (c >= 0x10000) {
      // 0xD7C0 is 0xD800 minus (0x10000 >> 10). So 1f600 gives 0xD7C0 + 0x7D = D83D, then 0xDC00 |
      // 0x200 = DE00.
      text += static_cast<char16_t>(0xD7C0 + (c >> 10));
      text += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      text += static_cast<char16_t>(c);
    }
  }
  return text;
}

// Runs `command` with one line per text on stdin; its lines back.
std::vector<std::u16string> run_engine(const std::string& name, const std::string& command,
                                       const std::vector<std::u16string>& texts, bool code_points) {
  // Each engine name gets its own directory under gtest's temporary directory, so the separate
  // runs do not overwrite each other's files.
  const fs::path dir = fs::path(testing::TempDir()) / ("morvane_engines_" + name);
  fs::create_directories(dir);
  {
    // The inner scope closes the stream, so the input is flushed before the command reads it.
    std::ofstream in(dir / "in", std::ios::binary);
    for (const auto& text : texts) in << to_hex_line(text, code_points) << "\n";
  }
  const int status = std::system(
      (command + " < \"" + (dir / "in").string() + "\" > \"" + (dir / "out").string() + "\"")
          .c_str());
  // A failing command is only reported, and its output, which may be short, is still returned.
  // Callers assert the row count before comparing rows.
  EXPECT_EQ(status, 0) << command;
  std::vector<std::u16string> results;
  std::ifstream out(dir / "out", std::ios::binary);
  // Row i of the result is compared with text i, so the engine must answer one line per input
  // line, in order.
  for (std::string line; std::getline(out, line);) results.push_back(from_hex_line(line));
  return results;
}

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}
  // Uniform over 0..n-1; n must be at least 1.
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // HTML text: plain characters, names of the table whole, cut short or run
  // on, numeric references of every shape. No numeric reference to a control
  // or noncharacter code point: html.unescape drops those.
  std::u16string html() {
    static constexpr std::u16string_view kPlain[] = {u"a",      u"Z",          u"9", u" ",  u";",
                                                     u"#",      u"x",          u"&", u"&#", u"&#x",
                                                     u"\u4e2d", u"\U0001F600", u"\n"};
    const auto table = named_references();
    std::u16string text;
    // One to twelve pieces, each a plain piece (1 in 4), a named reference (1 in 4) or a numeric
    // reference (2 in 4).
    for (int n = 1 + below(12); n > 0; --n) {
      switch (below(4)) {
        case 0:
          text += kPlain[below(std::size(kPlain))];
          break;
        case 1: {
          const std::string_view name = table[below(static_cast<int>(table.size()))].name;
          text += u'&';
          // One time in three the name is cut to a prefix of one up to all of its characters. Each
          // byte of the name is widened to one unit.
          const std::size_t keep =
              below(3) == 0 ? 1 + below(static_cast<int>(name.size())) : name.size();
          for (std::size_t k = 0; k < keep; ++k) text += static_cast<char16_t>(name[k]);
          if (below(3) == 0) text += u"zq;";
          break;
        }
        default:
          append_numeric(text);
      }
    }
    return text;
  }

  // Form text: encoded values, "+", escapes of any byte and plain characters.
  std::u16string form() {
    static constexpr std::u16string_view kPieces[] = {
        u"a",   u"+", u"%20", u"%2B", u"%2b",    u"%E4%B8%AD",  u"%F0%9F%98%80", u"%80", u"%E4",
        u"%G1", u"~", u"!",   u"=",   u"\u4e2d", u"\U0001F600", u"*-._",         u"%",   u"%25"};
    std::u16string text;
    for (int n = below(10); n > 0; --n) text += kPieces[below(std::size(kPieces))];
    return text;
  }

 private:
  static bool dropped_by_python(std::uint32_t c) {
    // (c & 0xFFFE) == 0xFFFE matches the last two code points of every plane, for example 0xFFFE,
    // 0xFFFF and 0x1FFFF.
    return (c >= 0x01 && c <= 0x08) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F ||
           (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
  }

  void append_numeric(std::u16string& text) {
    static constexpr std::uint32_t kValues[] = {0,      9,      13,      38,       65,      0x80,
                                                0x81,   0x8D,   0x9F,    0xA0,     0x4E2D,  0xD800,
                                                0xDFFF, 0xFFFD, 0x1F600, 0x10FFFF, 0x110000};
    // Half the values come from the fixed list, half uniformly from the whole code space.
    std::uint32_t value = below(2) == 0
                              ? kValues[below(std::size(kValues))]
                              : std::uniform_int_distribution<std::uint32_t>(0, 0x10FFFF)(random_);
    // Zero lies outside the dropped ranges, so references to zero still occur.
    if (dropped_by_python(value)) value = 0x41;
    const bool hex = below(2) == 0;
    std::ostringstream digits;
    if (hex) digits << std::hex;
    digits << value;
    // One time in three, zero to four leading zeros are put before the digits.
    std::string run = std::string(below(3) == 0 ? below(5) : 0, '0') + digits.str();
    if (value == 0x110000 && below(2) == 0) run += "99999999999";  // far beyond
    text += hex ? (below(2) == 0 ? u"&#x" : u"&#X") : u"&#";
    for (char ch : run) text += static_cast<char16_t>(ch);
    // The terminator is ';' two times in three, otherwise 'z' or nothing with equal odds.
    if (below(3) != 0)
      text += u';';
    else if (below(2) == 0)
      text += u'z';
  }

  std::mt19937 random_;
};

TEST(EnginesTest, DecodeMatchesPythonHtmlUnescape) {
  if (!have("python3")) GTEST_SKIP() << "python3 is missing: decode is not compared";
  // Fixed seeds make the generated inputs, and so any failure, the same on every run.
  Generator generate(13);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 3000; ++i) texts.push_back(generate.html());
  const auto expected = run_engine(
      "html", "python3 \"" MORVANE_TESTS_DIR "/reference/html_unescape.py\"", texts, true);
  ASSERT_EQ(expected.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(decode_text(texts[i]), expected[i]) << test::dump(texts[i]);
  }
}

TEST(EnginesTest, FormProceduresMatchUrlSearchParams) {
  if (!have("node")) GTEST_SKIP() << "node is missing: the form procedures are not compared";
  Generator generate(29);
  std::vector<std::u16string> plain;
  std::vector<std::u16string> encoded;
  for (int i = 0; i < 2000; ++i) {
    // Both kinds of text draw from one random stream, so each text depends on the draws made for
    // the other.
    plain.push_back(generate.html());  // any text without lone surrogates
    encoded.push_back(generate.form());
  }
  const std::string script = "node \"" MORVANE_TESTS_DIR "/reference/url_search_params.js\"";
  // The form runs send UTF-16 units (false), while the HTML run sends code points.
  const auto serialized = run_engine("form_encode", script + " encode", plain, false);
  ASSERT_EQ(serialized.size(), plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const ConvertResult ours = encode_form_urlencoded(plain[i]);
    ASSERT_TRUE(ours.ok());
    EXPECT_EQ(ours.text, serialized[i]) << test::dump(plain[i]);
  }
  const auto parsed = run_engine("form_decode", script + " decode", encoded, false);
  ASSERT_EQ(parsed.size(), encoded.size());
  std::size_t compared = 0;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // URLSearchParams forgives what decodeForm refuses; those are compared
    // with decodeURL's failures elsewhere.
    const ConvertResult ours = decode_form_urlencoded(encoded[i]);
    if (!ours.ok()) continue;
    ++compared;
    EXPECT_EQ(ours.text, parsed[i]) << test::dump(encoded[i]);
  }
  // Rows that decodeForm refuses are skipped, so this guards against a generator whose output is
  // mostly refused.
  EXPECT_GT(compared, encoded.size() / 4) << "the generator made too few valid inputs";
}

}  // namespace
}  // namespace morvane
