// Legacy input on Windows: the system's code pages through
// MultiByteToWideChar with MB_ERR_INVALID_CHARS, and UTF-16 checked by
// WideCharToMultiByte with WC_ERR_INVALID_CHARS. The system cannot say where
// a piece went wrong, nor keep an unfinished character for the next piece:
// both are found by trying shorter prefixes of the piece.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "input_encoding.h"
#include "text_codec.h"

namespace morvane {
namespace {

// No character of these encodings is longer (GB18030, UTF-8, a UTF-16 pair).
constexpr std::size_t kLongest = 4;

enum class Form { kCodePage, kUtf16Le, kUtf16Be };

struct Known {
  const char* name;  // as ICU lists it on Linux
  Form form;
  UINT code_page;
};

constexpr Known kKnown[] = {
    {"Big5", Form::kCodePage, 950},          {"EUC-KR", Form::kCodePage, 51949},
    {"GBK", Form::kCodePage, 936},           {"IBM437", Form::kCodePage, 437},
    {"IBM850", Form::kCodePage, 850},        {"ISO-8859-13", Form::kCodePage, 28603},
    {"ISO-8859-15", Form::kCodePage, 28605}, {"KOI8-R", Form::kCodePage, 20866},
    {"KOI8-U", Form::kCodePage, 21866},      {"Shift_JIS", Form::kCodePage, 932},
    {"UTF-16BE", Form::kUtf16Be, 0},         {"UTF-16LE", Form::kUtf16Le, 0},
    {"UTF-8", Form::kCodePage, CP_UTF8},     {"gb18030", Form::kCodePage, 54936},
    {"macintosh", Form::kCodePage, 10000},   {"windows-1250", Form::kCodePage, 1250},
    {"windows-1251", Form::kCodePage, 1251}, {"windows-1252", Form::kCodePage, 1252},
    {"windows-1253", Form::kCodePage, 1253}, {"windows-1254", Form::kCodePage, 1254},
    {"windows-1255", Form::kCodePage, 1255}, {"windows-1256", Form::kCodePage, 1256},
    {"windows-1257", Form::kCodePage, 1257}, {"windows-1258", Form::kCodePage, 1258},
};

// Other names users give, each for one of the above.
constexpr std::pair<const char*, const char*> kAliases[] = {
    {"cp936", "GBK"},          {"windows-936", "GBK"},      {"SJIS", "Shift_JIS"},
    {"MS_Kanji", "Shift_JIS"}, {"csShiftJIS", "Shift_JIS"}, {"csBig5", "Big5"},
    {"csEUCKR", "EUC-KR"},     {"cp1252", "windows-1252"},  {"cp437", "IBM437"},
    {"cp850", "IBM850"},       {"cp1251", "windows-1251"},  {"cp1250", "windows-1250"},
};

// As ICU compares names: case and the characters between letters and digits
// ("-", "_", " ", ".") do not count.
std::string folded(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

const Known* find_known(std::string_view name) {
  std::string key = folded(name);
  for (const auto& [alias, target] : kAliases) {
    if (folded(alias) == key) key = folded(target);
  }
  for (const Known& known : kKnown) {
    if (folded(known.name) == key) return &known;
  }
  return nullptr;
}

bool available(const Known& known) {
  return known.form != Form::kCodePage || IsValidCodePage(known.code_page) != 0;
}

}  // namespace

struct LegacyInput::Converter {
  Form form = Form::kCodePage;
  UINT code_page = 0;
  std::string carry;  // the bytes not yet decoded: an unfinished character
  std::u16string units;
  std::string utf8;

  // `bytes` as UTF-8 in `utf8`, or false when they are not whole, valid
  // characters.
  bool to_utf8(std::string_view bytes) {
    utf8.clear();
    if (bytes.empty()) return true;
    if (form == Form::kCodePage) {
      units.resize(bytes.size());  // never more units than bytes
      const int n = MultiByteToWideChar(
          code_page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
          reinterpret_cast<wchar_t*>(units.data()), static_cast<int>(units.size()));
      if (n <= 0) return false;
      units.resize(static_cast<std::size_t>(n));
      utf8.resize(units.size() * 3);
      std::size_t replaced = 0;  // none: the system gave whole characters
      utf8.resize(convert_utf16_to_utf8_with_replacement_into(units, utf8, replaced));
      return true;
    }
    if (bytes.size() % 2 != 0) return false;
    units.resize(bytes.size() / 2);
    std::memcpy(units.data(), bytes.data(), bytes.size());
    if (form == Form::kUtf16Be) {
      for (char16_t& unit : units) unit = static_cast<char16_t>((unit >> 8) | (unit << 8));
    }
    utf8.resize(units.size() * 3);
    const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS,
                                      reinterpret_cast<const wchar_t*>(units.data()),
                                      static_cast<int>(units.size()), utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, nullptr);
    if (n <= 0) return false;
    utf8.resize(static_cast<std::size_t>(n));
    return true;
  }

  // The length of the longest prefix of `bytes` that is whole, valid
  // characters: where the first bad or unfinished one starts. Every prefix
  // up to that point plus at most kLongest - 1 bytes ends within kLongest - 1
  // bytes of a good one; every longer prefix holds the bad sequence.
  std::size_t good_prefix(std::string_view bytes) {
    const auto ends_near_good = [&](std::size_t length) {
      for (std::size_t back = 0; back < kLongest && back <= length; ++back) {
        if (to_utf8(bytes.substr(0, length - back))) return true;
      }
      return false;
    };
    std::size_t low = 0;                  // ends near a good prefix
    std::size_t high = bytes.size() + 1;  // does not, or past the end
    while (high - low > 1) {
      const std::size_t middle = low + (high - low) / 2;
      (ends_near_good(middle) ? low : high) = middle;
    }
    for (std::size_t back = 0; back < kLongest && back <= low; ++back) {
      if (to_utf8(bytes.substr(0, low - back))) return low - back;
    }
    return 0;
  }
};

LegacyInput::LegacyInput() = default;

LegacyInput::~LegacyInput() = default;

MaybeFailure LegacyInput::open(const std::string& name) {
  if (name.empty()) return failure("empty encoding name");
  name_ = name;
  const Known* known = find_known(name);
  if (known == nullptr || !available(*known)) return unknown_encoding(name);
  converter_ = std::make_unique<Converter>();
  converter_->form = known->form;
  converter_->code_page = known->code_page;
  return {};
}

bool LegacyInput::decode(const char* bytes, std::size_t size, bool flush) {
  Converter& converter = *converter_;
  converter.carry.append(bytes, size);
  const std::string_view data = converter.carry;
  // Up to kLongest - 1 bytes at the end may be a character that the next
  // piece completes; at the end of the input nothing is left over.
  const std::size_t tries = flush ? 1 : std::min(kLongest, data.size() + 1);
  for (std::size_t back = 0; back < tries; ++back) {
    if (!converter.to_utf8(data.substr(0, data.size() - back))) continue;
    pending_ += converter.utf8;
    consumed_ += data.size() - back;
    converter.carry.erase(0, data.size() - back);
    return true;
  }
  bad_offset_ = consumed_ + converter.good_prefix(data);
  return false;
}

std::vector<std::string> encoding_names() {
  std::vector<std::string> names;
  for (const Known& known : kKnown) {
    if (available(known)) names.emplace_back(known.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace morvane
