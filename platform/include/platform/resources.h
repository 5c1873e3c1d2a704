// The resources of the running program, as its build registers them: what a resource compiler
// would place in the executable. FindResourceW, LoadResource, LockResource and SizeofResource
// serve them for the program's module. The bytes are not copied: they stay where the program's
// build keeps them (static storage) and must outlive their registration.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "../ce_types.h"

namespace platform {

// A resource type or name: a 16-bit number (MAKEINTRESOURCE, RT_DIALOG ...) or a string (u"FILE").
// Strings compare without regard to case, as the device's resource lookup does.
class CE_EXPORT ResourceId {
  public:
    ResourceId(WORD number) : value_(number) {}
    ResourceId(std::u16string_view name) : value_(std::u16string(name)) {}
    ResourceId(const char16_t* name) : ResourceId(std::u16string_view(name)) {}
    // Reads the pointer form that the Windows-style API passes (MAKEINTRESOURCE or a string).
    static ResourceId fromPointer(LPCWSTR nameOrNumber);

    bool operator<(const ResourceId& other) const;
    bool operator==(const ResourceId& other) const;

  private:
    std::variant<WORD, std::u16string> value_;
};

// Registers (or replaces) resource `name` of type `type`.
CE_EXPORT void registerResource(const ResourceId& type, const ResourceId& name, const void* data,
                                std::size_t size);

// Registers one resource while the program's image is loaded: a build defines one of these per
// resource at namespace scope.
class ResourceEntry {
  public:
    ResourceEntry(const ResourceId& type, const ResourceId& name, const void* data,
                  std::size_t size) {
        registerResource(type, name, data, size);
    }
};

}  // namespace platform
