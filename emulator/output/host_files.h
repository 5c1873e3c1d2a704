// The host files tindral itself writes: each one appears whole or not at all. A file is written
// beside its name and then takes the name (linked in where nothing may be replaced, renamed
// over it otherwise), a failure removes what was written, and what tindral has put on the host
// and not finished (a partial file, a scratch folder) is listed so that an interrupt removes it
// too. Errors name the system's cause ("No space left on device"). Files are not synced: the
// promise covers tindral's own failures and interrupts, not a crash of the host.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "device/device_setup_error.h"

namespace emulator {

// The name a new file was to take is taken.
class FileExists : public DeviceSetupError {
  public:
    using DeviceSetupError::DeviceSetupError;
};

// Writes all `size` bytes to `fd`; throws DeviceSetupError naming `file` and the cause.
void writeAll(int fd, const void* bytes, std::size_t size, const std::filesystem::path& file);

// Creates `file` for writing, failing (-1, errno EEXIST) when any entry has that name, a link
// too, even one that dangles.
int createNewFile(const std::filesystem::path& file);

enum class Placement {
    newName,  // the name must be free: the finished file never replaces one
    replace,  // the finished file replaces whatever file has the name
};

// Writes `file` whole: `write` fills the descriptor of a partial file beside it (its name for
// messages is the one given), which then takes `file`'s name. Throws DeviceSetupError (FileExists
// for a taken name with Placement::newName); a failure, or an interrupt on the way, leaves no
// file at either name.
void writeWholeFile(const std::filesystem::path& file, Placement placement,
                    const std::function<void(int fd, const std::filesystem::path& name)>& write);

// Copies the file `from` to the new file `to`, whole or not at all. Throws as writeWholeFile.
void copyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies the folder `from` into the new folder `to`: folders, regular files and symbolic links
// (as links), leaving out the entries of `from` itself whose names `leaveOut` holds. Throws
// DeviceSetupError naming the entry and the cause; what was copied is left for the caller,
// whose scratch folder it is, to remove.
void copyFolder(const std::filesystem::path& from, const std::filesystem::path& to,
                std::initializer_list<std::string_view> leaveOut = {});

// `name` with each character that no device name may hold (the separators, ':', '*', '?', '"',
// '<', '>', '|' and control characters) replaced by '_'; "picture" for an empty name, "." or
// "..".
std::string allowedName(std::string name);

// A new folder under $TMPDIR (or /tmp) named PREFIX-XXXXXX, listed as a leftover until
// `keepLeftover` or its removal. Throws DeviceSetupError naming the folder and the cause.
std::filesystem::path makeScratchFolder(const std::string& prefix);

// Lists `path` (a file or folder tindral made) to be removed should the process be interrupted
// before it is finished, or forgets it again (once it is complete or removed).
void listLeftover(const std::filesystem::path& path);
void keepLeftover(const std::filesystem::path& path);
// Forks a process whose work an interrupt makes void, listed (in one step with the fork, so
// that none escapes the list) to be killed before the leftovers are removed; returns as fork
// does. Once its end is seen, the process is forgotten again.
pid_t forkListedProcess();
void forgetListedProcess(pid_t pid);
// Kills the listed processes and removes every listed leftover, for the end of the process,
// from any thread: nothing can be listed any more, so no other thread makes a new leftover.
void removeLeftovers();

}  // namespace emulator
