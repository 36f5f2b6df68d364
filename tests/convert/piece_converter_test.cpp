// The piece-by-piece forms of the six procedures, the escape options and
// the command line's own procedures against their whole-text forms: a text cut into pieces anywhere
// gives the same result, failures included, at the same unit of the whole text. The byte
// forms likewise, on the text's UTF-8 cut at any byte.
#include "piece_converter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_converter.h"
#include "conversion_script.h"
#include "escape_byte_converters.h"
#include "escape_decoder.h"
#include "escape_encoders.h"
#include "escape_options.h"
#include "text_codec.h"
#include "text_decoder.h"
#include "uri_component.h"

namespace morvane {
namespace {

// Pairs a factory for a piece converter with the whole-text function its results must match. The
// name serves for PrintTo and the test-name suffix.
struct Procedure {
  const char* name;
  std::unique_ptr<PieceConverter> (*make)();
  ConvertResult (*whole)(std::u16string_view);

  friend void PrintTo(const Procedure& p, std::ostream* os) { *os << p.name; }
};

// Wraps a function that returns a plain string into a successful ConvertResult, so it fits
// Procedure::whole beside the functions that can fail.
template <std::u16string (*kRun)(std::u16string_view)>
ConvertResult never_fails(std::u16string_view text) {
  return ConvertResult::success(kRun(text));
}

// The four escape procedures never fail. The two URI component functions return ConvertResult
// themselves, so their errors and positions are compared too.
const Procedure kProcedures[] = {
    {"ASCII", make_u_escape_converter, never_fails<encode_u_escapes>},
    {"unicode", make_decimal_reference_converter, never_fails<encode_decimal_references>},
    {"UTF8", make_hex_reference_converter, never_fails<encode_hex_references>},
    {"reconvert", make_escape_decoder_converter, never_fails<decode_escapes>},
    {"encodeURL", make_uri_component_encoder_converter, encode_uri_component},
    {"decodeURL", make_uri_component_decoder_converter, decode_uri_component},
};

// The escape encoders with options, pairs joined: a cut may split a pair.
template <EscapeNotation kNotation, bool kOnlyNonAscii, bool kUpper>
std::unique_ptr<PieceConverter> make_with_options() {
  // The braces fill only_non_ascii, code_points and upper in that order, the order the designated
  // initializers in the options test use. code_points is fixed on for every row here.
  return make_escape_converter(kNotation, {kOnlyNonAscii, true, kUpper});
}
template <EscapeNotation kNotation, bool kOnlyNonAscii, bool kUpper>
ConvertResult with_options(std::u16string_view text) {
  return ConvertResult::success(encode_escapes(text, kNotation, {kOnlyNonAscii, true, kUpper}));
}

// Three combinations spread over the three notations; only the last turns on upper.
const Procedure kOptionProcedures[] = {
    {"ASCII_code_points", make_with_options<EscapeNotation::kUEscape, false, false>,
     with_options<EscapeNotation::kUEscape, false, false>},
    {"unicode_only_non_ascii_code_points",
     make_with_options<EscapeNotation::kDecimalReference, true, false>,
     with_options<EscapeNotation::kDecimalReference, true, false>},
    {"UTF8_all_options", make_with_options<EscapeNotation::kHexReference, true, true>,
     with_options<EscapeNotation::kHexReference, true, true>},
};

// The form-urlencoded functions return ConvertResult, so their failures are compared as well as
// their text.
const Procedure kCommandLineProcedures[] = {
    {"decode", make_text_decoder_converter, infallible<decode_text>},
    {"encodeForm", make_form_encoder_converter, encode_form_urlencoded},
    {"decodeForm", make_form_decoder_converter, decode_form_urlencoded},
};

// Texts where a cut can split what a procedure must see whole: escapes of
// every kind, runs that only end a match later, surrogate pairs, percent
// sequences of every length and every failure.
const std::u16string kTexts[] = {
    u"\\u4e2d&#x6587;&#65;C:\\users",
    u"\\u12345&#x41;;&#1234567;&#065;\\U0041\\u00zz&#xzz;",
    u"&#123456;&#x004e;&#x00041;\\u0_41",
    u"&#x5c;u0041&#38;#65;&&#x&#;\\\\u0041\\u",
    u"\\ud83d\\ude00&#55357;&#56832;&#xd83d;",
    u"a\U0001F600b\xD83D",
    u"\xDE00x",
    u"%E4%B8%AD+%26%f0%9F%98%80%41",
    u"ab%E4%B8",
    u"%C0%80",
    u"%ED%A0%80",
    u"%F4%90%80%80",
    u"%E4%41%AD",
    u"%E4%B8%G1",
    u"%80",
    u"%4",
    u"a+b c%2B+%E4%B8%AD++",
    u"\\u{1F600}\\U0001F600\\u{41\\u{}&#x1F600&#0000000000000000000000000000000000000000000065;",
    u"&#99999999999999999999999999999999999999999999999999999999999999;&#"
    u"x0000000000000000000000000000000000000000000000000000041",
    u"&notit;&amp&ampx&CounterClockwiseContourIntegral;&CounterClockwiseContourIntegra;&",
    u"\\u0026amp;\\ud83d\\u\\ud83d\\ude00\\ud83d\\u12",
    u"\u00e9\U0001F600\u4e2d%E4%B8%AD+%ZZ",
    u"\U0001F600%F0%9F%98",
    u"\u4e2d%C0%80\u00e9",
    u"\u4e2d\u4e2d%E4%B8%AD\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d%E4%B8",
    u"%E4%B8%AD\u4e2d%41abc%F0%9F%98%80\U0001F600%C3%A9\u00e9+%26%E4%B8%AD%E4%B8%ADxyz%E4%B8%AD"
    u"%E4%B8%AD%E4%B8%AD%E4%B8%AD",
    u"%E4%B8%AD\u4e2d%41abc%F0%9F%98%80\U0001F600%C3%A9\u00e9+%26%E4%B8%AD%E4%B8%ADxyz%E4%B8%AD"
    u"%E4%B8%AD%E4%B8%AD%E4%B8",
    u"\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d\u4e2d"
    u"\u4e2d\u4e2d\u4e2d%41%E4%B8%AD%C0%80%E4%B8%AD%E4%B8%AD",
    u"",
};

// What a run in pieces gave: the gathered text on success, or the error and the position where it
// failed.
struct Pieces {
  std::u16string text;  // decoders' output, or the encoders' ASCII widened
  bool ok = true;
  ConvertError error = ConvertError::kOk;
  std::size_t position = 0;
};

// Feeds the pieces in order and marks only the last one as final. Outputs are read and appended
// after every call, so each call's output must hold only what that call produced. A converter may
// fill the text or the ASCII output in one call but not both. On failure it returns at once with
// error and position, dropping the text gathered so far.
Pieces run_in_pieces(const Procedure& procedure, const std::vector<std::u16string_view>& pieces) {
  Pieces out;
  const std::unique_ptr<PieceConverter> converter = procedure.make();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!converter->convert(pieces[i], i + 1 == pieces.size())) {
      return {{}, false, converter->error(), converter->position()};
    }
    EXPECT_TRUE(converter->ascii_output().empty() || converter->text_output().empty());
    out.text.append(converter->text_output());
    for (char byte : converter->ascii_output()) out.text += static_cast<char16_t>(byte);
  }
  return out;
}

// The ASSERT stops here when only one side failed. On success only the text is compared; on
// failure only the error and the position.
void expect_same(const ConvertResult& whole, const Pieces& pieces) {
  ASSERT_EQ(pieces.ok, whole.ok());
  if (whole.ok()) {
    EXPECT_EQ(pieces.text, whole.text);
  } else {
    EXPECT_EQ(pieces.error, whole.error);
    EXPECT_EQ(pieces.position, whole.position);
  }
}

class PieceConverterTest : public testing::TestWithParam<Procedure> {};

TEST_P(PieceConverterTest, PiecesCutAnywhereGiveTheWholeResult) {
  const Procedure& procedure = GetParam();
  for (const std::u16string& text : kTexts) {
    const ConvertResult whole = procedure.whole(text);
    const std::u16string_view view = text;
    // Two pieces at every cut, and at every pair of cuts three.
    for (std::size_t cut = 0; cut <= view.size(); ++cut) {
      // text is bound to an element of kTexts, so its address minus the array gives the text's
      // index.
      SCOPED_TRACE(testing::Message() << "text #" << (&text - kTexts) << ", cut " << cut);
      expect_same(whole, run_in_pieces(procedure, {view.substr(0, cut), view.substr(cut)}));
      for (std::size_t second = cut; second <= view.size(); ++second) {
        SCOPED_TRACE(testing::Message() << "second cut " << second);
        expect_same(whole,
                    run_in_pieces(procedure, {view.substr(0, cut), view.substr(cut, second - cut),
                                              view.substr(second)}));
      }
    }
    // One unit at a time, then an empty last piece.
    std::vector<std::u16string_view> units;
    for (std::size_t i = 0; i < view.size(); ++i) units.push_back(view.substr(i, 1));
    // With the empty piece added, every real unit arrives in a call not marked final, so the
    // converter must hold back anything unfinished until the final empty call.
    units.emplace_back();
    SCOPED_TRACE(testing::Message() << "text #" << (&text - kTexts) << ", unit by unit");
    expect_same(whole, run_in_pieces(procedure, units));
  }
}

// The byte forms: the UTF-8 of a text cut at every byte, even inside a
// character, gives the UTF-8 of the UTF-16 form's result, or its failure at
// the same unit.
struct ByteProcedure {
  const char* name;
  // Makes a converter that takes UTF-8 bytes. whole is the UTF-16 function whose result, turned
  // into UTF-8, the bytes must equal.
  std::unique_ptr<ByteConverter> (*make)();
  ConvertResult (*whole)(std::u16string_view);

  friend void PrintTo(const ByteProcedure& p, std::ostream* os) { *os << p.name; }
};

// The escape encoders with options from UTF-8.
template <EscapeNotation kNotation, bool kOnlyNonAscii, bool kCodePoints, bool kUpper>
std::unique_ptr<ByteConverter> make_bytes_with_options() {
  // Unlike the UTF-16 option rows, code_points is a template parameter here, and the rows below
  // use both values.
  return make_escape_byte_converter(kNotation, {kOnlyNonAscii, kCodePoints, kUpper});
}
template <EscapeNotation kNotation, bool kOnlyNonAscii, bool kCodePoints, bool kUpper>
ConvertResult whole_with_options(std::u16string_view text) {
  return ConvertResult::success(
      encode_escapes(text, kNotation, {kOnlyNonAscii, kCodePoints, kUpper}));
}

const ByteProcedure kOptionByteProcedures[] = {
    {"ASCII_code_points_upper",
     make_bytes_with_options<EscapeNotation::kUEscape, false, true, true>,
     whole_with_options<EscapeNotation::kUEscape, false, true, true>},
    {"unicode_only_non_ascii_code_points",
     make_bytes_with_options<EscapeNotation::kDecimalReference, true, true, false>,
     whole_with_options<EscapeNotation::kDecimalReference, true, true, false>},
    {"UTF8_only_non_ascii",
     make_bytes_with_options<EscapeNotation::kHexReference, true, false, false>,
     whole_with_options<EscapeNotation::kHexReference, true, false, false>},
};

// Every byte form the records offer, the command line's own and the escape
// encoders with options.
std::vector<ByteProcedure> byte_procedures() {
  // Takes every record in conversion_scripts that offers a byte converter, with the record's run
  // as the whole-text function, then adds the command line's three and the option rows.
  std::vector<ByteProcedure> procedures;
  for (const ConversionScript& record : conversion_scripts()) {
    if (record.make_byte_converter != nullptr)
      procedures.push_back({record.name.data(), record.make_byte_converter, record.run});
  }
  procedures.push_back({"decode", make_text_decoder_byte_converter, infallible<decode_text>});
  procedures.push_back({"encodeForm", make_form_encoder_byte_converter, encode_form_urlencoded});
  procedures.push_back({"decodeForm", make_form_decoder_byte_converter, decode_form_urlencoded});
  procedures.insert(procedures.end(), std::begin(kOptionByteProcedures),
                    std::end(kOptionByteProcedures));
  return procedures;
}

struct BytePieces {
  std::string bytes;
  std::size_t replacements = 0;
  bool ok = true;
  ConvertError error = ConvertError::kOk;
  std::size_t position = 0;
};

// replacements is read once, after the last piece, and compared as the count for the whole input.
// On failure the result carries no bytes and no count.
BytePieces run_byte_pieces(const ByteProcedure& procedure,
                           const std::vector<std::string_view>& pieces) {
  BytePieces out;
  const std::unique_ptr<ByteConverter> converter = procedure.make();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (!converter->convert(pieces[i], i + 1 == pieces.size())) {
      return {{}, 0, false, converter->error(), converter->position()};
    }
    out.bytes.append(converter->output());
  }
  out.replacements = converter->replacements();
  return out;
}

// The expected bytes are the UTF-16 result converted to UTF-8 with replacement, so the converter
// must replace the same number of units that UTF-8 cannot hold. On a mismatch of success, the
// message shows the pieces' error and position.
void expect_same_bytes(const ConvertResult& whole, const BytePieces& pieces) {
  ASSERT_EQ(pieces.ok, whole.ok()) << to_string(pieces.error) << " at " << pieces.position;
  if (whole.ok()) {
    const Utf8Output expected = convert_utf16_to_utf8_with_replacement(whole.text);
    EXPECT_EQ(pieces.bytes, expected.text);
    EXPECT_EQ(pieces.replacements, expected.replacements);
  } else {
    EXPECT_EQ(pieces.error, whole.error);
    EXPECT_EQ(pieces.position, whole.position);
  }
}

class BytePieceTest : public testing::TestWithParam<ByteProcedure> {};

TEST_P(BytePieceTest, BytesCutAnywhereGiveTheUtf16Result) {
  const ByteProcedure& procedure = GetParam();
  // Counts the texts actually run, because those whose UTF-8 needed replacement are skipped.
  std::size_t texts_run = 0;
  for (const std::u16string& text : kTexts) {
    const Utf8Output utf8 = convert_utf16_to_utf8_with_replacement(text);
    if (utf8.replacements != 0) continue;  // UTF-8 cannot hold a lone surrogate
    ++texts_run;
    const ConvertResult whole = procedure.whole(text);
    const std::string_view view = utf8.text;
    // Cuts fall at every byte, inside two-, three- and four-byte characters too, so a converter
    // must keep a partial sequence until its remaining bytes arrive.
    for (std::size_t cut = 0; cut <= view.size(); ++cut) {
      SCOPED_TRACE(testing::Message() << "text #" << (&text - kTexts) << ", byte cut " << cut);
      expect_same_bytes(whole, run_byte_pieces(procedure, {view.substr(0, cut), view.substr(cut)}));
      for (std::size_t second = cut; second <= view.size(); ++second) {
        SCOPED_TRACE(testing::Message() << "second cut " << second);
        expect_same_bytes(
            whole, run_byte_pieces(procedure, {view.substr(0, cut), view.substr(cut, second - cut),
                                               view.substr(second)}));
      }
    }
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < view.size(); ++i) bytes.push_back(view.substr(i, 1));
    bytes.emplace_back();
    SCOPED_TRACE(testing::Message() << "text #" << (&text - kTexts) << ", byte by byte");
    expect_same_bytes(whole, run_byte_pieces(procedure, bytes));
  }
  // Requires more than half the texts to have run, so the skip above cannot quietly drop most of
  // the table.
  EXPECT_GT(texts_run, std::size(kTexts) / 2);
}

// Every character, in pieces of seven bytes that cut most of them.
TEST_P(BytePieceTest, EveryCharacterInOddPieces) {
  const ByteProcedure& procedure = GetParam();
  std::u16string text;
  // char32_t lets the loop reach 0x10000; a char16_t counter would wrap before it. Surrogate
  // values are left out because UTF-8 cannot hold them alone.
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c < 0xD800 || c > 0xDFFF) text += static_cast<char16_t>(c);
  }
  text += u"\U00010000\U0001F600\U0010FFFF";
  const Utf8Output utf8 = convert_utf16_to_utf8_with_replacement(text);
  std::vector<std::string_view> pieces;
  // Seven is not a multiple of 2, 3 or 4, so the cuts move through each width of character as the
  // text goes on. The last piece may be shorter than seven bytes.
  for (std::size_t at = 0; at < utf8.text.size(); at += 7)
    pieces.push_back(std::string_view(utf8.text).substr(at, 7));
  pieces.emplace_back();
  expect_same_bytes(procedure.whole(text), run_byte_pieces(procedure, pieces));
}

// Converters that check UTF-8 as they decode refuse every malformed
// sequence at its first byte, wherever the cuts fall, and give no output
// with the refusal.
TEST(BytePieceTest, CheckingConvertersRefuseMalformedUtf8CutAnywhere) {
  using namespace std::string_view_literals;
  // bad is the offset, from the start of the whole input, of the first byte of the malformed
  // sequence.
  const struct {
    std::string_view bytes;
    std::size_t bad;
  } kMalformed[] = {
      {"ab\x80", 2},                        // a trail byte alone
      {"\xE4\xB8", 0},                      // cut short at the end
      {"\0\xE4\xB8\xFF"sv, 1},              // cut short before a byte that starts nothing
      {"\xE4\x41\xB8\xAD", 0},              // a lead byte without its trail bytes
      {"\xE4\xF0\x80\x80\x80", 0},          // a lead byte cut short by a whole character
      {"x\xC0\x80", 1},                     // overlong NUL
      {"\xED\xA0\x80y", 0},                 // an encoded surrogate
      {"\xE4\xB8\xAD\xF4\x90\x80\x80", 3},  // above U+10FFFF
  };
  // Each procedure's converter is made once just to ask whether it checks UTF-8.
  std::vector<ByteProcedure> checking;
  for (const ByteProcedure& procedure : byte_procedures()) {
    if (procedure.make()->checks_utf8()) checking.push_back(procedure);
  }
  // Three plus the option rows must check, so a converter that starts or stops checking makes this
  // count fail.
  ASSERT_EQ(checking.size(), 3u + std::size(kOptionByteProcedures))
      << "the escape encoders check as they decode";
  for (const ByteProcedure& procedure : checking) {
    for (const auto& row : kMalformed) {
      for (std::size_t cut = 0; cut <= row.bytes.size(); ++cut) {
        SCOPED_TRACE(testing::Message()
                     << procedure.name << " input #" << (&row - kMalformed) << " cut " << cut);
        const std::unique_ptr<ByteConverter> converter = procedure.make();
        // The first piece is not final. If it already refuses, || skips the second call, so the
        // refusal may come from either call. For example, \xE4\xB8 cut at 2 passes the first call
        // and is refused by the final empty call.
        const bool first = converter->convert(row.bytes.substr(0, cut), false);
        const bool refused = !first || !converter->convert(row.bytes.substr(cut), true);
        EXPECT_TRUE(refused);
        EXPECT_TRUE(converter->malformed());
        // The position counts from the start of the input, not from the piece. For the row above
        // U+10FFFF cut at 5, whichever call refuses, the position is still 3.
        EXPECT_EQ(converter->position(), row.bad);
        // Only the refusing call's output is checked; what an earlier accepted piece gave, such as
        // ab before \x80, is not looked at.
        EXPECT_EQ(converter->output(), "");
      }
    }
  }
}

// Each row's name becomes the test-name suffix, so names must be unique within a suite and use
// only letters, digits and underscores, as gtest requires.
INSTANTIATE_TEST_SUITE_P(Bytes, BytePieceTest, testing::ValuesIn(byte_procedures()),
                         [](const testing::TestParamInfo<ByteProcedure>& info) {
                           return std::string(info.param.name);
                         });

// The same piece test runs over three tables, each with its own suite name.
INSTANTIATE_TEST_SUITE_P(Six, PieceConverterTest, testing::ValuesIn(kProcedures),
                         [](const testing::TestParamInfo<Procedure>& info) {
                           return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(CommandLine, PieceConverterTest, testing::ValuesIn(kCommandLineProcedures),
                         [](const testing::TestParamInfo<Procedure>& info) {
                           return std::string(info.param.name);
                         });
INSTANTIATE_TEST_SUITE_P(Options, PieceConverterTest, testing::ValuesIn(kOptionProcedures),
                         [](const testing::TestParamInfo<Procedure>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace morvane
