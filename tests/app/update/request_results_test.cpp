// What the update worker makes of a driver result that is true but not 1: failure for the
// dismount and the remount, which must answer exactly 1, success for the picture's write and
// read-back. A stand-in driver gives the results.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/debug_log.h"
#include "update_fixture.h"

namespace updatetest {
namespace {

constexpr LPCWSTR kPicturePath = u"\\Storage Card\\boot.bmp";
constexpr UINT kIconHand = 0x10;
constexpr UINT kIconAsterisk = 0x40;

struct ResultsCase {
    const char* name;
    const char* driver;  // the stand-in's file
    std::vector<BoxSeen> boxes;
    std::vector<const char*> requests;  // as the stand-in prints them, in order
};

void PrintTo(const ResultsCase& row, std::ostream* out) { *out << row.name; }

const ResultsCase kCases[] = {
    {"DismountAnsweringTwo",
     STAND_IN_DISMOUNT_TWO,
     {{u"Uninstall FlashDisk failure!", u"Error", kIconHand, 3, u"Unmount the partition error"}},
     {"stand-in request 801"}},
    {"MountAnsweringTwo",
     STAND_IN_MOUNT_TWO,
     {{u"Windows CE Boot picture updated successfully!", u"Success", kIconAsterisk, 35,
       u"Load partition error\r\n"}},
     {"stand-in request 801", "stand-in request 803", "stand-in request 804",
      "stand-in request 802"}},
};

class RequestResults : public UpdateFixture, public testing::WithParamInterface<ResultsCase> {};

TEST_P(RequestResults, CountOnlyOneAsSuccessForTheDismountAndTheMount) {
    std::filesystem::copy_file(GetParam().driver, hostPath(u"\\Windows\\quorvel.dll"),
                               std::filesystem::copy_options::overwrite_existing);
    writeDeviceFile(kPicturePath, bootPictureFile(headerFor(4, 3), 24, 5));
    platform::DebugCapture log;

    EXPECT_EQ(runUpdate(kPicturePath), GetParam().boxes);
    std::string requests;
    for (const char* request : GetParam().requests) requests += std::string(request) + "\r\n";
    std::string seen;
    for (std::size_t at = log.text().find("stand-in request"); at != std::string::npos;
         at = log.text().find("stand-in request", at + 1))
        seen += log.text().substr(at, log.text().find('\n', at) - at + 1);
    EXPECT_EQ(seen, requests);
    expectDriverRemoved();
}

INSTANTIATE_TEST_SUITE_P(StandIn, RequestResults, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace updatetest
