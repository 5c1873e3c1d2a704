// Folder listings and device path arithmetic of the file-open dialog. Listings go through the
// device's own path resolution, so a folder outside the device's root or below a dismounted
// partition is never listed or entered.
#include "file_dialog_folder.h"

#include <algorithm>
#include <filesystem>

#include "platform/device_folder.h"
#include "platform/text.h"
#include "window_manager.h"

namespace platform::gui::file_dialog {
namespace {

// Folds ASCII letters only; any other unit has to match exactly.
char16_t lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

void sortWithoutCase(std::vector<std::u16string>& names) {
    // Directory iteration has no defined order, so the list gets its order here. Names that differ
    // only in case may come out either way round.
    std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return lowerCase(a) < lowerCase(b);
    });
}

}  // namespace

// Matches greedily, remembering only the latest star. On a mismatch that star swallows one more
// unit and matching resumes behind it: "*ab" against "aab" fails at the second "a", lets the star
// take the first one and then succeeds. A "?" needs exactly one unit, so "a?" does not match "a".
bool matches(std::u16string_view pattern, std::u16string_view name) {
    // Taken literally the pattern would demand a dot; this lets it accept names without an
    // extension too.
    if (pattern == u"*.*") return true;
    std::size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

// The filter is a run of zero-terminated pairs, description then patterns, closed by an empty
// string. The index counts from 1; 0 or one past the last pair selects the first. "*.bmp; *.jpg"
// yields two patterns, and a missing or empty filter yields "*.*".
std::vector<std::u16string> patternsOf(LPCWSTR filter, DWORD index) {
    std::vector<std::u16string> entries;
    for (const char16_t* at = filter; at && *at;) {
        const std::u16string_view description(at);
        at += description.size() + 1;
        const std::u16string_view patterns(at);
        entries.emplace_back(patterns);
        at += patterns.size() + 1;
        // An empty string ends the list, so reading on would run beyond it.
        if (patterns.empty()) break;
    }
    if (entries.empty()) return {u"*.*"};
    const std::u16string& chosen =
        (index >= 1 && index <= entries.size()) ? entries[index - 1] : entries.front();
    std::vector<std::u16string> out;
    std::size_t start = 0;
    while (start <= chosen.size()) {
        std::size_t end = chosen.find(u';', start);
        if (end == std::u16string::npos) end = chosen.size();
        std::u16string part = chosen.substr(start, end - start);
        // For a part made only of spaces the search gives npos, which erases it whole, and it is
        // then skipped.
        part.erase(0, part.find_first_not_of(u' '));
        part.erase(part.find_last_not_of(u' ') + 1);
        if (!part.empty()) out.push_back(part);
        start = end + 1;
    }
    return out;
}

FolderListing listFolder(std::u16string_view folder, const std::vector<std::u16string>& patterns) {
    FolderListing listing;
    const HostPath host = DeviceFolder::resolve(folder);
    std::error_code error;
    // A folder that cannot be resolved gives an empty listing, the same as an empty folder.
    if (!host.ok() || !std::filesystem::is_directory(host.path, error)) return listing;
    for (const auto& entry : std::filesystem::directory_iterator(host.path, error)) {
        const std::u16string name = DeviceFolder::deviceName(entry.path().filename().string());
        if (entry.is_directory(error)) {
            // Asks again by device path, so a directory that resolve refuses is not offered as a
            // folder.
            if (kindOf(joinPath(folder, name)) == PathKind::folder) listing.folders.push_back(name);
        } else if (entry.is_regular_file(error) &&
                   std::any_of(patterns.begin(), patterns.end(),
                               [&](const std::u16string& p) { return matches(p, name); })) {
            listing.files.push_back(name);
        }
    }
    sortWithoutCase(listing.folders);
    sortWithoutCase(listing.files);
    return listing;
}

// Gives a path one leading backslash, single separators and no trailing one, dropping "." parts:
// "a//b/./" becomes "\a\b". A ".." stays as an ordinary name.
std::u16string deviceSpelling(std::u16string_view path) {
    std::u16string out;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string_view::npos) end = path.size();
        const std::u16string_view name = path.substr(start, end - start);
        if (!name.empty() && name != u".") (out += u'\\') += name;
        start = end + 1;
    }
    return out.empty() ? u"\\" : out;
}

std::u16string joinPath(std::u16string_view folder, std::u16string_view name) {
    std::u16string path(folder);
    // The root already ends in a backslash, which must not be doubled.
    if (path.empty() || path.back() != u'\\') path += u'\\';
    return path += name;
}

std::u16string parentOf(std::u16string_view folder) {
    const std::u16string spelled = deviceSpelling(folder);
    const std::size_t last = spelled.rfind(u'\\');
    // The spelling starts with a backslash, so rfind always finds one. Index 0 means a top-level
    // folder or the root itself, and both give the root.
    return last == 0 ? u"\\" : spelled.substr(0, last);
}

bool isRoot(std::u16string_view folder) { return deviceSpelling(folder) == u"\\"; }

// The error_code overloads report failure as false instead of throwing, so an unreadable path ends
// as none, like a missing one.
PathKind kindOf(std::u16string_view path) {
    const HostPath host = DeviceFolder::resolve(path);
    std::error_code error;
    if (!host.ok()) return PathKind::none;
    if (std::filesystem::is_regular_file(host.path, error)) return PathKind::file;
    if (std::filesystem::is_directory(host.path, error)) return PathKind::folder;
    return PathKind::none;
}

}  // namespace platform::gui::file_dialog
