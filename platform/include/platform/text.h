// Conversions between the device's UTF-16 text and the host's UTF-8, used at the host boundary
// (file names, logs, the terminal). Unpaired surrogates and invalid UTF-8 become U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "../ce_types.h"

namespace platform {

CE_EXPORT std::string toUtf8(std::u16string_view text);
CE_EXPORT std::u16string toUtf16(std::string_view text);

}  // namespace platform
