/*
 * Puts bytes on the host through partial files and keeps one mutex-guarded register of the paths
 * and child processes that an interrupt has to clear away. writeWholeFile creates a partial, hands
 * its descriptor to a callback, moves the result to the final name and strikes the partial off the
 * register; copyToNewFile is that with a read loop as the callback. copyFolder and copyEntry call
 * each other down a tree and register nothing themselves. removeLeftovers is the last call: it
 * takes the mutex for good, so later users of the register block.
 */
#include "output/host_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

namespace emulator {
namespace {

namespace fs = std::filesystem;

// The mutex guards both lists and is also held while a path is made or a process forked, which
// turns creation and listing into one step as seen from removeLeftovers.
struct Leftovers {
    std::mutex mutex;
    std::vector<fs::path> paths;
    std::vector<pid_t> processes;
};

Leftovers& leftovers() {
    static Leftovers* instance = new Leftovers;  // lives until _Exit, for any thread
    return *instance;
}

std::string cause(const std::string& what, const fs::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

// Makes `path` with `make` (false on failure, errno set) and lists it in one step, so that an
// interrupt either comes before it exists or finds it listed. `path` is read after `make`.
bool listedWhenMade(const std::string& path, const std::function<bool()>& make) {
    // `make` runs under this lock, and std::mutex is not recursive: a `make` that called
    // listLeftover or keepLeftover would hang.
    std::lock_guard lock(leftovers().mutex);
    if (!make()) return false;
    // mkdtemp fills in the X's of the caller's own string, so reading `path` only now lists the
    // final name and not the pattern.
    leftovers().paths.push_back(path);
    return true;
}

// The partial file beside `file`: hidden, and named for this process so that two tindrals never
// share one.
fs::path partialName(const fs::path& file) {
    // The same folder means the same file system, which link and rename both need. For out/a.bmp
    // in process 42 this gives out/.a.bmp.partial-42.
    return file.parent_path() /
           ("." + file.filename().string() + ".partial-" + std::to_string(getpid()));
}

}  // namespace

void writeAll(int fd, const void* bytes, std::size_t size, const fs::path& file) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        // write may take fewer bytes than asked: of 10 it may take 4, and the next turn offers the
        // remaining 6.
        const ssize_t written = write(fd, next, size);
        if (written < 0 && errno == EINTR) continue;
        // Zero counts as failure as well, since a write that makes no progress would keep the loop
        // going for ever.
        if (written <= 0) throw DeviceSetupError(cause("cannot write", file, errno));
        next += written;
        size -= static_cast<std::size_t>(written);
    }
}

int createNewFile(const fs::path& file) {
    // O_CLOEXEC keeps the descriptor out of programs a child process executes. The mode 0644 is
    // still narrowed by the umask.
    return open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

void writeWholeFile(const fs::path& file, Placement placement,
                    const std::function<void(int fd, const fs::path& name)>& write) {
    const fs::path partial = partialName(file);
    int fd = -1;
    // The result can be dropped because fd tells the same. When creation fails nothing was listed,
    // so the throw below has nothing to take back.
    listedWhenMade(partial.string(), [&] { return (fd = createNewFile(partial)) >= 0; });
    if (fd < 0) throw DeviceSetupError(cause("cannot create", file, errno));
    try {
        // The callback is given the final name, not the partial's, so that its errors name the
        // file the user asked for.
        write(fd, file);
        // close is checked because some file systems report a failed write only here; the file
        // must not take its name before that is known.
        if (close(fd) != 0) throw DeviceSetupError(cause("cannot write", file, errno));
    } catch (...) {
        close(fd);
        // Removed first and struck off second: an interrupt between the two still finds the path
        // listed, and removing a path that is gone does no harm.
        unlink(partial.c_str());
        keepLeftover(partial);
        throw;
    }
    // link refuses a taken name in the same step that takes it, so no separate check can be
    // overtaken by another process; rename swaps the file in over an old one in one step.
    const bool placed = placement == Placement::newName
                            ? link(partial.c_str(), file.c_str()) == 0
                            : rename(partial.c_str(), file.c_str()) == 0;
    // Saved at once, because unlink and the list work below may overwrite errno.
    const int error = errno;
    // After link this drops the second name of the finished file; after rename the name is already
    // gone and the call fails without effect; after a failed placement it deletes what was
    // written.
    unlink(partial.c_str());
    keepLeftover(partial);
    if (!placed && error == EEXIST)
        throw FileExists(cause("cannot create", file, error) + " (tindral replaces no file)");
    if (!placed) throw DeviceSetupError(cause("cannot create", file, error));
}

void copyToNewFile(const fs::path& from, const fs::path& to) {
    // Opened before writeWholeFile runs, so an unreadable source leaves not even a partial file.
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) throw DeviceSetupError(cause("cannot read", from, errno));
    try {
        writeWholeFile(to, Placement::newName, [&](int fd, const fs::path& name) {
            char buffer[1 << 16];
            for (;;) {
                const ssize_t got = read(source, buffer, sizeof buffer);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) throw DeviceSetupError(cause("cannot read", from, errno));
                if (got == 0) return;
                writeAll(fd, buffer, static_cast<std::size_t>(got), name);
            }
        });
    } catch (...) {
        close(source);
        throw;
    }
    close(source);
}

namespace {

// Writes straight to the final name, with no partial: a half-copied file goes when the caller
// removes the whole target folder.
void copyContents(const fs::path& from, const fs::path& to) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) throw DeviceSetupError(cause("cannot read", from, errno));
    const int target = createNewFile(to);
    if (target < 0) {
        const int error = errno;
        close(source);
        throw DeviceSetupError(cause("cannot create", to, error));
    }
    try {
        char buffer[1 << 16];
        for (;;) {
            const ssize_t got = read(source, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw DeviceSetupError(cause("cannot read", from, errno));
            if (got == 0) break;
            writeAll(target, buffer, static_cast<std::size_t>(got), to);
        }
        if (close(target) != 0) throw DeviceSetupError(cause("cannot write", to, errno));
    } catch (...) {
        close(source);
        close(target);
        throw;
    }
    close(source);
}

void copyEntry(const fs::directory_entry& entry, const fs::path& to) {
    std::error_code failed;
    // symlink_status does not follow links, so a link to a folder is copied as a link and not
    // walked into, which also keeps a link to a parent folder from causing endless recursion.
    const fs::file_status status = entry.symlink_status(failed);
    if (fs::is_symlink(status)) {
        fs::create_symlink(fs::read_symlink(entry.path(), failed), to, failed);
    } else if (fs::is_directory(status)) {
        copyFolder(entry.path(), to);
        return;
    } else if (fs::is_regular_file(status)) {
        copyContents(entry.path(), to);
        return;
    } else {
        throw DeviceSetupError("cannot copy " + entry.path().string() +
                               ": not a regular file, folder or link");
    }
    if (failed)
        throw DeviceSetupError("cannot copy " + entry.path().string() + ": " + failed.message());
}

}  // namespace

void copyFolder(const fs::path& from, const fs::path& to,
                std::initializer_list<std::string_view> leaveOut) {
    // An existing target is accepted, so a folder fresh from makeScratchFolder can be filled
    // directly.
    if (mkdir(to.c_str(), 0755) != 0 && errno != EEXIST)
        throw DeviceSetupError(cause("cannot create", to, errno));
    std::error_code failed;
    // If `from` cannot be opened the iterator equals the end at once: the loop is skipped and the
    // check after it throws.
    for (const fs::directory_entry& entry : fs::directory_iterator(from, failed)) {
        const std::string name = entry.path().filename().string();
        if (std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end()) continue;
        copyEntry(entry, to / name);
    }
    if (failed) throw DeviceSetupError("cannot read " + from.string() + ": " + failed.message());
}

std::string allowedName(std::string name) {
    constexpr std::string_view kForbidden = "\\/:*?\"<>|";
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and pass
    // for control characters. "a:b?" becomes "a_b_".
    for (char& c : name)
        if (kForbidden.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    return name.empty() || name == "." || name == ".." ? "picture" : name;
}

fs::path makeScratchFolder(const std::string& prefix) {
    const char* variable = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset and gives /tmp.
    const fs::path base = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    std::string pattern = (base / (prefix + "-XXXXXX")).string();
    if (!listedWhenMade(pattern, [&] { return mkdtemp(pattern.data()) != nullptr; }))
        throw DeviceSetupError(cause("cannot make a scratch folder in", base, errno) +
                               (variable != nullptr ? " (TMPDIR)" : ""));
    return pattern;
}

void listLeftover(const fs::path& path) {
    std::lock_guard lock(leftovers().mutex);
    leftovers().paths.push_back(path);
}

// Changes the list only, nothing on disk. A path that is not listed is ignored.
void keepLeftover(const fs::path& path) {
    std::lock_guard lock(leftovers().mutex);
    auto& paths = leftovers().paths;
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
}

pid_t forkListedProcess() {
    // Held across the fork: removeLeftovers either comes first, and this waits, or comes after and
    // finds the new process listed.
    leftovers().mutex.lock();
    const pid_t pid = fork();
    const int error = errno;
    // The child's copy of the lock is its own, taken by its one thread: it gives it back too.
    // What the parent listed is the parent's to remove, never the child's.
    if (pid > 0) leftovers().processes.push_back(pid);
    if (pid == 0) {
        leftovers().paths.clear();
        leftovers().processes.clear();
    }
    leftovers().mutex.unlock();
    errno = error;
    return pid;
}

// To be called once the process has been reaped: the system may then give its number to another
// process, which removeLeftovers would kill if it were still listed.
void forgetListedProcess(pid_t pid) {
    std::lock_guard lock(leftovers().mutex);
    auto& processes = leftovers().processes;
    processes.erase(std::remove(processes.begin(), processes.end(), pid), processes.end());
}

void removeLeftovers() {
    // Kept to the end of the process: a thread that would list a new leftover waits for it.
    leftovers().mutex.lock();
    // All are killed before any is waited for, so they end side by side. The waits come before the
    // removal so that no child still writes into a folder being deleted.
    for (const pid_t pid : leftovers().processes) kill(pid, SIGKILL);
    for (const pid_t pid : leftovers().processes) waitpid(pid, nullptr, 0);
    leftovers().processes.clear();
    for (const fs::path& path : leftovers().paths) {
        std::error_code ignored;
        // An error on one path is dropped so that the remaining ones are still removed.
        fs::remove_all(path, ignored);
    }
    leftovers().paths.clear();
}

}  // namespace emulator
