// Resolution of device paths inside the device folder. A path is split at '\' (or '/'), each
// name is looked up in the host directory reached so far (exact spelling first, then the first
// entry whose name folds equal), and every symbolic link met on the way must lead to a place
// inside the folder. Where the path finally lands decides the mount rule: a path that reaches a
// dismounted partition's folder through a link is refused like one that names it. Names that
// do not exist are appended as given, so that files and folders can be created under them.
// Host names are bytes and device names UTF-16: a host name is spelled on the device by its
// UTF-8 characters, with "<XX>" (two hexadecimal digits) for each byte that is not part of
// valid UTF-8 and each byte of a character the device forbids in names. The device forbids
// '<' and '>', so no other name reads like that. Typed back, an escape stands only for what a
// UTF-8 name cannot hold: a byte from 0x80 up that is not part of a valid UTF-8 character where
// it stands. So no spelling reaches ".", "..", a separator or any other ASCII byte, and every
// host name has one spelling (a host name with a character the device forbids, such as ':', is
// listed with its escape but cannot be opened).
// Links are followed as the host would follow them, to the end of a chain and also when the
// last one dangles (where a create through it would put the file): every link met and the place
// the whole path lands on must lie inside the folder.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device_folder.h"
#include "platform/text.h"
#include "windows.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct Root {
    std::mutex mutex;
    fs::path folder;  // canonical, or empty
    std::vector<std::u16string> dismounted;
};

Root& rootState() {
    static Root instance;
    return instance;
}

bool forbiddenCharacter(char32_t c) {
    return c < 0x20 || (c < 0x80 && std::string_view("<>:\"|?*\\/").find(static_cast<char>(c)) !=
                                        std::string_view::npos);
}

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// The byte of the escape "<XX>" at `at`, or -1 when there is none. ASCII bytes have no escape.
int escapedByte(std::u16string_view name, std::size_t at) {
    if (at + 4 > name.size() || name[at] != u'<' || name[at + 3] != u'>') return -1;
    const int high = hexDigit(name[at + 1]);
    const int low = hexDigit(name[at + 2]);
    return high < 8 || low < 0 ? -1 : high * 16 + low;
}

// The code point of the well-formed UTF-8 sequence at `at` and its length, or length 0.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xE0) == 0xC0 ? 2
                               : (lead & 0xF0) == 0xE0 ? 3
                               : (lead & 0xF8) == 0xF0 ? 4
                                                       : 0;
    if (length == 0 || at + length > text.size()) return {0, 0};
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, length};
}

void appendEscape(std::u16string& out, unsigned char byte) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    out += u'<';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
    out += u'>';
}

// The host bytes of a device name: escapes become their bytes, everything else UTF-8.
std::string hostName(std::u16string_view name) {
    std::string out;
    std::u16string plain;
    for (std::size_t i = 0; i < name.size();) {
        if (const int byte = escapedByte(name, i); byte >= 0) {
            out += toUtf8(plain);
            plain.clear();
            out += static_cast<char>(byte);
            i += 4;
        } else {
            plain += name[i++];
        }
    }
    return out + toUtf8(plain);
}

// Whether the escapes of `name` stand only for bytes that the device spells as escapes there:
// "caf<C3><A9>" is refused, since those bytes are the UTF-8 of "é".
bool escapesNeeded(const std::u16string& name) {
    if (name.find(u'<') == std::u16string::npos) return true;
    return _wcsicmp(DeviceFolder::deviceName(hostName(name)).c_str(), name.c_str()) == 0;
}

// The names of a device path; false (with the error) for a name the device refuses.
bool splitNames(std::u16string_view path, std::vector<std::u16string>& names, DWORD& error) {
    std::u16string current;
    auto finish = [&]() {
        if (current.empty() || current == u".") {
            current.clear();
            return true;
        }
        if (current == u"..") {
            error = ERROR_ACCESS_DENIED;
            return false;
        }
        if (!escapesNeeded(current)) {
            error = ERROR_INVALID_NAME;
            return false;
        }
        names.push_back(std::move(current));
        current.clear();
        return true;
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c == u'\\' || c == u'/') {
            if (!finish()) return false;
        } else if (escapedByte(path, i) >= 0) {
            current += path.substr(i, 4);
            i += 3;
        } else if (forbiddenCharacter(c)) {
            error = ERROR_INVALID_NAME;
            return false;
        } else {
            current += c;
        }
    }
    return finish();
}

// Where the absolute `path` leads with every link in it followed, also through a last link that
// dangles (the place a create through it would make); empty for a loop of links.
fs::path followLinks(const fs::path& path) {
    const fs::path names = path.relative_path();
    std::vector<fs::path> pending(names.begin(), names.end());
    std::reverse(pending.begin(), pending.end());
    fs::path reached = path.root_path();
    int links = 0;
    while (!pending.empty()) {
        const fs::path name = pending.back();
        pending.pop_back();
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            reached = reached.parent_path();
            continue;
        }
        std::error_code failed;
        const fs::path next = reached / name;
        if (!fs::is_symlink(next, failed)) {
            reached = next;
            continue;
        }
        if (++links > 40) return {};
        const fs::path target = fs::read_symlink(next, failed);
        if (failed) return {};
        if (target.is_absolute()) reached = target.root_path();
        const fs::path steps = target.relative_path();
        for (auto step = steps.end(); step != steps.begin();) pending.push_back(*--step);
    }
    return reached;
}

bool insideFolder(const fs::path& candidate, const fs::path& folder) {
    const fs::path real = followLinks(candidate);
    if (real.empty()) return false;
    const auto [rootEnd, ignored] = std::mismatch(folder.begin(), folder.end(), real.begin());
    return rootEnd == folder.end();
}

// The entry of `directory` named `name` as the device would match it, or an empty path.
fs::path findEntry(const fs::path& directory, const std::u16string& name) {
    std::error_code failed;
    const fs::path exact = directory / hostName(name);
    if (fs::symlink_status(exact, failed).type() != fs::file_type::not_found && !failed)
        return exact;
    fs::directory_iterator entries(directory, failed);
    if (failed) return {};
    for (const auto& entry : entries) {
        const std::u16string entryName = DeviceFolder::deviceName(entry.path().filename().string());
        if (_wcsicmp(entryName.c_str(), name.c_str()) == 0) return entry.path();
    }
    return {};
}

bool dismounted(std::u16string_view folderName);

// Whether `reached`, with every link in it followed, lies in a dismounted partition's folder.
bool landsInDismountedFolder(const fs::path& reached, const fs::path& folder) {
    const fs::path real = followLinks(reached);
    const fs::path below = real.lexically_relative(folder);
    if (below.empty() || *below.begin() == "." || *below.begin() == "..") return false;
    return dismounted(DeviceFolder::deviceName(below.begin()->string()));
}

bool dismounted(std::u16string_view folderName) {
    std::lock_guard lock(rootState().mutex);
    const std::u16string name(folderName);
    return std::any_of(
        rootState().dismounted.begin(), rootState().dismounted.end(),
        [&](const std::u16string& folder) { return _wcsicmp(folder.c_str(), name.c_str()) == 0; });
}

}  // namespace

void DeviceFolder::setRoot(const fs::path& root) {
    std::lock_guard lock(rootState().mutex);
    rootState().folder = root.empty() ? fs::path() : fs::canonical(root);
}

fs::path DeviceFolder::root() {
    std::lock_guard lock(rootState().mutex);
    return rootState().folder;
}

HostPath DeviceFolder::resolve(std::u16string_view devicePath) {
    const fs::path folder = root();
    if (folder.empty()) return {{}, ERROR_PATH_NOT_FOUND};
    std::vector<std::u16string> names;
    DWORD error = ERROR_SUCCESS;
    if (!splitNames(devicePath, names, error)) return {{}, error};
    if (!names.empty() && dismounted(names.front())) return {{}, ERROR_PATH_NOT_FOUND};

    fs::path reached = folder;
    bool existing = true;
    for (const auto& name : names) {
        const fs::path entry = existing ? findEntry(reached, name) : fs::path();
        if (entry.empty()) {
            existing = false;
            reached /= hostName(name);
            continue;
        }
        std::error_code failed;
        if (fs::is_symlink(entry, failed) && !insideFolder(entry, folder))
            return {{}, ERROR_ACCESS_DENIED};
        reached = entry;
    }
    if (!insideFolder(reached, folder)) return {{}, ERROR_ACCESS_DENIED};
    if (landsInDismountedFolder(reached, folder)) return {{}, ERROR_PATH_NOT_FOUND};
    return {reached, ERROR_SUCCESS};
}

std::u16string DeviceFolder::deviceName(std::string_view host) {
    std::u16string out;
    for (std::size_t i = 0; i < host.size();) {
        const auto [c, length] = decodeUtf8(host, i);
        if (length == 0 || forbiddenCharacter(c)) {
            const std::size_t bytes = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < bytes; ++k)
                appendEscape(out, static_cast<unsigned char>(host[i + k]));
            i += bytes;
            continue;
        }
        out += toUtf16(host.substr(i, length));
        i += length;
    }
    return out;
}

void DeviceFolder::setDismountedFolders(std::vector<std::u16string> folderNames) {
    std::lock_guard lock(rootState().mutex);
    rootState().dismounted = std::move(folderNames);
}

}  // namespace platform
