// Resolution of device paths inside the device folder. A path is split at '\' (or '/'), each
// name is looked up in the host directory reached so far (exact spelling first, then the first
// entry whose name folds equal), and every symbolic link met on the way must lead to a place
// inside the folder. Names that do not exist are appended as given, so that files and folders
// can be created under them.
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

bool forbiddenCharacter(char16_t c) {
    return c < 0x20 || std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos;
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
        names.push_back(std::move(current));
        current.clear();
        return true;
    };
    for (const char16_t c : path) {
        if (c == u'\\' || c == u'/') {
            if (!finish()) return false;
        } else if (forbiddenCharacter(c)) {
            error = ERROR_INVALID_NAME;
            return false;
        } else {
            current += c;
        }
    }
    return finish();
}

bool insideFolder(const fs::path& candidate, const fs::path& folder) {
    std::error_code failed;
    const fs::path real = fs::weakly_canonical(candidate, failed);
    if (failed) return false;
    const auto [rootEnd, ignored] = std::mismatch(folder.begin(), folder.end(), real.begin());
    return rootEnd == folder.end();
}

// The entry of `directory` named `name` as the device would match it, or an empty path.
fs::path findEntry(const fs::path& directory, const std::u16string& name) {
    std::error_code failed;
    const fs::path exact = directory / toUtf8(name);
    if (fs::symlink_status(exact, failed).type() != fs::file_type::not_found && !failed)
        return exact;
    fs::directory_iterator entries(directory, failed);
    if (failed) return {};
    for (const auto& entry : entries) {
        const std::u16string entryName = toUtf16(entry.path().filename().string());
        if (_wcsicmp(entryName.c_str(), name.c_str()) == 0) return entry.path();
    }
    return {};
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
            reached /= toUtf8(name);
            continue;
        }
        std::error_code failed;
        if (fs::is_symlink(entry, failed) && !insideFolder(entry, folder))
            return {{}, ERROR_ACCESS_DENIED};
        reached = entry;
    }
    return {reached, ERROR_SUCCESS};
}

void DeviceFolder::setDismountedFolders(std::vector<std::u16string> folderNames) {
    std::lock_guard lock(rootState().mutex);
    rootState().dismounted = std::move(folderNames);
}

}  // namespace platform
