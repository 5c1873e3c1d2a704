// The exception classes' descriptions and their report in the application's message box. The
// texts name the cause and the file; they are the stand-in's own.
#include <algorithm>

#include "afxwin.h"

namespace {

// Turns exceptions into sentences and shows them in a message box. ReportError asks
// GetErrorMessage for a text and falls back to a fixed one when that returns FALSE, as the base
// CException does. CFileException composes its sentence from the stored cause and file name, and
// CopyText fits it into the caller's buffer.
constexpr LPCWSTR kNoDescriptionText = u"An unexpected error occurred.";

// The sentence for a file exception's cause, with the file's name where it stands.
CString FileErrorText(int cause, const CString& fileName) {
    // An empty name would leave a gap in the sentence, so a placeholder stands in for it.
    const CString name = fileName.IsEmpty() ? CString(u"(unnamed)") : fileName;
    switch (cause) {
        case CFileException::none:
            return u"No error occurred with the file " + name + u".";
        case CFileException::fileNotFound:
            return u"The file " + name + u" was not found.";
        case CFileException::badPath:
            return u"The path " + name + u" is not valid.";
        case CFileException::tooManyOpenFiles:
            return u"Too many files are open to open " + name + u".";
        case CFileException::accessDenied:
            return u"Access to the file " + name + u" was denied.";
        case CFileException::invalidFile:
            return u"The file " + name + u" is not open.";
        case CFileException::removeCurrentDir:
            return u"The folder " + name + u" is in use and cannot be removed.";
        case CFileException::directoryFull:
            return u"The folder holding " + name + u" is full.";
        case CFileException::badSeek:
            return u"A position in the file " + name + u" could not be reached.";
        case CFileException::hardIO:
            return u"The device failed while the file " + name + u" was used.";
        case CFileException::sharingViolation:
            return u"The file " + name + u" is in use.";
        case CFileException::lockViolation:
            return u"Part of the file " + name + u" is locked.";
        case CFileException::diskFull:
            return u"The disk is full: the file " + name + u" could not be written.";
        case CFileException::endOfFile:
            return u"The end of the file " + name + u" was reached.";
        default:
            // Takes the causes without a sentence of their own, such as the genericException that
            // OsErrorToException gives for unmapped system errors.
            return u"An error occurred with the file " + name + u".";
    }
}

BOOL CopyText(const CString& text, LPWSTR error, UINT maxError) {
    if (error == nullptr || maxError == 0) return FALSE;
    // One place is kept for the terminator: with maxError 5, "The file" is cut to "The " and the
    // terminator goes to index 4. The early return for maxError 0 matters here, since 0 - 1 would
    // wrap to a huge unsigned length.
    const UINT length = std::min<UINT>(static_cast<UINT>(text.GetLength()), maxError - 1);
    std::copy_n(static_cast<LPCWSTR>(text), length, error);
    error[length] = u'\0';
    return TRUE;
}

}  // namespace

BOOL CException::GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext) const {
    if (helpContext != nullptr) *helpContext = 0;
    // Leaves an empty string behind, so a caller that ignores the FALSE does not read
    // uninitialised text.
    if (error != nullptr && maxError > 0) error[0] = u'\0';
    return FALSE;
}

int CException::ReportError(UINT type, UINT) const {
    WCHAR text[512];
    // The size is passed in characters, not bytes; a longer description is shown cut to 511.
    if (!GetErrorMessage(text, sizeof text / sizeof text[0]))
        return AfxMessageBox(kNoDescriptionText, type);
    return AfxMessageBox(text, type);
}

BOOL CFileException::GetErrorMessage(LPWSTR error, UINT maxError, PUINT helpContext) const {
    if (helpContext != nullptr) *helpContext = 0;
    return CopyText(FileErrorText(m_cause, m_strFileName), error, maxError);
}
