/*
 * Takes one update through a ProgramDriver made for this call and returns the boxes it saw, the
 * problem it met and whether the update succeeded.
 */
#include "program/update_steps.h"

namespace emulator {
namespace {

constexpr const char16_t* kSuccessText = u"Windows CE Boot picture updated successfully!";

}  // namespace

UpdateSteps takeUpdateSteps(ProgramRun& program, const std::string& picturePath,
                            bool cancelProcesses, int timeoutMs, std::ostream& warnings) {
    ProgramDriver driver(program, timeoutMs, warnings);
    // Each step is taken only if the one before it returned true; close() follows in either case.
    if (driver.passStartUp(cancelProcesses) && driver.typePicturePath(picturePath) &&
        driver.press(MainButton::update))
        driver.answerUntilMainDialog();
    driver.close();
    return {driver.messages(), driver.problem(),
            driver.sawText(kSuccessText) && driver.problem().empty()};
}

}  // namespace emulator
