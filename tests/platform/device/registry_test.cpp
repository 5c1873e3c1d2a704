/*
 * Exercises the registry calls against process-wide state and checks the results twice: through
 * the Win32 calls themselves and through the static queries of Registry, which need no key handle.
 * The fixture resets that state around each test, so a test starts without the keys of the one
 * before. Tests that care about leaks compare platform::openHandleCount() before and after. The
 * last test writes from several threads and reads back only when they have all finished.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/handles.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

using platform::Registry;

class RegistryTest : public testing::Test {
  protected:
    void SetUp() override { Registry::reset(); }
    void TearDown() override { Registry::reset(); }

    // Returns a handle the caller has to close. A failure is only recorded by EXPECT_EQ, so the
    // test runs on with whatever the call left in `key`, which starts as null.
    static HKEY create(LPCWSTR path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, u"", 0, 0, nullptr,
                                                 &key, disposition));
        return key;
    }
};

// `data` holds the raw stored bytes, so its size is also the size a query must report. A string
// row therefore spells out its UTF-16 code units low byte first and counts the terminator: "QRV"
// takes 8 bytes.
struct ValueRow {
    const char* name;
    LPCWSTR valueName;
    DWORD type;
    std::vector<BYTE> data;
};

TEST_F(RegistryTest, ValuesOfEveryTypeReadBackAsWritten) {
    const ValueRow rows[] = {
        {"string with terminator", u"Prefix", REG_SZ, {'Q', 0, 'R', 0, 'V', 0, 0, 0}},
        {"dword", u"Index", REG_DWORD, {1, 0, 0, 0}},
        {"binary", u"Blob", REG_BINARY, {0xDE, 0xAD, 0x00, 0xBE, 0xEF}},
        {"empty binary", u"Nothing", REG_BINARY, {}},
        {"default value", u"", REG_DWORD, {7, 6, 5, 4}},
    };
    HKEY key = create(u"Drivers\\BuiltIn\\QRV");
    // Every row is written before the first one is read, so a value that overwrote a neighbour, or
    // the unnamed default value, would show in the second loop.
    for (const auto& row : rows)
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, row.valueName, 0, row.type, row.data.data(),
                                                static_cast<DWORD>(row.data.size())))
            << row.name;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The longest row has 8 bytes, so buffer[size] below stays inside the 16. Finding 0xCC
        // there shows that the query wrote nothing past the value, and for the empty row that it
        // wrote nothing at the start either.
        BYTE buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), 0xCC);
        DWORD type = 0;
        DWORD size = sizeof buffer;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegQueryValueExW(key, row.valueName, nullptr, &type, buffer, &size));
        EXPECT_EQ(row.type, type);
        // Has to stop the test on a mismatch, because `size` bounds the copy and the index in the
        // next two checks.
        ASSERT_EQ(row.data.size(), size);
        EXPECT_EQ(row.data, std::vector<BYTE>(buffer, buffer + size));
        EXPECT_EQ(0xCC, buffer[size]);
    }
    // Key and value names match in any case, and the stored terminator is not part of the returned
    // text: 8 bytes become three characters.
    EXPECT_EQ(u"QRV", Registry::stringValue(u"Drivers\\BuiltIn\\QRV", u"prefix"));
    EXPECT_EQ(1u, Registry::dwordValue(u"drivers\\builtin\\qrv", u"Index"));
    // A string asked for as a dword gives no value; its first four bytes are not taken for a
    // number.
    EXPECT_EQ(std::nullopt, Registry::dwordValue(u"Drivers\\BuiltIn\\QRV", u"Prefix"));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

TEST_F(RegistryTest, SizeProbeReportsTheNeededSizeAndShortBufferIsLeftAlone) {
    HKEY key = create(u"Probe");
    const BYTE data[] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Six", 0, REG_BINARY, data, sizeof data));

    DWORD type = 0;
    // With no buffer the query is a pure size probe: it succeeds although the size passed in is 0,
    // and raises that size to 6.
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Six", nullptr, &type, nullptr, &size));
    EXPECT_EQ(6u, size);
    EXPECT_EQ(REG_BINARY, type);

    // One byte too few. The call fails, still reports the 6 bytes it needs, and copies no partial
    // data, so the nines survive.
    BYTE small[5] = {9, 9, 9, 9, 9};
    size = sizeof small;
    EXPECT_EQ(ERROR_MORE_DATA, RegQueryValueExW(key, u"Six", nullptr, nullptr, small, &size));
    EXPECT_EQ(6u, size);
    for (BYTE b : small) EXPECT_EQ(9, b);

    // A buffer without a size pointer is refused, since the call could not know how many bytes
    // fit.
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              RegQueryValueExW(key, u"Six", nullptr, nullptr, small, nullptr));
    RegCloseKey(key);
}

TEST_F(RegistryTest, CreateOpensAnExistingKeyWhateverTheCase) {
    DWORD disposition = 0;
    HKEY first = create(u"Drivers\\BuiltIn\\QRV", &disposition);
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    const DWORD one = 1;
    RegSetValueExW(first, u"Order", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    // `disposition` still holds REG_CREATED_NEW_KEY here, so the next check also proves that the
    // second call wrote to it.
    HKEY second = create(u"DRIVERS\\builtin\\Qrv", &disposition);
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    DWORD value = 0;
    DWORD size = sizeof value;
    // The value was set through `first` and is read through `second`: two handles, one key.
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(second, u"ORDER", nullptr, nullptr,
                                              reinterpret_cast<LPBYTE>(&value), &size));
    EXPECT_EQ(1u, value);

    HKEY opened = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"drivers\\BUILTIN", 0, 0, &opened));
    HKEY child = nullptr;
    // The path is taken relative to the handle given, so "qrv" is looked up below Drivers\BuiltIn.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(opened, u"qrv", 0, 0, &child));
    for (HKEY key : {first, second, opened, child}) EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(key));
}

// The two handles the error rows work with: `open` is a live key, `closed` is the value of a
// handle already given back.
struct Keys {
    HKEY open;
    HKEY closed;
};

// `call` is a plain function pointer, so the lambdas in the table can capture nothing and get
// their handles through the argument.
struct ErrorRow {
    const char* name;
    LONG (*call)(const Keys& keys);
    LONG expected;
};

TEST_F(RegistryTest, BadRequestsReportTheirErrorAndChangeNothing) {
    const ErrorRow rows[] = {
        {"open a missing key",
         [](const Keys&) {
             HKEY k = nullptr;
             return RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers\\Missing", 0, 0, &k);
         },
         ERROR_FILE_NOT_FOUND},
        {"query a missing value",
         [](const Keys& keys) {
             DWORD size = 0;
             return RegQueryValueExW(keys.open, u"Missing", nullptr, nullptr, nullptr, &size);
         },
         ERROR_FILE_NOT_FOUND},
        {"set through a closed handle",
         [](const Keys& keys) {
             // The data is a well-formed dword, which leaves the closed handle as the only reason
             // to fail.
             const DWORD v = 0;
             return RegSetValueExW(keys.closed, u"X", 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&v), 4);
         },
         ERROR_INVALID_HANDLE},
        {"dword of three bytes",
         [](const Keys& keys) {
             const BYTE v[3] = {};
             return RegSetValueExW(keys.open, u"X", 0, REG_DWORD, v, 3);
         },
         ERROR_INVALID_PARAMETER},
        {"unsupported type",
         [](const Keys& keys) {
             // Four bytes, as a valid dword would have, so that the refusal can only come from the
             // type.
             const BYTE v[4] = {};
             return RegSetValueExW(keys.open, u"X", 0, 7, v, 4);
         },
         ERROR_INVALID_PARAMETER},
        {"create with an empty name inside the path",
         [](const Keys&) {
             HKEY k = nullptr;
             return RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A\\\\B", 0, u"", 0, 0, nullptr, &k,
                                    nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"create without a result pointer",
         [](const Keys&) {
             return RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"A", 0, u"", 0, 0, nullptr, nullptr,
                                    nullptr);
         },
         ERROR_INVALID_PARAMETER},
        {"delete a missing key",
         [](const Keys&) { return RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Drivers\\Missing"); },
         ERROR_FILE_NOT_FOUND},
        {"close a handle that is no key",
         [](const Keys&) { return RegCloseKey(reinterpret_cast<HKEY>(INVALID_HANDLE_VALUE)); },
         ERROR_INVALID_HANDLE},
    };
    HKEY key = create(u"Drivers");
    HKEY closed = create(u"Closed");
    RegCloseKey(closed);
    // Counted after both keys are set up, so a difference after the loop comes from a row that
    // failed and still left a handle behind.
    const auto handles = platform::openHandleCount();
    for (const auto& row : rows) EXPECT_EQ(row.expected, row.call({key, closed})) << row.name;
    EXPECT_EQ(handles, platform::openHandleCount());
    // Two rows name A in a create that fails. Neither may leave it behind, not even the one whose
    // path goes wrong only after its first part.
    EXPECT_FALSE(Registry::keyExists(u"A"));
    EXPECT_EQ(std::nullopt, Registry::value(u"Drivers", u"X"));
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteRemovesTheSubtreeAndOpenKeysReportDeleted) {
    HKEY parent = create(u"Drivers\\BuiltIn\\QRV");
    // A second handle, below the key to be deleted, shows that handles into the subtree are
    // affected like the one on the key itself.
    HKEY child = create(u"Drivers\\BuiltIn\\QRV\\Sub");
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"drivers\\builtin\\qrv"));
    EXPECT_FALSE(Registry::keyExists(u"Drivers\\BuiltIn\\QRV"));
    EXPECT_FALSE(Registry::keyExists(u"Drivers\\BuiltIn\\QRV\\Sub"));
    EXPECT_TRUE(Registry::keyExists(u"Drivers\\BuiltIn"));

    // Both handles outlive their keys. They report ERROR_KEY_DELETED instead of
    // ERROR_INVALID_HANDLE, and they still have to be closed, which succeeds.
    const DWORD v = 1;
    EXPECT_EQ(ERROR_KEY_DELETED,
              RegSetValueExW(child, u"X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4));
    DWORD size = 0;
    // X was never stored, yet the answer is not ERROR_FILE_NOT_FOUND: the deleted key takes
    // precedence over the missing value.
    EXPECT_EQ(ERROR_KEY_DELETED, RegQueryValueExW(parent, u"X", nullptr, nullptr, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(parent));
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(child));

    DWORD disposition = 0;
    HKEY again = create(u"Drivers\\BuiltIn\\QRV", &disposition);
    EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
    RegCloseKey(again);
}

TEST_F(RegistryTest, ClosingEveryKeyLeavesNoHandle) {
    const auto before = platform::openHandleCount();
    HKEY key = create(u"Drivers\\BuiltIn\\QRV");
    HKEY opened = nullptr;
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Drivers", 0, 0, &opened);
    // One handle for each call: creating a path of three parts does not leave handles to the two
    // parents.
    EXPECT_EQ(before + 2, platform::openHandleCount());
    RegCloseKey(key);
    RegCloseKey(opened);
    EXPECT_EQ(before, platform::openHandleCount());
    // Closing the predefined root succeeds although no call opened it.
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(HKEY_LOCAL_MACHINE));
}

TEST_F(RegistryTest, ConcurrentWritersEachKeepTheirValues) {
    constexpr int kThreads = 8;
    constexpr DWORD kValues = 200;
    auto keyPath = [](int t) { return platform::toUtf16("Load\\T" + std::to_string(t)); };
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs.
        writers.emplace_back([t, keyPath] {
            // The key is created, or opened again, and closed for every value, so the eight
            // threads keep meeting in the shared parent Load and in the handle bookkeeping.
            // Results are not checked here; a call that failed shows up below as a missing value.
            for (DWORD i = 0; i < kValues; ++i) {
                HKEY key = nullptr;
                RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyPath(t).c_str(), 0, u"", 0, 0, nullptr, &key,
                                nullptr);
                const auto name = platform::toUtf16("V" + std::to_string(i));
                RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i),
                               4);
                RegCloseKey(key);
            }
        });
    }
    // All writers must be done before the read back, which expects the full 8 x 200 values.
    for (auto& writer : writers) writer.join();
    for (int t = 0; t < kThreads; ++t)
        for (DWORD i = 0; i < kValues; ++i)
            ASSERT_EQ(i,
                      Registry::dwordValue(keyPath(t), platform::toUtf16("V" + std::to_string(i))));
}

}  // namespace
