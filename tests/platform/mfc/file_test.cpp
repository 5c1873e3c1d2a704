// CFile on the device's files: opening by the framework's flags, reading, writing and seeking,
// and every failure as a CFileException with its cause, system error and file name.
#include <afx.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "platform/files/temp_device_folder.h"
#include "platform/handles.h"

namespace {

// Checks every test for leaked handles: the count is taken once the folder is filled and compared
// after the test body, when its local CFile objects have been destroyed.
class CFileTest : public testing::Test {
  protected:
    void SetUp() override {
        folder_.put("Windows/picture.bmp", "BM0123456789");
        handlesBefore_ = platform::openHandleCount();
    }
    void TearDown() override { EXPECT_EQ(handlesBefore_, platform::openHandleCount()); }

    // Reads through the host's own streams, so that what CFile wrote is not checked with CFile
    // itself. A file that cannot be opened gives an empty string.
    std::string hostContents(const char* relative) const {
        std::ifstream in(folder_.root() / relative, std::ios::binary);
        std::ostringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }

    // Runs `action` and returns the CFileException* it throws (owned), or null.
    template <typename Action>
    static std::unique_ptr<CFileException, void (*)(CFileException*)> thrownBy(Action action) {
        // The framework throws pointers, so the catch takes a pointer and the result owns it.
        // Other exception types pass through to GoogleTest.
        try {
            action();
        } catch (CFileException* error) {
            // Framework exceptions are released with Delete() and not with the delete operator,
            // hence the custom deleter.
            return {error, [](CFileException* e) { e->Delete(); }};
        }
        // A unique_ptr with a function pointer as deleter must be given one even when it holds
        // null; it is not called then.
        return {nullptr, [](CFileException*) {}};
    }

    testsupport::TempDeviceFolder folder_;

  private:
    std::size_t handlesBefore_ = 0;
};

TEST_F(CFileTest, ReadsSeeksAndReportsTheLength) {
    CFile file;
    ASSERT_TRUE(file.Open(u"\\Windows\\picture.bmp", CFile::modeRead | CFile::typeBinary));
    // Two signature bytes and ten digits.
    EXPECT_EQ(12u, file.GetLength());
    char signature[2];
    EXPECT_EQ(2u, file.Read(signature, 2));
    EXPECT_EQ('B', signature[0]);
    // The digits start at offset 2, so offset 8 holds '6' and four bytes remain.
    EXPECT_EQ(8u, file.Seek(8, CFile::begin));
    // Zeroed so that the four bytes read are followed by a terminator for the string comparison.
    char rest[16] = {};
    EXPECT_EQ(4u, file.Read(rest, sizeof rest)) << "fewer bytes at the end of the file";
    EXPECT_STREQ("6789", rest);
    EXPECT_EQ(0u, file.Read(rest, sizeof rest));
    // Two back from the length 12 is 10, and one on from there is 11. The result is the new
    // position from the start of the file.
    EXPECT_EQ(10u, file.Seek(-2, CFile::end));
    EXPECT_EQ(11u, file.Seek(1, CFile::current));
    file.Close();
    EXPECT_EQ(CFile::hFileNull, file.m_hFile);
}

TEST_F(CFileTest, CreatesTruncatesOrKeepsAsTheFlagsSay) {
    {
        // The inner scopes matter: each file must be closed by its destructor before hostContents
        // reads it, and before the next block opens it again.
        CFile file(u"\\Windows\\new.bin", CFile::modeCreate | CFile::modeWrite);
        file.Write("abcdef", 6);
    }
    EXPECT_EQ("abcdef", hostContents("Windows/new.bin")) << "the destructor closes the file";
    {
        CFile file(u"\\Windows\\new.bin",
                   CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite);
        // modeNoTruncate keeps the six bytes, but the file opens at position 0. Without this seek
        // the write would give "ghcdef".
        file.SeekToEnd();
        file.Write("gh", 2);
    }
    EXPECT_EQ("abcdefgh", hostContents("Windows/new.bin"));
    {
        // Without modeNoTruncate the eight old bytes are dropped; otherwise the result would be
        // "zbcdefgh".
        CFile file(u"\\Windows\\new.bin", CFile::modeCreate | CFile::modeWrite);
        file.Write("z", 1);
    }
    EXPECT_EQ("z", hostContents("Windows/new.bin"));
}

TEST_F(CFileTest, OpenReportsFailureThroughItsResultNotAnException) {
    CFileException error;
    CFile file;
    EXPECT_FALSE(file.Open(u"\\Windows\\missing.bmp", CFile::modeRead, &error));
    EXPECT_EQ(CFileException::fileNotFound, error.m_cause);
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, error.m_lOsError);
    EXPECT_TRUE(error.m_strFileName == u"\\Windows\\missing.bmp");
    EXPECT_FALSE(file.Open(u"\\Windows\\missing.bmp", CFile::modeRead)) << "no error object";

    ASSERT_TRUE(file.Open(u"\\Windows\\picture.bmp", CFile::modeRead));
    // The failed attempts above leave the object usable, and the same error object is filled
    // again, its cause changing from fileNotFound to invalidFile.
    EXPECT_FALSE(file.Open(u"\\Windows\\picture.bmp", CFile::modeRead, &error)) << "already open";
    EXPECT_EQ(CFileException::invalidFile, error.m_cause);
}

TEST_F(CFileTest, FailuresAfterOpeningThrowCFileExceptions) {
    // A constructor has no result to report through, so the same missing file that made Open
    // return FALSE throws here.
    const auto missing = thrownBy([] { CFile file(u"\\Windows\\missing.bmp", CFile::modeRead); });
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(CFileException::fileNotFound, missing->m_cause);
    EXPECT_TRUE(missing->IsKindOf(RUNTIME_CLASS(CException)));

    CFile reader(u"\\Windows\\picture.bmp", CFile::modeRead);
    const auto writeToReader = thrownBy([&] { reader.Write("x", 1); });
    ASSERT_NE(nullptr, writeToReader);
    EXPECT_EQ(CFileException::accessDenied, writeToReader->m_cause);
    EXPECT_TRUE(writeToReader->m_strFileName == u"\\Windows\\picture.bmp");

    // Uses the reader whose write has just failed: an exception from one operation does not close
    // the file.
    const auto beforeStart = thrownBy([&] { reader.Seek(-1, CFile::begin); });
    ASSERT_NE(nullptr, beforeStart);
    EXPECT_EQ(CFileException::badSeek, beforeStart->m_cause);

    CFile writer(u"\\Windows\\out.bin", CFile::modeCreate | CFile::modeWrite);
    char byte;
    const auto readFromWriter = thrownBy([&] { writer.Read(&byte, 1); });
    ASSERT_NE(nullptr, readFromWriter);
    EXPECT_EQ(CFileException::accessDenied, readFromWriter->m_cause);

    // Remove is static and takes a path, so its failure is reported without a CFile object.
    const auto removeMissing = thrownBy([] { CFile::Remove(u"\\Windows\\missing.bmp"); });
    ASSERT_NE(nullptr, removeMissing);
    EXPECT_EQ(CFileException::fileNotFound, removeMissing->m_cause);
}

TEST_F(CFileTest, ExclusiveOpeningKeepsOthersOut) {
    CFile first(u"\\Windows\\picture.bmp", CFile::modeRead | CFile::shareExclusive);
    CFileException error;
    CFile second;
    // The second opening asks for reading alone, as the first does, so it is the first one's share
    // mode that refuses it.
    EXPECT_FALSE(second.Open(u"\\Windows\\picture.bmp", CFile::modeRead, &error));
    EXPECT_EQ(CFileException::sharingViolation, error.m_cause);
    // Closing ends the exclusive hold, after which the object whose Open failed can be used again.
    first.Close();
    EXPECT_TRUE(second.Open(u"\\Windows\\picture.bmp", CFile::modeRead | CFile::shareDenyNone));
}

TEST_F(CFileTest, StatusAndRemove) {
    CFileStatus status;
    EXPECT_TRUE(CFile::GetStatus(u"\\Windows\\picture.bmp", status));
    EXPECT_EQ(std::u16string(u"\\Windows\\picture.bmp"), status.m_szFullName);
    // A missing file is an ordinary FALSE here, where Remove throws for it.
    EXPECT_FALSE(CFile::GetStatus(u"\\Windows\\missing.bmp", status));

    // The prefix has 9 characters, and 9 + 251 = 260. With its terminator such a path would need
    // 261 places, one more than a MAX_PATH buffer has.
    const std::u16string longPath = u"\\Windows\\" + std::u16string(251, u'p');
    ASSERT_EQ(260u, longPath.size());
    EXPECT_FALSE(CFile::GetStatus(longPath.c_str(), status)) << "MAX_PATH characters or more";

    CFile::Remove(u"\\Windows\\picture.bmp");
    EXPECT_FALSE(CFile::GetStatus(u"\\Windows\\picture.bmp", status));
}

}  // namespace
