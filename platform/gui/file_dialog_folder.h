// What the file-open dialog reads from the device's file system: the patterns of a filter
// entry, the sub-folders and matching files of a folder, and the device paths it builds while
// the user moves between folders. Device paths are written with single backslashes, "\" for
// the root; names keep the case the file system or the user gave them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ce_types.h"

namespace platform::gui::file_dialog {

struct FolderListing {
    std::vector<std::u16string> folders;  // sorted without regard to case
    std::vector<std::u16string> files;    // matching one of the patterns, sorted likewise
};

// '*' matches any run of characters, '?' any one; letters match in either case; "*.*" matches
// every name.
bool matches(std::u16string_view pattern, std::u16string_view name);
// The patterns of filter entry `index` of an OPENFILENAME filter (1-based; 0 or out of range:
// the first entry); {"*.*"} without a filter.
std::vector<std::u16string> patternsOf(LPCWSTR filter, DWORD index);
// The folder's sub-folders the device can reach (a partition's mount folder is left out while
// it is dismounted) and its matching regular files; empty for a folder that does not exist.
FolderListing listFolder(std::u16string_view folder, const std::vector<std::u16string>& patterns);

// "\a\b" from "\\a//b\", ".\a" and the like: one backslash before each name, empty and "."
// names left out; "\" for the root. Names stay as given.
std::u16string deviceSpelling(std::u16string_view path);
std::u16string joinPath(std::u16string_view folder, std::u16string_view name);
// "\a" for "\a\b", "\" for "\a" and for the root.
std::u16string parentOf(std::u16string_view folder);
bool isRoot(std::u16string_view folder);

enum class PathKind { none, folder, file };
// What the device path names: an existing folder, an existing regular file, or nothing the
// device can reach.
PathKind kindOf(std::u16string_view path);

}  // namespace platform::gui::file_dialog
