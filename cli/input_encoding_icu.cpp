// Legacy input on Linux: ICU's converters, stopped at the first bad
// sequence.
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstring>

#include "input_encoding.h"

namespace morvane {

struct LegacyInput::Converter {
  UConverter* handle = nullptr;
  ~Converter() {
    if (handle != nullptr) ucnv_close(handle);
  }
};

LegacyInput::LegacyInput() = default;

LegacyInput::~LegacyInput() = default;

MaybeFailure LegacyInput::open(const std::string& name) {
  // ICU takes an empty name as the platform default: never meant here.
  if (name.empty()) return failure("empty encoding name");
  UErrorCode status = U_ZERO_ERROR;
  name_ = name;
  converter_ = std::make_unique<Converter>();
  converter_->handle = ucnv_open(name.c_str(), &status);
  if (U_FAILURE(status) || converter_->handle == nullptr) {
    converter_.reset();
    return unknown_encoding(name);
  }
  // Stop at the first bad sequence rather than substituting.
  ucnv_setToUCallBack(converter_->handle, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                      &status);
  if (U_FAILURE(status))
    return failure(std::string("cannot set up the converter: ") + u_errorName(status));
  return {};
}

bool LegacyInput::decode(const char* bytes, std::size_t size, bool flush) {
  const char* source = bytes;
  const char* const limit = bytes + size;
  units_.resize(std::max<std::size_t>(size * 2, 64));
  while (true) {
    UChar* target = units_.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter_->handle, &target, units_.data() + units_.size(), &source, limit,
                   nullptr, flush, &status);
    append_utf8({units_.data(), static_cast<std::size_t>(target - units_.data())});
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) {
      // The bad bytes lie just before `source`; some may have come with an
      // earlier read, and the converter still holds them.
      char invalid[32];
      int8_t length = sizeof invalid;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidChars(converter_->handle, invalid, &length, &ignored);
      const std::size_t end = consumed_ + static_cast<std::size_t>(source - bytes);
      bad_offset_ = end - std::min<std::size_t>(end, U_SUCCESS(ignored) ? length : 0);
      return false;
    }
    consumed_ += size;
    return true;
  }
}

std::vector<std::string> encoding_names() {
  // The IANA name where there is one ("windows-1252" rather than ICU's
  // "ibm-5348_P100-1997"); every name listed opens its converter.
  std::vector<std::string> names;
  const int32_t count = ucnv_countAvailable();
  for (int32_t i = 0; i < count; ++i) {
    const char* canonical = ucnv_getAvailableName(i);
    UErrorCode status = U_ZERO_ERROR;
    const char* iana = ucnv_getStandardName(canonical, "IANA", &status);
    names.emplace_back(U_SUCCESS(status) && iana != nullptr ? iana : canonical);
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace morvane
