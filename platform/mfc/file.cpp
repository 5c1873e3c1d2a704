// CFile over CreateFileW, ReadFile, WriteFile, SetFilePointer and GetFileSize. The open flags
// map onto access, sharing and creation as the framework maps them; every failure after Open
// throws a CFileException* carrying the system error and the file's name.
#include <limits>

#include "afx.h"

// Gives a file handle an owning object and turns system errors into exceptions. Open translates
// the flags, creates the handle and remembers the name, which later failures put into the
// exception. Read, Write, Seek and GetLength work on that handle until Close or Abort returns it
// to hFileNull, the mark of a closed file. Exceptions are thrown as heap pointers, so whoever
// catches one has to delete it.
IMPLEMENT_DYNAMIC(CFile, CObject)

const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

namespace {

DWORD accessOf(UINT flags) {
    // The low two bits hold one access value, not independent flags, so they are compared as a
    // whole.
    switch (flags & 3) {
        case CFile::modeRead:
            return GENERIC_READ;
        case CFile::modeWrite:
            return GENERIC_WRITE;
        default:
            return GENERIC_READ | GENERIC_WRITE;
    }
}

DWORD shareOf(UINT flags) {
    switch (flags & 0x70) {
        case CFile::shareDenyWrite:
            return FILE_SHARE_READ;
        case CFile::shareDenyRead:
            return FILE_SHARE_WRITE;
        case CFile::shareDenyNone:
            return FILE_SHARE_READ | FILE_SHARE_WRITE;
        // With no sharing value that matches, the file is opened exclusively: other opens fail
        // while this handle lives.
        default:
            return 0;
    }
}

DWORD creationOf(UINT flags) {
    // modeNoTruncate counts only together with modeCreate. Both give OPEN_ALWAYS, which keeps
    // existing content; modeCreate alone gives CREATE_ALWAYS, which empties the file.
    if ((flags & CFile::modeCreate) == 0) return OPEN_EXISTING;
    return (flags & CFile::modeNoTruncate) != 0 ? OPEN_ALWAYS : CREATE_ALWAYS;
}

}  // namespace

int CFileException::OsErrorToException(LONG osError) {
    switch (osError) {
        case ERROR_SUCCESS:
            return none;
        case ERROR_FILE_NOT_FOUND:
            return fileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return badPath;
        case ERROR_ACCESS_DENIED:
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return accessDenied;
        case ERROR_INVALID_HANDLE:
            return invalidFile;
        case ERROR_SHARING_VIOLATION:
            return sharingViolation;
        case ERROR_NEGATIVE_SEEK:
            return badSeek;
        default:
            return genericException;
    }
}

void CFileException::ThrowOsError(LONG osError, LPCWSTR fileName) {
    throw new CFileException(OsErrorToException(osError), osError, fileName);
}

CFile::CFile(LPCWSTR fileName, UINT openFlags) {
    // Open fills this local object, and its contents are copied to a heap exception because the
    // local one is gone once the constructor is left.
    CFileException error;
    if (!Open(fileName, openFlags, &error))
        throw new CFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCWSTR fileName, UINT openFlags, CFileException* error) {
    // Reports through the optional error object instead of throwing, so a caller of Open that
    // passes null learns just that it failed.
    const auto fail = [&](LONG osError) {
        if (error != nullptr) {
            error->m_cause = CFileException::OsErrorToException(osError);
            error->m_lOsError = osError;
            error->m_strFileName = fileName;
        }
        return FALSE;
    };
    // An object that already holds a file refuses a second Open; replacing the handle would lose
    // the first one.
    if (m_hFile != hFileNull) return fail(ERROR_INVALID_HANDLE);
    if (fileName == nullptr) return fail(ERROR_INVALID_NAME);
    const HANDLE file = CreateFileW(fileName, accessOf(openFlags), shareOf(openFlags), nullptr,
                                    creationOf(openFlags), FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(static_cast<LONG>(GetLastError()));
    m_hFile = file;
    m_strFileName = fileName;
    return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
    if (count == 0) return 0;
    DWORD read = 0;
    if (!ReadFile(m_hFile, buffer, count, &read, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // May be less than count near the end of the file, and is 0 at the end; neither throws.
    return read;
}

void CFile::Write(const void* buffer, UINT count) {
    if (count == 0) return;
    DWORD written = 0;
    if (!WriteFile(m_hFile, buffer, count, &written, nullptr))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    // A write that succeeds but stores fewer bytes is reported as a full disk, with -1 because
    // there is no system error to carry.
    if (written != count) throw new CFileException(CFileException::diskFull, -1, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG offset, UINT from) {
    // The offset goes to SetFilePointer as a 32-bit LONG. Without this check 3,000,000,000, above
    // the limit of 2,147,483,647, would turn negative in the cast and move the wrong way.
    if (offset < std::numeric_limits<LONG>::min() || offset > std::numeric_limits<LONG>::max())
        throw new CFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK, m_strFileName);
    // INVALID_SET_FILE_POINTER, 0xFFFFFFFF, is also a possible position. Clearing the last error
    // first lets the test below tell the two apart; a leftover error would look like a failure.
    SetLastError(ERROR_SUCCESS);
    const DWORD position = SetFilePointer(m_hFile, static_cast<LONG>(offset), nullptr, from);
    if (position == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS)
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return position;
}

ULONGLONG CFile::GetLength() const {
    // Cleared for the same reason as in Seek: INVALID_FILE_SIZE can also be a real size.
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetFileSize(m_hFile, nullptr);
    if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
    return size;
}

void CFile::Close() {
    const HANDLE file = m_hFile;
    // Reset before CloseHandle, so that if this throws the destructor does not close the same
    // handle again. Closing an already closed file does nothing.
    m_hFile = hFileNull;
    if (file != hFileNull && !CloseHandle(file))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), m_strFileName);
}

void CFile::Abort() {
    // The result is ignored so that the destructor, which calls this, does not throw.
    if (m_hFile != hFileNull) CloseHandle(m_hFile);
    m_hFile = hFileNull;
}

BOOL CFile::GetStatus(LPCWSTR fileName, CFileStatus& status) {
    const std::size_t length = fileName == nullptr ? 0 : wcslen(fileName);
    // The length limit also guards the unbounded wcscpy below, as it leaves room for the
    // terminator within MAX_PATH.
    if (length == 0 || length >= MAX_PATH) return FALSE;  // an empty name names nothing
    const DWORD attributes = GetFileAttributesW(fileName);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
    // Only the low eight bits are kept, which include read-only, hidden, system, directory and
    // archive.
    status.m_attribute = static_cast<BYTE>(attributes);
    wcscpy(status.m_szFullName, fileName);
    return TRUE;
}

void CFile::Remove(LPCWSTR fileName) {
    if (!DeleteFileW(fileName))
        CFileException::ThrowOsError(static_cast<LONG>(GetLastError()), fileName);
}
