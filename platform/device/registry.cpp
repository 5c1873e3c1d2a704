// The registry stand-in: one tree of keys under HKEY_LOCAL_MACHINE in memory, guarded by one
// lock. An open key is a kernel object holding its node, so a key deleted while open stays a
// valid handle whose operations report ERROR_KEY_DELETED. Only REG_SZ, REG_DWORD and
// REG_BINARY values are kept; there is no persistence, no security and no notification.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/handles.h"
#include "platform/registry.h"
#include "windows.h"

namespace platform {
namespace {

// Orders names by _wcsicmp, so names differing only in case are one map entry. An entry keeps the
// spelling it was first inserted with.
struct FoldedLess {
    bool operator()(const std::u16string& a, const std::u16string& b) const {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    }
};

struct Node {
    std::map<std::u16string, std::shared_ptr<Node>, FoldedLess> children;
    std::map<std::u16string, RegistryValue, FoldedLess> values;
    // Set once by killSubtree. The node itself can outlive its removal from the tree because an
    // OpenKey may still share ownership of it, and this flag is how nodeOf tells.
    bool deleted = false;
};

struct Tree {
    // Not recursive: a function that holds it must not call one that locks it again, such as
    // Registry::value.
    std::mutex mutex;
    std::shared_ptr<Node> machine = std::make_shared<Node>();
};

Tree& tree() {
    static Tree instance;
    return instance;
}

// Shares ownership of the node, so deleting the key cannot leave an open handle with a dangling
// pointer.
struct OpenKey : KernelObject {
    explicit OpenKey(std::shared_ptr<Node> n) : node(std::move(n)) {}
    std::shared_ptr<Node> node;
};

// Splits "A\B\C" into its names; false for an empty name between separators.
bool splitPath(std::u16string_view path, std::vector<std::u16string>& names) {
    names.clear();
    if (path.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find(u'\\', start);
        // For "A\B" the first pass takes 1 character from 0 and the second takes the rest from 2.
        // For "A\" the second start equals the length, which substr allows, and the empty name is
        // refused.
        const auto name = path.substr(start, end == std::u16string_view::npos ? end : end - start);
        if (name.empty()) return false;
        names.emplace_back(name);
        if (end == std::u16string_view::npos) return true;
        start = end + 1;
    }
}

std::u16string_view viewOf(LPCWSTR text) {
    return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

// Marks the whole subtree before dropping it, so handles open on any descendant also report
// deletion. It does not unlink the node from its parent; the caller does that or replaces the
// root. Call with the lock held.
void killSubtree(Node& node) {
    node.deleted = true;
    for (auto& [name, child] : node.children) killSubtree(*child);
    node.children.clear();
    node.values.clear();
}

// The node behind a key handle, or null with the error to report. Call with the lock held.
std::shared_ptr<Node> nodeOf(HKEY key, LONG& error) {
    // The predefined key is no handle table entry, so it is matched first. It gives the current
    // root, even after a reset.
    if (key == HKEY_LOCAL_MACHINE) return tree().machine;
    auto open = objectAs<OpenKey>(reinterpret_cast<HANDLE>(key));
    if (!open) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (open->node->deleted) {
        error = ERROR_KEY_DELETED;
        return nullptr;
    }
    return open->node;
}

// Walks down from the machine root with the lock held. A malformed path and a missing key both
// give null; an empty path gives the root.
std::shared_ptr<Node> findLocked(std::u16string_view path) {
    std::vector<std::u16string> names;
    if (!splitPath(path, names)) return nullptr;
    auto node = tree().machine;
    for (const auto& name : names) {
        auto found = node->children.find(name);
        if (found == node->children.end()) return nullptr;
        node = found->second;
    }
    return node;
}

LONG openResult(std::shared_ptr<Node> node, PHKEY result) {
    *result = reinterpret_cast<HKEY>(openHandle(std::make_shared<OpenKey>(std::move(node))));
    return ERROR_SUCCESS;
}

}  // namespace

void Registry::reset() {
    std::lock_guard lock(tree().mutex);
    killSubtree(*tree().machine);
    // A fresh root lets HKEY_LOCAL_MACHINE work at once, while handles opened before the reset
    // still hold nodes marked deleted.
    tree().machine = std::make_shared<Node>();
}

bool Registry::keyExists(std::u16string_view keyPath) {
    std::lock_guard lock(tree().mutex);
    return findLocked(keyPath) != nullptr;
}

std::optional<RegistryValue> Registry::value(std::u16string_view keyPath,
                                             std::u16string_view valueName) {
    std::lock_guard lock(tree().mutex);
    const auto node = findLocked(keyPath);
    if (!node) return std::nullopt;
    const auto found = node->values.find(std::u16string(valueName));
    if (found == node->values.end()) return std::nullopt;
    return found->second;
}

std::optional<std::u16string> Registry::stringValue(std::u16string_view keyPath,
                                                    std::u16string_view valueName) {
    // No lock is taken here, since value() takes it and returns a copy that can be read after it
    // is released.
    const auto stored = value(keyPath, valueName);
    if (!stored || stored->type != REG_SZ) return std::nullopt;
    // Data is stored as little-endian byte pairs, so 41 00 becomes u'A'. An odd last byte is
    // dropped by the division.
    std::u16string text(stored->data.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(stored->data[2 * i] | (stored->data[2 * i + 1] << 8));
    // Cuts at the first terminator; without one, find gives npos and the whole text is returned.
    return text.substr(0, text.find(u'\0'));
}

std::optional<DWORD> Registry::dwordValue(std::u16string_view keyPath,
                                          std::u16string_view valueName) {
    const auto stored = value(keyPath, valueName);
    if (!stored || stored->type != REG_DWORD || stored->data.size() != 4) return std::nullopt;
    // Little-endian: 78 56 34 12 gives 0x12345678. The top byte is widened to DWORD before
    // shifting because 0x80 or more would not fit a signed int.
    return static_cast<DWORD>(stored->data[0] | stored->data[1] << 8 | stored->data[2] << 16 |
                              static_cast<DWORD>(stored->data[3]) << 24);
}

}  // namespace platform

using platform::Node;

extern "C" LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPCWSTR, DWORD, REGSAM,
                                LPSECURITY_ATTRIBUTES, PHKEY result, LPDWORD disposition) {
    std::vector<std::u16string> names;
    if (result == nullptr || subKey == nullptr || !platform::splitPath(subKey, names))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(platform::tree().mutex);
    LONG error = ERROR_SUCCESS;
    auto node = platform::nodeOf(key, error);
    if (!node) return error;
    bool created = false;
    for (const auto& name : names) {
        // Indexing inserts a null pointer for a missing name, which is how a new key is
        // recognised; it must be filled before anything else walks the map.
        auto& child = node->children[name];
        if (!child) {
            child = std::make_shared<Node>();
            created = true;
        }
        node = child;
    }
    // One new level is enough: creating "A\B" when only A exists reports REG_CREATED_NEW_KEY. An
    // empty path creates nothing and reports an existing key.
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return platform::openResult(std::move(node), result);
}

extern "C" LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
    std::vector<std::u16string> names;
    // Unlike creation, a null subKey is accepted here: it reads as an empty path and yields
    // another handle to the same key.
    if (result == nullptr || !platform::splitPath(platform::viewOf(subKey), names))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(platform::tree().mutex);
    LONG error = ERROR_SUCCESS;
    auto node = platform::nodeOf(key, error);
    if (!node) return error;
    for (const auto& name : names) {
        auto found = node->children.find(name);
        if (found == node->children.end()) return ERROR_FILE_NOT_FOUND;
        node = found->second;
    }
    return platform::openResult(std::move(node), result);
}

extern "C" LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                               DWORD size) {
    const bool knownType = type == REG_SZ || type == REG_DWORD || type == REG_BINARY;
    if (!knownType || (type == REG_DWORD && size != 4) || (data == nullptr && size != 0))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(platform::tree().mutex);
    LONG error = ERROR_SUCCESS;
    auto node = platform::nodeOf(key, error);
    if (!node) return error;
    // Replaces type and data together if the name exists. A null valueName is stored under the
    // empty name, and null data with size 0 gives an empty value.
    node->values[std::u16string(platform::viewOf(valueName))] =
        platform::RegistryValue{type, std::vector<BYTE>(data, data + size)};
    return ERROR_SUCCESS;
}

extern "C" LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data,
                                 LPDWORD size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(platform::tree().mutex);
    LONG error = ERROR_SUCCESS;
    auto node = platform::nodeOf(key, error);
    if (!node) return error;
    const auto found = node->values.find(std::u16string(platform::viewOf(valueName)));
    if (found == node->values.end()) return ERROR_FILE_NOT_FOUND;
    const auto& stored = found->second;
    const auto needed = static_cast<DWORD>(stored.data.size());
    if (type != nullptr) *type = stored.type;
    // With 6 bytes stored and room for 4, nothing is copied and *size becomes 6, so the caller can
    // retry; the type has already been written. With null data the call succeeds and just reports
    // type and size.
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr) std::copy(stored.data.begin(), stored.data.end(), data);
    if (size != nullptr) *size = needed;
    return ERROR_SUCCESS;
}

extern "C" LONG RegCloseKey(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    const auto handle = reinterpret_cast<HANDLE>(key);
    // Checks the kind of object first, so a handle to something else is not closed here. The
    // deleted flag is not consulted, so a deleted key can still be closed.
    if (!platform::objectAs<platform::OpenKey>(handle)) return ERROR_INVALID_HANDLE;
    platform::closeHandle(handle);
    return ERROR_SUCCESS;
}

extern "C" LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    std::vector<std::u16string> names;
    // An empty path is refused, so a key cannot be deleted through its own handle, nor the root
    // through HKEY_LOCAL_MACHINE.
    if (!platform::splitPath(platform::viewOf(subKey), names) || names.empty())
        return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(platform::tree().mutex);
    LONG error = ERROR_SUCCESS;
    auto parent = platform::nodeOf(key, error);
    if (!parent) return error;
    // Stops one name short to reach the parent: for "A\B\C" it walks A and B, leaving C to be
    // looked up and erased.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        auto found = parent->children.find(names[i]);
        if (found == parent->children.end()) return ERROR_FILE_NOT_FOUND;
        parent = found->second;
    }
    auto victim = parent->children.find(names.back());
    if (victim == parent->children.end()) return ERROR_FILE_NOT_FOUND;
    // Subkeys go with the key. Marking comes before the erase, which may release the last
    // reference to the node and invalidates the iterator.
    platform::killSubtree(*victim->second);
    parent->children.erase(victim);
    return ERROR_SUCCESS;
}
