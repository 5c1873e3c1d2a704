// Resources of the program's module: registered by the build, found by number or by name
// (names without regard to case), their bytes served in place.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/resources.h"

namespace {

// These arrays must outlive every lookup, because the registry serves their own addresses and
// makes no copy.
const unsigned char fileBytes[] = {0x7F, 'E', 'L', 'F', 0, 1, 2, 3};
const unsigned char dialogBytes[] = {1, 2, 3};
const unsigned char namedBytes[] = {9};

// Constructing an entry registers the resource, so these three are in place before any test runs.
// The objects are not used again by name.
const platform::ResourceEntry fileResource(u"FILE", 134, fileBytes, sizeof fileBytes);
// RT_DIALOG is a number carried in a pointer, so it is turned into an id and not read as text.
const platform::ResourceEntry dialogResource(platform::ResourceId::fromPointer(RT_DIALOG), 7001,
                                             dialogBytes, sizeof dialogBytes);
const platform::ResourceEntry namedResource(u"Skins", u"Pressed", namedBytes, sizeof namedBytes);

struct LookupCase {
    const char* name;
    // This and `type` hold either a string or a number packed by MAKEINTRESOURCEW. They must not
    // be read as text without knowing which, and PrintTo shows only the row's name.
    LPCWSTR resourceName;
    LPCWSTR type;
    const unsigned char* bytes;
    DWORD size;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

class ResourceLookupTest : public testing::TestWithParam<LookupCase> {};

// Follows the usual chain: find gives a resource handle, which yields the size and, through load
// and lock, the address of the bytes.
TEST_P(ResourceLookupTest, FindsTheRegisteredBytesInPlace) {
    const LookupCase& c = GetParam();
    const HMODULE module = GetModuleHandleW(nullptr);
    const HRSRC resource = FindResourceW(module, c.resourceName, c.type);
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(c.size, SizeofResource(module, resource));
    const HGLOBAL data = LoadResource(module, resource);
    // Compares addresses, not contents, so even a perfect copy of the bytes would fail.
    EXPECT_EQ(static_cast<const void*>(c.bytes), LockResource(data));
}

INSTANTIATE_TEST_SUITE_P(
    Registered, ResourceLookupTest,
    testing::Values(LookupCase{"NumberedInNamedType", MAKEINTRESOURCEW(134), u"FILE", fileBytes,
                               sizeof fileBytes},
                    LookupCase{"TypeNameInOtherCase", MAKEINTRESOURCEW(134), u"file", fileBytes,
                               sizeof fileBytes},
                    LookupCase{"NumberedType", MAKEINTRESOURCEW(7001), RT_DIALOG, dialogBytes,
                               sizeof dialogBytes},
                    LookupCase{"NamesOnly", u"PRESSED", u"skins", namedBytes, sizeof namedBytes},
                    LookupCase{"ModuleGivenAsNull", MAKEINTRESOURCEW(7001), RT_DIALOG, dialogBytes,
                               sizeof dialogBytes}),
    [](const testing::TestParamInfo<LookupCase>& info) { return info.param.name; });

struct MissingCase {
    const char* name;
    LPCWSTR resourceName;
    LPCWSTR type;
};

void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }

class MissingResourceTest : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingResourceTest, IsNotFound) {
    // Clears the error first so that the code checked below must come from this lookup.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, FindResourceW(nullptr, GetParam().resourceName, GetParam().type));
    EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND), GetLastError());
}

// Number, name and type have to match together: 134 exists, but only under FILE, and the text
// "134" is not the number 134.
INSTANTIATE_TEST_SUITE_P(
    Unregistered, MissingResourceTest,
    testing::Values(MissingCase{"OtherNumber", MAKEINTRESOURCEW(135), u"FILE"},
                    MissingCase{"OtherType", MAKEINTRESOURCEW(134), RT_RCDATA},
                    MissingCase{"NumberWhereANameIs", MAKEINTRESOURCEW(1), u"Skins"},
                    MissingCase{"NameWhereANumberIs", u"134", u"FILE"}),
    [](const testing::TestParamInfo<MissingCase>& info) { return info.param.name; });

TEST(ResourceTest, ForeignModuleOrResourceIsRefused) {
    // A made-up value that is neither null nor the program's module.
    const auto foreign = reinterpret_cast<HMODULE>(0x4000);
    EXPECT_EQ(nullptr, FindResourceW(foreign, MAKEINTRESOURCEW(134), u"FILE"));
    const HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(134), u"FILE");
    ASSERT_NE(nullptr, resource);
    EXPECT_EQ(nullptr, LoadResource(foreign, resource));
    EXPECT_EQ(0u, SizeofResource(foreign, resource));

    // Points at real resource bytes but was not returned by FindResourceW. Refusing it takes more
    // than a null check: the handle has to be recognised as a registered resource.
    const auto bogus = reinterpret_cast<HRSRC>(const_cast<unsigned char*>(fileBytes));
    EXPECT_EQ(nullptr, LoadResource(nullptr, bogus));
    EXPECT_EQ(0u, SizeofResource(nullptr, bogus));
}

TEST(ResourceTest, RegisteringAgainReplacesTheBytes) {
    // Static because the registration remains after the test has returned and still refers to
    // these bytes.
    static const unsigned char first[] = {1, 2};
    static const unsigned char second[] = {3, 4, 5};
    // Uses a number that no other test here looks up, so replacing its bytes cannot disturb them.
    platform::registerResource(u"FILE", 9100, first, sizeof first);
    const HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(9100), u"FILE");
    // The type differs only in case and therefore names the same resource. The handle found
    // earlier stays valid and now leads to the 3 new bytes.
    platform::registerResource(u"file", 9100, second, sizeof second);
    EXPECT_EQ(resource, FindResourceW(nullptr, MAKEINTRESOURCEW(9100), u"FILE"));
    EXPECT_EQ(3u, SizeofResource(nullptr, resource));
    EXPECT_EQ(static_cast<const void*>(second), LockResource(LoadResource(nullptr, resource)));
}

}  // namespace
