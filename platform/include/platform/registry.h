// Host-side view of the registry stand-in: tests and the emulator inspect what the system wrote
// under HKEY_LOCAL_MACHINE and start from an empty registry. Key paths are given below
// HKEY_LOCAL_MACHINE with backslashes, e.g. u"Drivers\\BuiltIn\\QRV".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../ce_types.h"

namespace platform {

struct RegistryValue {
    DWORD type;
    std::vector<BYTE> data;
};

class CE_EXPORT Registry {
  public:
    // Deletes every key; keys still open report ERROR_KEY_DELETED from then on.
    static void reset();
    static bool keyExists(std::u16string_view keyPath);
    static std::optional<RegistryValue> value(std::u16string_view keyPath,
                                              std::u16string_view valueName);
    // The text of a REG_SZ value without its terminator; nullopt for another type.
    static std::optional<std::u16string> stringValue(std::u16string_view keyPath,
                                                     std::u16string_view valueName);
    // A REG_DWORD value; nullopt for another type.
    static std::optional<DWORD> dwordValue(std::u16string_view keyPath,
                                           std::u16string_view valueName);
};

}  // namespace platform
