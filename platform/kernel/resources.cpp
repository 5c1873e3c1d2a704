// The program's resources: a table filled by the program's build (platform/resources.h) and
// served through FindResourceW, LoadResource, LockResource and SizeofResource. An HRSRC is the
// address of a table entry; entries are never removed, so it stays valid, and a value that is
// not one of them is refused.
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/resources.h"
#include "program_module.h"
#include "windows.h"

struct HRSRC__ {
    const void* data;
    std::size_t size;
};

namespace platform {
namespace {

std::u16string folded(std::u16string_view name) {
    std::u16string result(name);
    for (auto& c : result)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    return result;
}

struct ResourceTable {
    std::mutex mutex;
    std::map<std::pair<ResourceId, ResourceId>, HRSRC__> entries;
    std::set<const HRSRC__*> known;
};

ResourceTable& resourceTable() {
    static ResourceTable instance;
    return instance;
}

// A copy of the entry behind `resource`, taken under the lock; nothing for an unknown value.
std::optional<HRSRC__> entryOf(HMODULE module, HRSRC resource) {
    auto& table = resourceTable();
    std::lock_guard lock(table.mutex);
    if (!isProgramModule(module) || table.known.count(resource) == 0) return std::nullopt;
    return *resource;
}

}  // namespace

ResourceId ResourceId::fromPointer(LPCWSTR nameOrNumber) {
    if (IS_INTRESOURCE(nameOrNumber))
        return ResourceId(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(nameOrNumber)));
    return ResourceId(std::u16string_view(nameOrNumber));
}

bool ResourceId::operator<(const ResourceId& other) const {
    if (value_.index() != other.value_.index()) return value_.index() < other.value_.index();
    if (value_.index() == 0) return std::get<0>(value_) < std::get<0>(other.value_);
    return folded(std::get<1>(value_)) < folded(std::get<1>(other.value_));
}

bool ResourceId::operator==(const ResourceId& other) const {
    return !(*this < other) && !(other < *this);
}

void registerResource(const ResourceId& type, const ResourceId& name, const void* data,
                      std::size_t size) {
    auto& table = resourceTable();
    std::lock_guard lock(table.mutex);
    auto& entry = table.entries[{type, name}];
    entry = HRSRC__{data, size};
    table.known.insert(&entry);
}

}  // namespace platform

extern "C" HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (!platform::isProgramModule(module)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (name == nullptr || type == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto& table = platform::resourceTable();
    std::lock_guard lock(table.mutex);
    const auto found = table.entries.find(
        {platform::ResourceId::fromPointer(type), platform::ResourceId::fromPointer(name)});
    if (found == table.entries.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return &found->second;
}

extern "C" HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    const auto entry = platform::entryOf(module, resource);
    if (!entry) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return const_cast<void*>(entry->data);
}

extern "C" LPVOID LockResource(HGLOBAL data) { return data; }

extern "C" DWORD SizeofResource(HMODULE module, HRSRC resource) {
    const auto entry = platform::entryOf(module, resource);
    if (!entry) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return 0;
    }
    return static_cast<DWORD>(entry->size);
}
