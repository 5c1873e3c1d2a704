// The framework's core: CObject with run-time class information, the exception classes, and
// CFile over the device's files. As in the framework, CFile reports read, write, seek, close and
// remove failures by throwing a CFileException* (the catcher calls Delete() on it), while Open
// reports failure by its result and, if given one, fills an exception object without throwing.
// A CException* that escapes a message or command handler is caught by the window procedure,
// reported with ReportError and deleted, and the program goes on.
#pragma once

#include "afxstr.h"
#include "windows.h"

struct CRuntimeClass;

class CObject {
  public:
    virtual ~CObject() = default;
    virtual CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* runtimeClass) const;

    static CRuntimeClass classCObject;

  protected:
    CObject() = default;
};

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    CRuntimeClass* m_pBaseClass;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)         \
  public:                                   \
    static CRuntimeClass class##class_name; \
    CRuntimeClass* GetRuntimeClass() const override;

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                              \
    CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), \
                                                   RUNTIME_CLASS(base_class_name)}; \
    CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

class CException : public CObject {
    DECLARE_DYNAMIC(CException)
  public:
    // Frees an exception that was thrown as a pointer.
    void Delete() { delete this; }
    // Copies a description of the error, cut to `maxError` characters with the terminator, into
    // `error`; FALSE (and an empty text) when there is none. The help context is always 0.
    virtual BOOL GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext = nullptr) const;
    // Shows the description in the application's message box (AfxMessageBox, with `type`), or
    // a general text when there is none, and returns the box's answer.
    virtual int ReportError(UINT type = MB_OK, UINT messageId = 0) const;
};

class CFileException : public CException {
    DECLARE_DYNAMIC(CFileException)
  public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile
    };

    explicit CFileException(int cause = none, LONG osError = -1, LPCWSTR fileName = nullptr)
        : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

    // The cause that a system error code stands for.
    static int OsErrorToException(LONG osError);
    // Throws a new CFileException* for the system error code.
    [[noreturn]] static void ThrowOsError(LONG osError, LPCWSTR fileName = nullptr);
    // What went wrong with which file, by the cause.
    BOOL GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext = nullptr) const override;

    int m_cause;
    LONG m_lOsError;
    CString m_strFileName;
};

struct CFileStatus {
    BYTE m_attribute;
    WCHAR m_szFullName[MAX_PATH];
};

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
  public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000
    };
    enum SeekPosition : UINT { begin = 0x0, current = 0x1, end = 0x2 };

    static const HANDLE hFileNull;

    CFile() = default;
    // Opens at once; failure throws a CFileException*.
    CFile(LPCWSTR fileName, UINT openFlags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    // Closes a file still open, without throwing.
    ~CFile() override;

    // FALSE when the file cannot be opened (a file already open here is an error too); `error`,
    // when given, then receives the cause, the system error and the file name.
    virtual BOOL Open(LPCWSTR fileName, UINT openFlags, CFileException* error = nullptr);
    // The bytes read; fewer than `count` only at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    // The new position from the start of the file.
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    ULONGLONG SeekToBegin() { return Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    virtual void Close();
    // Closes without throwing, whatever state the file is in.
    virtual void Abort();
    CString GetFilePath() const { return m_strFileName; }

    // FALSE when the path names nothing or is MAX_PATH characters or longer.
    static BOOL GetStatus(LPCWSTR fileName, CFileStatus& status);
    static void Remove(LPCWSTR fileName);

    HANDLE m_hFile = hFileNull;

  private:
    CString m_strFileName;
};
