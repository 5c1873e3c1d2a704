// Files of the device folder behind CreateFileW, ReadFile, WriteFile, SetFilePointer,
// GetFileSize, DeleteFileW, GetFileAttributesW and CreateDirectoryW. An open file is a host file
// descriptor with its own position; the share modes of every open file are kept per host file
// (device and inode), so a conflicting open or the deletion of an open file fails with
// ERROR_SHARING_VIOLATION as on the device. A host file without owner-write permission is a
// read-only file (FILE_ATTRIBUTE_READONLY), and a host folder without it is a folder nothing
// can be created in or deleted from. The stand-in decides both itself, so that they hold for
// root too: opening a read-only file for writing, replacing or deleting it, and creating or
// deleting anything in a read-only folder fail with ERROR_ACCESS_DENIED. Times, other
// attributes, overlapped I/O and the flags argument are not modelled.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/device_folder.h"
#include "platform/file_streams.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

using FileId = std::pair<dev_t, ino_t>;

// What one open asks for and what it lets others do. Both halves are kept until the close, because
// a later open is tested against them in both directions.
struct Share {
    DWORD access;
    DWORD shareMode;
};

// The mutex guards opens and also joins checks to the actions that depend on them: openFile and
// DeleteFileW hold it from their first look at the host file until they are done. A key may exist
// only while its list has an entry, since DeleteFileW takes the presence of a key as an open file.
// The pointers do not own anything; they point to the share_ member of an OpenFile.
struct ShareTable {
    std::mutex mutex;
    std::map<FileId, std::vector<const Share*>> opens;
};

ShareTable& shares() {
    static ShareTable instance;
    return instance;
}

// Tests both directions, since either open may exclude the other. If the holder reads and shares
// FILE_SHARE_READ, a second reader with the same share mode passes, but one with share mode 0
// conflicts, because it would shut out the reader already there. An open with access 0 asks for
// nothing, yet its share mode still restricts the others.
bool conflicts(const Share& a, const Share& b) {
    auto refuses = [](const Share& asking, const Share& holder) {
        return ((asking.access & GENERIC_READ) != 0 && (holder.shareMode & FILE_SHARE_READ) == 0) ||
               ((asking.access & GENERIC_WRITE) != 0 && (holder.shareMode & FILE_SHARE_WRITE) == 0);
    };
    return refuses(a, b) || refuses(b, a);
}

// Host errors not listed, such as ENOSPC, become ERROR_GEN_FAILURE. CreateDirectoryW handles
// EEXIST and ENOENT before coming here, because they mean something else for a folder.
DWORD errorOf(int hostError) {
    switch (hostError) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Sets the error and passes the result through, so that a failure is a single return statement. An
// errno given through errorOf is read while the arguments are evaluated, before SetLastError runs.
template <typename Result>
Result fail(DWORD error, Result result) {
    SetLastError(error);
    return result;
}

class OpenFile : public OpenStream {
  public:
    OpenFile(int fd, FileId id, Share share) : fd_(fd), id_(id), share_(share) {}

    // Registers the open in the share table; call with the table locked.
    void registerLocked() { shares().opens[id_].push_back(&share_); }

    // Takes the entry out of the table before closing the descriptor. While the descriptor is open
    // the host cannot give the inode number to a new file, so no unrelated file meets this entry
    // under the same FileId.
    void onClose() override {
        {
            std::lock_guard lock(shares().mutex);
            auto& list = shares().opens[id_];
            // Matches by address, so another open of the same file with equal modes keeps its
            // entry.
            std::erase(list, &share_);
            // An empty list left behind would make DeleteFileW report a sharing violation for a
            // file nobody has open.
            if (list.empty()) shares().opens.erase(id_);
        }
        ::close(fd_);
    }

    // Repeats pread until the request is filled or the file ends, so a short host read is not
    // taken for the end. With 10 bytes in the file and position_ at 8, a request for 4 gets 2
    // bytes, then 0, and returns TRUE with *read set to 2.
    BOOL read(LPVOID buffer, DWORD toRead, LPDWORD read) override {
        if ((share_.access & GENERIC_READ) == 0) return fail(ERROR_ACCESS_DENIED, FALSE);
        if (buffer == nullptr && toRead != 0) return fail(ERROR_INVALID_PARAMETER, FALSE);
        DWORD done = 0;
        while (done < toRead) {
            const ssize_t got = ::pread(fd_, static_cast<char*>(buffer) + done, toRead - done,
                                        static_cast<off_t>(position_ + done));
            if (got < 0) return fail(errorOf(errno), FALSE);
            if (got == 0) break;
            done += static_cast<DWORD>(got);
        }
        // Reached only when no pread failed; an error return leaves position_ and *read as they
        // were.
        position_ += done;
        if (read != nullptr) *read = done;
        return TRUE;
    }

    // Writes at position_, which seek may have put past the end of the file; the host then extends
    // the file and the gap reads as zeros.
    BOOL write(LPCVOID buffer, DWORD toWrite, LPDWORD written) override {
        if ((share_.access & GENERIC_WRITE) == 0) return fail(ERROR_ACCESS_DENIED, FALSE);
        if (buffer == nullptr && toWrite != 0) return fail(ERROR_INVALID_PARAMETER, FALSE);
        DWORD done = 0;
        while (done < toWrite) {
            const ssize_t put = ::pwrite(fd_, static_cast<const char*>(buffer) + done,
                                         toWrite - done, static_cast<off_t>(position_ + done));
            if (put < 0) return fail(errorOf(errno), FALSE);
            done += static_cast<DWORD>(put);
        }
        position_ += done;
        if (written != nullptr) *written = done;
        return TRUE;
    }

    DWORD seek(LONG distance, PLONG distanceHigh, DWORD origin) override {
        // Without a high part the distance is a signed move of its own. With one, the halves form
        // a signed 64-bit number, and the low half goes through DWORD so that its sign does not
        // spread over the high half: high -1 and low -16 give 0xFFFFFFFFFFFFFFF0, which is -16.
        const std::int64_t move =
            distanceHigh == nullptr
                ? distance
                : static_cast<std::int64_t>(static_cast<std::uint64_t>(*distanceHigh) << 32 |
                                            static_cast<DWORD>(distance));
        std::int64_t base = 0;
        if (origin == FILE_CURRENT) {
            base = static_cast<std::int64_t>(position_);
        } else if (origin == FILE_END) {
            struct stat info {};
            if (::fstat(fd_, &info) != 0) return fail(errorOf(errno), INVALID_SET_FILE_POINTER);
            base = info.st_size;
        } else if (origin != FILE_BEGIN) {
            return fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
        }
        // Tested before position_ changes, so a refused seek leaves the position alone. A target
        // past the end of the file is accepted.
        if (base + move < 0) return fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
        position_ = static_cast<std::uint64_t>(base + move);
        if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position_ >> 32);
        // The low half of a valid position can equal INVALID_SET_FILE_POINTER, as at 0xFFFFFFFF,
        // so the caller needs a cleared error to tell success from failure.
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(position_);
    }

    // Asks the host on each call, so growth through another open is seen. A file of 5 GiB,
    // 0x140000000 bytes, puts 1 in *sizeHigh and returns 0x40000000. The error is cleared for the
    // same reason as in seek.
    DWORD size(LPDWORD sizeHigh) override {
        struct stat info {};
        if (::fstat(fd_, &info) != 0) return fail(errorOf(errno), INVALID_FILE_SIZE);
        const auto bytes = static_cast<std::uint64_t>(info.st_size);
        if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(bytes >> 32);
        SetLastError(ERROR_SUCCESS);
        return static_cast<DWORD>(bytes);
    }

  private:
    int fd_;
    FileId id_;
    Share share_;
    std::uint64_t position_ = 0;
};

// "PFXn:": three letters, a digit and a colon.
bool isDeviceName(std::u16string_view name) {
    auto letter = [](char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    // The length test comes first and keeps the indexing in range.
    return name.size() == 5 && letter(name[0]) && letter(name[1]) && letter(name[2]) &&
           name[3] >= u'0' && name[3] <= u'9' && name[4] == u':';
}

// The host path of a device path, or empty with the last error set.
fs::path hostPathOf(LPCWSTR name) {
    if (name == nullptr) return fail(ERROR_INVALID_PARAMETER, fs::path());
    const HostPath resolved = DeviceFolder::resolve(name);
    if (!resolved.ok()) return fail(resolved.error, fs::path());
    return resolved.path;
}

bool parentIsDirectory(const fs::path& path) {
    struct stat info {};
    return ::stat(path.parent_path().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Looks at the owner's bit alone: modes 0444 and 0464 are read-only, 0644 is not.
bool readOnly(const struct stat& info) { return (info.st_mode & S_IWUSR) == 0; }

// Whether the folder holding `path` refuses new and deleted entries.
bool parentReadOnly(const fs::path& path) {
    struct stat info {};
    return ::stat(path.parent_path().c_str(), &info) == 0 && readOnly(info);
}

// For a path already found missing: the parent decides whether only the last name is absent or the
// way to it as well.
DWORD missingError(const fs::path& path) {
    return parentIsDirectory(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

int openFlags(DWORD access, DWORD creation) {
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC | (writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY);
    // O_EXCL makes the host refuse a file that another process created after openFile looked for
    // it.
    if (creation == CREATE_NEW) flags |= O_CREAT | O_EXCL;
    if (creation == CREATE_ALWAYS) flags |= O_CREAT | O_TRUNC;
    if (creation == OPEN_ALWAYS) flags |= O_CREAT;
    return flags;
}

HANDLE openFile(const fs::path& path, DWORD access, DWORD shareMode, DWORD creation) {
    // Held until the new open is registered. Otherwise two conflicting opens could both pass the
    // check, or DeleteFileW could remove the file in between.
    std::lock_guard lock(shares().mutex);
    struct stat before {};
    const bool existed = ::stat(path.c_str(), &before) == 0;
    // Folders, and host entries the device has no counterpart of (a named pipe would block the
    // open until a writer comes), are not files.
    if (existed && !S_ISREG(before.st_mode)) return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    if (existed && creation == CREATE_NEW) return fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    if (!existed && creation == OPEN_EXISTING)
        return fail(missingError(path), INVALID_HANDLE_VALUE);
    if (!existed && !parentIsDirectory(path))
        return fail(ERROR_PATH_NOT_FOUND, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS empties an existing file even when only GENERIC_READ is asked for, so it
    // counts as a change.
    const bool changesFile = (access & GENERIC_WRITE) != 0 || creation == CREATE_ALWAYS;
    if ((existed && changesFile && readOnly(before)) || (!existed && parentReadOnly(path)))
        return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
    // A file with further hard links may have one outside the device folder; writing it would
    // change that file too. Reading it, or deleting this name, leaves the others alone.
    if (existed && changesFile && before.st_nlink > 1)
        return fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);

    const Share share{access, shareMode};
    if (existed) {
        const auto holders = shares().opens.find({before.st_dev, before.st_ino});
        if (holders != shares().opens.end())
            for (const Share* holder : holders->second)
                if (conflicts(share, *holder))
                    return fail(ERROR_SHARING_VIOLATION, INVALID_HANDLE_VALUE);
    }
    // The checks above have to come first, because this call already empties the file for
    // CREATE_ALWAYS and leaves a new one behind when it creates.
    const int fd = ::open(path.c_str(), openFlags(access, creation), 0644);
    if (fd < 0) return fail(errorOf(errno), INVALID_HANDLE_VALUE);
    // A file created just now had no identity before the open, so the FileId comes from the
    // descriptor.
    struct stat opened {};
    ::fstat(fd, &opened);
    auto file = std::make_shared<OpenFile>(fd, FileId{opened.st_dev, opened.st_ino}, share);
    file->registerLocked();
    // These two succeed on an existing file and tell the caller so only through the last error,
    // beside a valid handle.
    const bool reportsExisting = existed && (creation == OPEN_ALWAYS || creation == CREATE_ALWAYS);
    SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return openHandle(std::move(file));
}

std::atomic<StreamDeviceOpener>& streamDeviceOpener() {
    static std::atomic<StreamDeviceOpener> opener = nullptr;
    return opener;
}

// The returned pointer keeps the stream object alive for the length of the caller's call.
std::shared_ptr<OpenStream> streamOf(HANDLE handle) {
    auto stream = objectAs<OpenStream>(handle);
    if (!stream) SetLastError(ERROR_INVALID_HANDLE);
    return stream;
}

}  // namespace

void setStreamDeviceOpener(StreamDeviceOpener opener) { streamDeviceOpener() = opener; }

}  // namespace platform

namespace fs = std::filesystem;

extern "C" HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                              DWORD creation, DWORD, HANDLE) {
    // Also refuses TRUNCATE_EXISTING, which lies just above OPEN_ALWAYS.
    if (creation < CREATE_NEW || creation > OPEN_ALWAYS)
        return platform::fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    if (name != nullptr && platform::isDeviceName(name)) {
        // Loaded once, so the pointer tested for null is the one called even if
        // setStreamDeviceOpener runs meanwhile.
        const platform::StreamDeviceOpener open = platform::streamDeviceOpener();
        if (open == nullptr) return platform::fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
        return open(name, access, shareMode);
    }
    const fs::path path = platform::hostPathOf(name);
    if (path.empty()) return INVALID_HANDLE_VALUE;
    return platform::openFile(path, access, shareMode, creation);
}

extern "C" BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
    auto stream = platform::streamOf(file);
    return stream ? stream->read(buffer, toRead, read) : FALSE;
}

extern "C" BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
                          LPOVERLAPPED) {
    auto stream = platform::streamOf(file);
    return stream ? stream->write(buffer, toWrite, written) : FALSE;
}

extern "C" DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD origin) {
    auto stream = platform::streamOf(file);
    return stream ? stream->seek(distance, distanceHigh, origin) : INVALID_SET_FILE_POINTER;
}

extern "C" DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    auto stream = platform::streamOf(file);
    return stream ? stream->size(sizeHigh) : INVALID_FILE_SIZE;
}

extern "C" BOOL DeleteFileW(LPCWSTR name) {
    const fs::path path = platform::hostPathOf(name);
    if (path.empty()) return FALSE;
    // Keeps openFile from opening the file between the check of the table and the unlink.
    std::lock_guard lock(platform::shares().mutex);
    struct stat info {};
    // Looks at the name itself, as unlink does, so a symbolic link whose target is gone can still
    // be deleted.
    if (::lstat(path.c_str(), &info) != 0)
        return platform::fail(platform::missingError(path), FALSE);
    if (S_ISDIR(info.st_mode)) return platform::fail(ERROR_ACCESS_DENIED, FALSE);
    struct stat target {};
    // Follows a link, because the table holds the identity of the file that was opened, not of the
    // link.
    const bool hasTarget = ::stat(path.c_str(), &target) == 0;
    if (hasTarget && platform::shares().opens.count({target.st_dev, target.st_ino}) != 0)
        return platform::fail(ERROR_SHARING_VIOLATION, FALSE);
    if ((hasTarget && platform::readOnly(target)) || platform::parentReadOnly(path))
        return platform::fail(ERROR_ACCESS_DENIED, FALSE);
    if (::unlink(path.c_str()) != 0) return platform::fail(platform::errorOf(errno), FALSE);
    return TRUE;
}

extern "C" DWORD GetFileAttributesW(LPCWSTR name) {
    const fs::path path = platform::hostPathOf(name);
    if (path.empty()) return INVALID_FILE_ATTRIBUTES;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return platform::fail(platform::missingError(path), INVALID_FILE_ATTRIBUTES);
    if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return platform::readOnly(info) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

extern "C" BOOL CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
    const fs::path path = platform::hostPathOf(name);
    if (path.empty()) return FALSE;
    struct stat info {};
    // Applies only when nothing is there yet; an existing entry goes on to mkdir and is reported
    // as ERROR_ALREADY_EXISTS.
    if (::stat(path.c_str(), &info) != 0 && platform::parentReadOnly(path))
        return platform::fail(ERROR_ACCESS_DENIED, FALSE);
    if (::mkdir(path.c_str(), 0755) == 0) return TRUE;
    if (errno == EEXIST) return platform::fail(ERROR_ALREADY_EXISTS, FALSE);
    // ENOENT from mkdir means that a folder on the way is missing, hence the path error instead of
    // the one errorOf gives.
    return platform::fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::errorOf(errno), FALSE);
}
