/*
 * Fuzz properties for the conversion procedures and the UTF-8/UTF-16 crossings. Each check turns
 * raw fuzz bytes into input: UTF-16 units through units_from_bytes, or the bytes themselves. It
 * then runs the code under test against a reference codec, a round trip or both, and records any
 * property that does not hold in a Checker. The procedures come from the conversion script table
 * by name. Checks are reached through kChecks by their target name.
 */
#include "fuzz_checks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "conversion_script.h"
#include "convert_input.h"
#include "reference_codecs.h"
#include "text_codec.h"

namespace morvane::fuzz {
namespace {

// Collects the first failed property, with enough context to reproduce it.
class Checker {
 public:
  // Only the first failing property is kept; every later expect is a no-op, even one that would
  // fail too. The detail, when given, follows the property name after ": ".
  void expect(bool holds, std::string_view property, const std::string& detail = {}) {
    // An empty failure string is what means "nothing failed yet", so a failure is only recorded if
    // the property name is not empty.
    if (holds || !result_.failure.empty()) return;
    result_.failure = std::string(property);
    if (!detail.empty()) result_.failure += ": " + detail;
  }
  [[nodiscard]] bool failed() const { return !result_.failure.empty(); }
  // Rvalue-qualified, so it is called as std::move(check).result(), which moves the result out;
  // the Checker is not used after that.
  CheckResult result() && { return std::move(result_); }

 private:
  CheckResult result_;
};

// A record of the procedure table; every check names one that the table has.
const ConversionScript& procedure_named(std::string_view name) {
  const ConversionScript* script = find_conversion_script(name);
  // A name missing from the table is thrown as std::logic_error, so it surfaces as an exception
  // rather than as a failed fuzz property.
  if (script == nullptr) throw std::logic_error("no procedure named " + std::string(name));
  return *script;
}

std::string describe(const ConvertResult& result) {
  if (result.ok()) return "ok " + dump(result.text);
  // A failure is shown as its reason's text and the unit position where it was reported.
  return std::string(to_string(result.error)) + " at unit " + std::to_string(result.position);
}

std::string expected_got(std::u16string_view expected, std::u16string_view got) {
  return "expected " + dump(expected) + ", got " + dump(got);
}

// Reinterprets the fuzz bytes as chars without copying; the view is only valid while `data` is.
std::string_view as_chars(std::span<const std::uint8_t> data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// "unicode" then "reconvert" gives the input back; "ASCII" and "UTF8" do
// where later passes leave the input alone; "reconvert" matches the reference
// wherever the reference is defined, and never lengthens a text.
CheckResult check_reconvert(std::span<const std::uint8_t> data) {
  Checker check;
  const ConversionScript& reconvert = procedure_named("reconvert");
  const std::u16string input = units_from_bytes(data);

  const ConvertResult decoded = reconvert.run(input);
  // reconvert is held to two properties on any input: it succeeds, and its output has no more
  // units than its input.
  check.expect(decoded.ok(), "reconvert never fails", describe(decoded));
  check.expect(decoded.text.size() <= input.size(), "reconvert never lengthens a text",
               dump(input) + " -> " + dump(decoded.text));
  // The reference can be undefined for an input; then only the two properties above apply.
  if (const PassResult expected = morvane::fuzz::reconvert(input); expected.defined) {
    check.expect(decoded.text == expected.text, "reconvert matches the reference",
                 "input " + dump(input) + ": " + expected_got(expected.text, decoded.text));
  }

  struct RoundTrip {
    std::string_view encoder;
    PassResult expected;  // what reconvert must make of the encoded text
  };
  // The ASCII trip expects the input with its hex references reconverted and then its decimal
  // ones. This is what reconvert should make of the ASCII encoder's output. It is defined only
  // when both passes are.
  const PassResult hex = reconvert_hex_references(input);
  const PassResult hex_then_decimal = reconvert_decimal_references(hex.text);
  // The unicode trip expects the input back unchanged, and the UTF8 trip expects the input with
  // only its decimal references reconverted.
  const std::array round_trips{
      RoundTrip{"unicode", PassResult{input, true}},
      RoundTrip{"ASCII",
                PassResult{hex_then_decimal.text, hex.defined && hex_then_decimal.defined}},
      RoundTrip{"UTF8", reconvert_decimal_references(input)},
  };
  for (const RoundTrip& trip : round_trips) {
    const ConvertResult encoded = procedure_named(trip.encoder).run(input);
    const std::string name(trip.encoder);
    check.expect(encoded.ok(), name + " never fails", describe(encoded));
    check.expect(is_ascii(encoded.text), name + " output is pure ASCII", dump(encoded.text));
    // The encoder's "never fails" and "pure ASCII" properties were already checked, so only the
    // round trip is skipped when the expectation is undefined.
    if (!trip.expected.defined) continue;
    const ConvertResult back = reconvert.run(encoded.text);
    check.expect(back.ok() && back.text == trip.expected.text, name + " then reconvert",
                 "input " + dump(input) + ": " + expected_got(trip.expected.text, back.text));
  }
  return std::move(check).result();
}

// "encodeURL" fails exactly on a lone surrogate, at its index; otherwise it
// writes pure ASCII that matches the reference and "decodeURL" reads back.
CheckResult check_encode_url(std::span<const std::uint8_t> data) {
  Checker check;
  const ConversionScript& encode = procedure_named("encodeURL");
  const ConversionScript& decode = procedure_named("decodeURL");
  const std::u16string input = units_from_bytes(data);
  const ConvertResult encoded = encode.run(input);
  const std::optional<std::u16string> expected = encode_uri_component(input);
  // An empty optional from the reference is taken to mean the input holds a lone surrogate, so the
  // procedure must fail with kLoneSurrogate.
  if (!expected) {
    // value_or(0) only keeps the detail text buildable; the position compared is the reference's
    // first lone surrogate.
    const std::size_t lone = first_lone_surrogate(input).value_or(0);
    check.expect(
        !encoded.ok() && encoded.error == ConvertError::kLoneSurrogate && encoded.position == lone,
        "encodeURL fails on a lone surrogate, at its index",
        "input " + dump(input) + ", lone surrogate at " + std::to_string(lone) + ", got " +
            describe(encoded));
    // A failing input has no output to round-trip, so the check ends here.
    return std::move(check).result();
  }
  check.expect(encoded.ok(), "encodeURL succeeds without lone surrogates",
               "input " + dump(input) + ", got " + describe(encoded));
  check.expect(is_ascii(encoded.text), "encodeURL output is pure ASCII", dump(encoded.text));
  check.expect(encoded.text == *expected, "encodeURL matches the reference",
               "input " + dump(input) + ": " + expected_got(*expected, encoded.text));
  // The decoded text must equal the original input exactly, lone-surrogate-free as it is on this
  // path.
  const ConvertResult back = decode.run(encoded.text);
  check.expect(back.ok() && back.text == input, "encodeURL then decodeURL gives the input back",
               "input " + dump(input) + ", got " + describe(back));
  return std::move(check).result();
}

// "decodeURL" fails exactly where the input is not a valid encoding, blaming
// no unit before the fault, and otherwise matches the reference.
CheckResult check_decode_url(std::span<const std::uint8_t> data) {
  Checker check;
  const ConversionScript& encode = procedure_named("encodeURL");
  const ConversionScript& decode = procedure_named("decodeURL");
  const std::u16string input = units_from_bytes(data);
  const ConvertResult decoded = decode.run(input);
  // expected.failure is the unit where the reference finds the fault starting.
  const UriDecoding expected = decode_uri_component(input);
  if (!expected.text) {
    check.expect(!decoded.ok(), "decodeURL fails on an invalid encoding",
                 "input " + dump(input) + ", got " + describe(decoded));
    // Any position from the fault's start up to input.size() inclusive is accepted. For example,
    // "%E4%B8" has its fault starting at 0 but is reported at 6, the end, where the missing
    // continuation escape would be.
    check.expect(
        decoded.ok() || (decoded.position >= expected.failure && decoded.position <= input.size()),
        "decodeURL blames a unit of the fault",
        "input " + dump(input) + ", fault starts at " + std::to_string(expected.failure) +
            ", got " + describe(decoded));
    return std::move(check).result();
  }
  check.expect(decoded.ok(), "decodeURL succeeds on a valid encoding",
               "input " + dump(input) + ", got " + describe(decoded));
  check.expect(decoded.text == *expected.text, "decodeURL matches the reference",
               "input " + dump(input) + ": " + expected_got(*expected.text, decoded.text));
  // Raw units are copied through by the decoder, so a decoded text can hold a lone surrogate;
  // encodeURL would fail on it, so the stability check is skipped.
  if (!decoded.ok() || first_lone_surrogate(decoded.text)) return std::move(check).result();
  const ConvertResult encoded = encode.run(decoded.text);
  check.expect(encoded.ok() && is_ascii(encoded.text), "encodeURL of a decoded text is ASCII",
               describe(encoded));
  // Stability is checked on decode, encode, decode rather than encode(decode(x)) == x. Decoding
  // accepts lower-case hex and unescaped characters, so "%e4%b8%ad" re-encodes as "%E4%B8%AD".
  const ConvertResult again = decode.run(encoded.text);
  check.expect(again.ok() && again.text == decoded.text, "decode, encode, decode is stable",
               "input " + dump(input) + ", got " + describe(again));
  return std::move(check).result();
}

// Narrow (UTF-8) to UTF-16: invalid bytes become U+FFFD, one per maximal
// subpart; valid text goes round; the narrow form stops at the zero byte.
CheckResult check_utf8_to_utf16(std::span<const std::uint8_t> data) {
  Checker check;
  const std::string_view bytes = as_chars(data);
  // Each maximal subpart of bad bytes must become exactly one U+FFFD, which the reference defines.
  const std::u16string wide = convert_utf8_to_utf16_with_replacement(bytes);
  const std::u16string expected = decode_utf8_with_replacement(bytes);
  check.expect(wide == expected, "UTF-8 to UTF-16 matches the reference",
               "input " + dump_bytes(bytes) + ": " + expected_got(expected, wide));
  check.expect(!first_lone_surrogate(wide), "UTF-8 to UTF-16 makes no lone surrogate", dump(wide));

  // find_invalid_utf8 must report the same first bad byte offset as the reference, or none for
  // both.
  const std::optional<std::size_t> invalid = find_invalid_utf8(bytes);
  const std::optional<std::size_t> expected_invalid = first_invalid_utf8(bytes);
  check.expect(invalid == expected_invalid, "find_invalid_utf8 finds the first bad byte",
               "input " + dump_bytes(bytes) + ": expected " +
                   (expected_invalid ? std::to_string(*expected_invalid) : "none") + ", got " +
                   (invalid ? std::to_string(*invalid) : "none"));
  // Only valid input can come back byte for byte; replacements change the bytes.
  if (!expected_invalid) {
    const Utf8Output back = convert_utf16_to_utf8_with_replacement(wide);
    check.expect(back.text == bytes && back.replacements == 0, "valid UTF-8 goes round",
                 "input " + dump_bytes(bytes) + ", got " + dump_bytes(back.text));
  }

  // With no zero byte, find gives npos and substr keeps the whole input.
  const std::string_view narrow = bytes.substr(0, bytes.find('\0'));
  const std::u16string narrow_wide = convert_utf8_to_utf16_up_to_zero_with_replacement(bytes);
  const std::u16string narrow_expected = decode_utf8_with_replacement(narrow);
  check.expect(narrow_wide == narrow_expected, "narrow text ends at its first zero byte",
               "input " + dump_bytes(bytes) + ": " + expected_got(narrow_expected, narrow_wide));
  return std::move(check).result();
}

// UTF-16 to UTF-8: well-formed output, one U+FFFD per lone surrogate, counted;
// the buffer form agrees; the narrow form stops at U+0000.
CheckResult check_utf16_to_utf8(std::span<const std::uint8_t> data) {
  Checker check;
  const std::u16string input = units_from_bytes(data);
  const Utf8Output out = convert_utf16_to_utf8_with_replacement(input);
  const std::string expected = encode_utf8_with_replacement(input);
  check.expect(out.text == expected, "UTF-16 to UTF-8 matches the reference",
               "input " + dump(input) + ": expected " + dump_bytes(expected) + ", got " +
                   dump_bytes(out.text));
  check.expect(!first_invalid_utf8(out.text), "UTF-16 to UTF-8 output is well-formed",
               dump_bytes(out.text));
  check.expect(out.replacements == count_lone_surrogates(input), "every lone surrogate is counted",
               "input " + dump(input) + ": expected " +
                   std::to_string(count_lone_surrogates(input)) + ", got " +
                   std::to_string(out.replacements));

  // Three bytes per unit are always enough. A BMP unit or a lone surrogate (as U+FFFD) gives at
  // most three, and a surrogate pair gives four bytes for two units, under the six allowed.
  std::vector<char> buffer(input.size() * 3);
  std::size_t replacements = 0;
  const std::size_t written =
      convert_utf16_to_utf8_with_replacement_into(input, buffer, replacements);
  check.expect(
      std::string_view(buffer.data(), written) == out.text && replacements == out.replacements,
      "the buffer form agrees", "input " + dump(input));

  // Replacements make the input unrecoverable, so the comparison is against the reference decoding
  // of the expected UTF-8, not against the input.
  const std::u16string back = convert_utf8_to_utf16_with_replacement(out.text);
  check.expect(back == decode_utf8_with_replacement(expected), "the UTF-8 goes back to UTF-16",
               "input " + dump(input) + ", got " + dump(back));

  // As with the narrow UTF-8 form, a missing U+0000 gives npos and the whole input is used.
  const std::u16string_view before_zero = std::u16string_view(input).substr(0, input.find(u'\0'));
  const std::string narrow = convert_utf16_to_utf8_up_to_zero_with_replacement(input);
  check.expect(narrow == encode_utf8_with_replacement(before_zero),
               "narrow text ends before U+0000",
               "input " + dump(input) + ", got " + dump_bytes(narrow));
  return std::move(check).result();
}

// What a run may have written before failing at `limit`: the result of the
// longest leading part of `units` up to `limit` that converts.
std::string written_before(const ConversionScript& procedure, std::u16string_view units,
                           std::size_t limit) {
  // Tries prefixes from min(limit, size) down to zero, running the procedure on each, so its cost
  // is quadratic in the worst case. The UTF-8 of the first prefix that converts is returned; the
  // loop returns at end == 0 before the unsigned end could wrap.
  for (std::size_t end = std::min(limit, units.size());; --end) {
    const ConvertResult result = procedure.run(units.substr(0, end));
    if (result.ok()) return encode_utf8_with_replacement(result.text);
    if (end == 0) return {};
  }
}

// morvane-convert's path from input bytes to output bytes, in pieces: the
// first byte picks the procedure, the second a piece size; the rest is the
// input.
CheckResult check_cli_input(std::span<const std::uint8_t> data) {
  Checker check;
  const ConversionScriptTable procedures = conversion_scripts();
  // Inputs shorter than two bytes have no procedure or piece size to pick and pass trivially.
  if (data.size() < 2) return std::move(check).result();
  const ConversionScript& procedure = procedures[data[0] % procedures.size()];
  // The piece size ranges from 1 to 31 bytes. Piece boundaries then fall inside escapes, UTF-8
  // sequences and surrogate pairs.
  const std::size_t piece_bytes = 1 + data[1] % 31;
  const std::string input(as_chars(data.subspan(2)));
  const std::string context = std::string(procedure.name) + " on " + dump_bytes(input);

  struct Run {
    ConvertedInput outcome;
    std::string written;
  };
  // Each run gathers everything its sink receives; this sink always accepts.
  const auto run = [&](std::size_t piece) {
    Run result;
    result.outcome = convert_utf8_input(
        procedure, input,
        [&](std::string_view bytes) {
          result.written += bytes;
          return true;
        },
        piece);
    return result;
  };
  // The whole run uses the default kPieceBytes, against which the small fuzz-chosen piece size is
  // compared.
  const Run whole = run(kPieceBytes);
  const Run pieces = run(piece_bytes);
  const auto label = [&](const Run* r) {
    return r == &whole ? std::string(" (whole)")
                       : " (pieces of " + std::to_string(piece_bytes) + " bytes)";
  };

  // A record with a byte path must agree exactly with its UTF-16 path over
  // the same pieces: status, reason, position and every byte written.
  if (procedure.make_byte_converter != nullptr) {
    // For each run, the UTF-16 path is rebuilt over the same input and piece size. Its reader
    // copies at most one buffer's worth from `rest` per call, returning 0 once `rest` is empty.
    for (const Run* r : {&whole, &pieces}) {
      Run utf16;
      std::string_view rest = input;
      utf16.outcome = convert_utf8_stream(
          *procedure.make_piece_converter(),
          [&rest](std::span<char> buffer) -> std::optional<std::size_t> {
            const std::size_t n = std::min(buffer.size(), rest.size());
            std::memcpy(buffer.data(), rest.data(), n);
            rest.remove_prefix(n);
            return n;
          },
          [&](std::string_view bytes) {
            utf16.written += bytes;
            return true;
          },
          r == &whole ? kPieceBytes : piece_bytes);
      check.expect(r->outcome.status == utf16.outcome.status &&
                       r->outcome.error == utf16.outcome.error &&
                       r->outcome.position == utf16.outcome.position && r->written == utf16.written,
                   "the byte path and the UTF-16 path agree", context + label(r));
    }
  }

  // The invalid-input branch: the first bad byte's offset bounds what may be reported and written.
  if (const auto bad = first_invalid_utf8(input)) {
    // SIZE_MAX as the limit means the whole text before the bad byte is tried first, then shorter
    // prefixes if it fails.
    const std::string allowed =
        written_before(procedure, decode_utf8_with_replacement(input.substr(0, *bad)), SIZE_MAX);
    // Read in pieces, the input may show a failure of the procedure before
    // its first bad byte comes in: then it is the failure the procedure has
    // on the text before that byte.
    const ConvertResult before_bad =
        procedure.run(decode_utf8_with_replacement(input.substr(0, *bad)));
    for (const Run* r : {&whole, &pieces}) {
      // Invalid UTF-8 must be reported at exactly the offset of its first bad byte.
      const bool refused =
          r->outcome.status == InputStatus::kInvalidUtf8 && r->outcome.position == *bad;
      const bool failed_before = r->outcome.status == InputStatus::kProcedureFailed &&
                                 !before_bad.ok() && r->outcome.error == before_bad.error &&
                                 r->outcome.position == before_bad.position;
      check.expect(
          refused || failed_before,
          "invalid UTF-8 is refused at its first bad byte, unless the procedure fails before it",
          context + label(r) + ", bad byte at " + std::to_string(*bad));
      // Output may be held back but never differ: what was written must be a prefix of the result
      // allowed for the text before the bad byte.
      check.expect(allowed.starts_with(r->written),
                   "what was written before bad UTF-8 is the result of the text before it",
                   context + label(r) + ": wrote " + dump_bytes(r->written));
    }
    return std::move(check).result();
  }

  // The input is valid here, so this decoding makes no replacements and gives the same units the
  // input path sees.
  const std::u16string units = decode_utf8_with_replacement(input);
  const ConvertResult direct = procedure.run(units);
  for (const Run* r : {&whole, &pieces}) {
    if (!direct.ok()) {
      check.expect(r->outcome.status == InputStatus::kProcedureFailed &&
                       r->outcome.error == direct.error && r->outcome.position == direct.position,
                   "a failed procedure is reported with its reason and unit", context + label(r));
      // What was written must be a prefix of the result of the longest prefix that converts, up to
      // the reported failure unit.
      check.expect(written_before(procedure, units, direct.position).starts_with(r->written),
                   "what was written before a failure is the result of the text before it",
                   context + label(r) + ": wrote " + dump_bytes(r->written));
      continue;
    }
    const std::string expected = encode_utf8_with_replacement(direct.text);
    check.expect(r->outcome.status == InputStatus::kOk, "a good run succeeds", context + label(r));
    check.expect(r->written == expected, "the whole result is written, losing nothing",
                 context + label(r) + ": expected " + dump_bytes(expected) + ", got " +
                     dump_bytes(r->written));
    // The UTF-8 output replaces each lone surrogate of the result with U+FFFD, and each one must
    // be counted.
    check.expect(r->outcome.replacements == count_lone_surrogates(direct.text),
                 "every lone surrogate of the result is counted", context + label(r));
  }

  // A sink that refuses everything is noticed whenever there is output.
  if (direct.ok() && !direct.text.empty()) {
    // Uses the default piece size. Only a non-empty result is checked, since an empty one may
    // never reach the sink.
    const ConvertedInput refused =
        convert_utf8_input(procedure, input, [](std::string_view) { return false; });
    check.expect(refused.status == InputStatus::kWriteFailed, "a failed write is reported",
                 context);
  }
  return std::move(check).result();
}

// The targets here are the names find_fuzz_check matches against.
constexpr std::array kChecks{
    FuzzCheck{"reconvert", check_reconvert},
    FuzzCheck{"encodeURL", check_encode_url},
    FuzzCheck{"decodeURL", check_decode_url},
    FuzzCheck{"utf8_to_utf16", check_utf8_to_utf16},
    FuzzCheck{"utf16_to_utf8", check_utf16_to_utf8},
    FuzzCheck{"cli_input", check_cli_input},
};

}  // namespace

std::span<const FuzzCheck> fuzz_checks() {
  return kChecks;
}

const FuzzCheck* find_fuzz_check(std::string_view target) {
  // Searches by the target field through a projection; an unknown target gives nullptr.
  const auto it = std::ranges::find(kChecks, target, &FuzzCheck::target);
  return it == kChecks.end() ? nullptr : &*it;
}

}  // namespace morvane::fuzz
