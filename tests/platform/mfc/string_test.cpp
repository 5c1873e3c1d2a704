// CString: construction, concatenation, the clamping extractors, searching, comparing, Format
// and the buffer protocol, all in UTF-16 code units.
#include <afxstr.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Copies up to the first NUL into a type that GoogleTest can compare and print.
std::u16string text(const CString& s) { return std::u16string(static_cast<LPCWSTR>(s)); }

TEST(CStringTest, BuildsAndConcatenates) {
    EXPECT_TRUE(CString().IsEmpty());
    // The cast selects the string-pointer constructor, which must take null as an empty string.
    EXPECT_TRUE(CString(static_cast<LPCWSTR>(nullptr)).IsEmpty());
    EXPECT_EQ(u"abc", text(CString(u"abcdef", 3)));
    // With a character first, the number is a repeat count, not a length to cut to.
    EXPECT_EQ(u"---", text(CString(u'-', 3)));

    CString path(u"\\Storage Card\\");
    const CString joined = path + u"Up.bmp";
    EXPECT_EQ(u"\\Storage Card\\Up.bmp", text(joined));
    EXPECT_EQ(u"\\Storage Card\\", text(path)) << "+ leaves its operands";
    path += u"logo.bmp";
    path += u'!';
    path += CString(u"?");
    EXPECT_EQ(u"\\Storage Card\\logo.bmp!?", text(path));
    EXPECT_EQ(u"x\\y", text(u'x' + CString(u"\\y")));
    // 14 for the folder with both backslashes, 8 for the file name and 2 for the characters added
    // singly.
    EXPECT_EQ(24, path.GetLength());

    path.Empty();
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(0, path.GetLength());
}

TEST(CStringTest, KeepsFullWidthCharacters) {
    const CString message(u"error\u3002\r\nunder\u201CFlashDisk\u201Ddirectory\uFF01");
    // Each full-width character is one code unit: 5 letters, the stop, CR and LF, 5 letters, the
    // opening quote at index 13, 9 letters, the closing quote, 9 letters and the last mark make
    // 34.
    EXPECT_EQ(34, message.GetLength());
    EXPECT_EQ(u'\u3002', message[5]);
    EXPECT_EQ(u'\uFF01', message.Right(1)[0]);
    EXPECT_EQ(13, message.Find(u'\u201C'));
}

struct ExtractCase {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    CString (*extract)(const CString&);
    std::u16string expected;
};

void PrintTo(const ExtractCase& c, std::ostream* out) { *out << c.name; }

class CStringExtractTest : public testing::TestWithParam<ExtractCase> {};

TEST_P(CStringExtractTest, ClampsToTheString) {
    const CString source(u"Tindral.exe");
    EXPECT_EQ(GetParam().expected, text(GetParam().extract(source)));
}

// The source has 11 characters, with "exe" starting at index 8. Mid(8, 10) therefore finds 3 to
// give, Mid(20) none, and Mid(-2, 2) moves its start to 0 but keeps the count of 2, giving "Ti".
// Negative counts give an empty string.
INSTANTIATE_TEST_SUITE_P(
    Extractors, CStringExtractTest,
    testing::Values(
        ExtractCase{"Left", [](const CString& s) { return s.Left(7); }, u"Tindral"},
        ExtractCase{"LeftNegative", [](const CString& s) { return s.Left(-1); }, u""},
        ExtractCase{"LeftTooMany", [](const CString& s) { return s.Left(99); }, u"Tindral.exe"},
        ExtractCase{"MidToEnd", [](const CString& s) { return s.Mid(8); }, u"exe"},
        ExtractCase{"MidCount", [](const CString& s) { return s.Mid(1, 3); }, u"ind"},
        ExtractCase{"MidPastEnd", [](const CString& s) { return s.Mid(20); }, u""},
        ExtractCase{"MidNegativeStart", [](const CString& s) { return s.Mid(-2, 2); }, u"Ti"},
        ExtractCase{"MidCountTooMany", [](const CString& s) { return s.Mid(8, 10); }, u"exe"},
        ExtractCase{"Right", [](const CString& s) { return s.Right(4); }, u".exe"},
        ExtractCase{"RightTooMany", [](const CString& s) { return s.Right(50); }, u"Tindral.exe"},
        ExtractCase{"RightNegative", [](const CString& s) { return s.Right(-3); }, u""}),
    [](const testing::TestParamInfo<ExtractCase>& info) { return info.param.name; });

TEST(CStringTest, FindsFromTheFrontAndTheBack) {
    const CString path(u"\\FlashDisk\\tools\\x.exe");
    // The backslashes stand at 0, 10 and 16. The result counts from the start of the string even
    // when the search begins later, so starting at 1 gives 10.
    EXPECT_EQ(0, path.Find(u'\\'));
    EXPECT_EQ(10, path.Find(u'\\', 1));
    EXPECT_EQ(-1, path.Find(u'\\', 17));
    // A negative start finds nothing; unlike in Mid, it is not moved to 0.
    EXPECT_EQ(-1, path.Find(u'\\', -1));
    EXPECT_EQ(16, path.ReverseFind(u'\\'));
    EXPECT_EQ(-1, path.ReverseFind(u'/'));
    EXPECT_EQ(11, path.Find(u"tools"));
    EXPECT_EQ(-1, path.Find(u"tools", 12));
    EXPECT_EQ(0, path.Find(u""));
    EXPECT_EQ(-1, CString().ReverseFind(u'a'));
}

TEST(CStringTest, ComparesWithAndWithoutCase) {
    const CString name(u"FlashDisk");
    EXPECT_EQ(0, name.Compare(u"FlashDisk"));
    // The expected side comes first, so EXPECT_GT(0, x) requires a negative result and
    // EXPECT_LT(0, x) a positive one.
    EXPECT_GT(0, name.Compare(u"flashdisk")) << "'F' sorts before 'f'";
    EXPECT_LT(0, name.Compare(u"Flash"));
    EXPECT_EQ(0, name.CompareNoCase(u"FLASHDISK"));
    EXPECT_GT(0, name.CompareNoCase(u"flashdiskdata"));
    EXPECT_LT(0, name.CompareNoCase(u"flash"));
    // The first difference decides, 'd' against 'e', although the name is the longer string.
    EXPECT_GT(0, name.CompareNoCase(u"Flashe"));
    EXPECT_TRUE(name == u"FlashDisk");
    EXPECT_TRUE(name != CString(u"Flashdisk"));
}

TEST(CStringTest, FormatsAndGrowsPastAnyFixedBuffer) {
    CString message;
    message.Format(u"Confirm to shutdown process:%s", u"\\FlashDisk\\tool.exe");
    EXPECT_EQ(u"Confirm to shutdown process:\\FlashDisk\\tool.exe", text(message));
    // Covers a negative number, upper-case hexadecimal padded to four digits and a single UTF-16
    // character.
    message.Format(u"%d-%04X-%c", -12, 0xBEEFu, u'z');
    EXPECT_EQ(u"-12-BEEF-z", text(message));

    // With its two brackets the result has 1002 characters.
    const std::u16string longText(1000, u'w');
    message.Format(u"<%s>", longText.c_str());
    EXPECT_EQ(u"<" + longText + u">", text(message));
}

TEST(CStringTest, BufferProtocolTakesTheLengthGiven) {
    CString name(u"abc");
    // Asking for 10 gives room for 10 characters and a terminator, so buffer[10] may be written.
    // The pointer is good until ReleaseBuffer, which is why it is fetched again below.
    LPWSTR buffer = name.GetBuffer(10);
    for (int i = 0; i < 10; ++i) buffer[i] = static_cast<WCHAR>(u'0' + i);
    buffer[10] = 0;
    name.ReleaseBuffer();
    EXPECT_EQ(u"0123456789", text(name));

    // Asking for fewer characters than the string has does not cut it; the terminator written at
    // index 2 does.
    buffer = name.GetBuffer(4);
    buffer[2] = 0;
    name.ReleaseBuffer();
    EXPECT_EQ(u"01", text(name)) << "up to the first terminator";

    name.GetBuffer(8);
    // An explicit length takes the place of the search for a terminator, so "01" becomes "0".
    name.ReleaseBuffer(1);
    EXPECT_EQ(u"0", text(name));
}

}  // namespace
