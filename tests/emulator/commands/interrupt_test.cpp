// SIGINT, SIGTERM and SIGHUP at a known point inside each subcommand, sent to tindral run as a
// user runs it. A row starts tindral, waits until it has reached the point (a scratch folder in
// $TMPDIR, the picture copy on the device, a screenshot the script saved, a dump that cannot go
// on because nobody reads or writes the pipe on the other side), sends the signal and checks
// what is left: status 5, one "interrupted:" line, nothing of tindral's in the folder or in
// $TMPDIR, the device folder as a power cut leaves it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "emulator/commands/ready_picture.h"
#include "emulator/temporary_folder.h"

namespace emulator {
namespace {

namespace fs = std::filesystem;

// Every entry below `folder`, as relative names.
std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code failed;
    for (auto entry = fs::recursive_directory_iterator(folder, failed);
         entry != fs::recursive_directory_iterator(); entry.increment(failed))
        names.push_back(entry->path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool hasEntryStartingWith(const fs::path& folder, const std::string& prefix) {
    for (const std::string& name : entriesOf(folder))
        if (name.starts_with(prefix)) return true;
    return false;
}

// tindral started with its arguments, $TMPDIR set, standard error to a file, and its standard
// input and output on pipes that this side holds (so that a run reading or writing them waits).
class Started {
  public:
    Started(const std::vector<std::string>& arguments, const fs::path& tmp, const fs::path& log) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            const int errors = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errors, STDERR_FILENO);
            setenv("TMPDIR", tmp.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(TINDRAL_EXECUTABLE)};
            for (const std::string& argument : arguments)
                argv.push_back(const_cast<char*>(argument.c_str()));
            argv.push_back(nullptr);
            execv(TINDRAL_EXECUTABLE, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Started() {
        if (input_ >= 0) close(input_);
        close(output_);
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    int input() const { return input_; }
    // Waits (for minutes at most: a machine under load is slow, a missed point is not) until
    // `reached` holds; false when tindral ended first or it never did.
    bool waitUntil(const std::function<bool()>& reached) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (reached()) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                ended_ = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    // Sends `signal` and returns the exit status (-1 when killed by a signal).
    int interrupt(int signal) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool ended_ = false;
};

struct Folders {
    fs::path device;   // an existing device with the EC F1 chip
    fs::path tmp;      // tindral's $TMPDIR
    fs::path work;     // where the test keeps its own files
    fs::path picture;  // a ready picture in `work`
};

struct InterruptRow {
    const char* name;
    int signal;
    std::function<std::vector<std::string>(const Folders&)> arguments;
    std::function<bool(const Folders&)> reached;
    // What follows the "interrupted: " of the line.
    const char* interrupted;
    // Anything more to check afterwards; `before` is the device folder's listing beforehand.
    std::function<void(const Folders&, const std::vector<std::string>& before)> check;
};

std::ostream& operator<<(std::ostream& out, const InterruptRow& row) { return out << row.name; }

class InterruptTest : public testing::TestWithParam<InterruptRow> {
  protected:
    void SetUp() override {
        folders_ = {work_.path() / "device", work_.path() / "tmp", work_.path() / "own",
                    work_.path() / "own" / "picture.bmp"};
        fs::create_directories(folders_.tmp);
        fs::create_directories(folders_.work);
        ReadyPicture(120, 90).write(folders_.picture);
        const std::string make = std::string(TINDRAL_EXECUTABLE) +
                                 " nand info -q --create --chip 'EC F1' --device '" +
                                 folders_.device.string() + "' > /dev/null 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
    }

    Folders folders_;

  private:
    TemporaryFolder work_;
};

TEST_P(InterruptTest, IsAPowerCutThatLeavesNothingOfTindralsBehind) {
    const InterruptRow& row = GetParam();
    const std::vector<std::string> before = entriesOf(folders_.device);
    const fs::path log = folders_.work / "errors.txt";
    Started tindral(row.arguments(folders_), folders_.tmp, log);
    ASSERT_TRUE(tindral.waitUntil([&] { return row.reached(folders_); }))
        << "tindral did not reach the point: "
        << (std::stringstream() << std::ifstream(log).rdbuf()).str();
    EXPECT_EQ(tindral.interrupt(row.signal), 5);

    const std::string errors = (std::stringstream() << std::ifstream(log).rdbuf()).str();
    const std::string line = "tindral: interrupted: " + std::string(row.interrupted);
    EXPECT_EQ(errors.substr(errors.find("tindral: interrupted: "), line.size()), line) << errors;
    EXPECT_EQ(errors.find("tindral: interrupted: ", errors.find("interrupted: ") + 1),
              std::string::npos)
        << "one line: " << errors;
    EXPECT_EQ(entriesOf(folders_.tmp), std::vector<std::string>{}) << "left in $TMPDIR";
    if (fs::exists(folders_.device / "Storage Card")) {
        EXPECT_EQ(entriesOf(folders_.device / "Storage Card"), std::vector<std::string>{});
    }
    EXPECT_EQ(fs::file_size(folders_.device / "nand.bin"), 138412032u);
    if (row.check) row.check(folders_, before);
}

std::vector<std::string> on(const Folders& folders, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--device", folders.device.string()});
    return arguments;
}

// The program runs on the snapshot in $TMPDIR: it has written its driver library there.
bool programRunsOnASnapshot(const Folders& folders) {
    for (const std::string& name : entriesOf(folders.tmp))
        if (name.starts_with("tindral-snapshot-") && name.ends_with("/Windows/quorvel.dll"))
            return true;
    return false;
}

void deviceUnchanged(const Folders& folders, const std::vector<std::string>& before) {
    EXPECT_EQ(entriesOf(folders.device), before);
}

// The chip shows busy long after each operation, so that an update takes seconds (and boot,
// which reads the whole picture before the program starts, somewhat less).
constexpr const char* kSlowChip = "busy=100000";
constexpr const char* kSlowReads = "busy=10000";

const InterruptRow kRows[] = {
    {"UpdateCopyOnTheCard", SIGINT,
     [](const Folders& f) {
         return on(f, {"update", "-q", "--fault", kSlowChip, f.picture.string()});
     },
     [](const Folders& f) {
         return fs::exists(f.device / "Windows" / "quorvel.dll") &&
                fs::exists(f.device / "Storage Card" / "picture.bmp");
     },
     "power cut ",
     [](const Folders& f, const std::vector<std::string>&) {
         EXPECT_TRUE(fs::exists(f.device / "Windows" / "quorvel.dll"))
             << "the device's own file stays as the power cut left it";
     }},
    {"UpdateOnASnapshot", SIGTERM,
     [](const Folders& f) {
         return on(f, {"update", "-q", "--snapshot", "--fault", kSlowChip, f.picture.string()});
     },
     programRunsOnASnapshot, "power cut ", deviceUnchanged},
    {"ScriptedRunWaitingForABox", SIGHUP,
     [](const Folders& f) {
         std::ofstream(f.work / "script.txt")
             << "screenshot " << (f.work / "ready.png").string() << "\nexpect-message never\n";
         return on(f,
                   {"run", "-q", "--timeout", "600", "--script", (f.work / "script.txt").string()});
     },
     [](const Folders& f) { return fs::exists(f.work / "ready.png"); },
     "power cut before any program or erase\n", nullptr},
    {"BootOnItsSnapshot", SIGINT,
     [](const Folders& f) {
         return on(f, {"boot", "-q", "--fault", kSlowReads, (f.work / "boot.png").string()});
     },
     // The preview may be over when the signal comes: the line then says the run had ended.
     programRunsOnASnapshot, "",
     [](const Folders& f, const std::vector<std::string>& before) {
         deviceUnchanged(f, before);
         // The screen may have been saved before the signal came; never a part of it.
         std::vector<std::string> own = entriesOf(f.work);
         std::erase(own, "boot.png");
         EXPECT_EQ(own, (std::vector<std::string>{"errors.txt", "picture.bmp"}));
     }},
    {"SweepWithItsRuns", SIGINT,
     [](const Folders& f) {
         return on(f, {"sweep", "-j", "2", f.picture.string()});
     },
     [](const Folders& f) { return hasEntryStartingWith(f.tmp, "tindral-sweep-"); },
     "the sweep stopped; its runs and their device copies are removed\n", deviceUnchanged},
    // The spare areas go to standard output, which nobody reads: the dump waits half written.
    {"ExportWithItsDumpHalfWritten", SIGINT,
     [](const Folders& f) {
         return on(f, {"nand", "export", "-q", "--oob", "-", (f.work / "dump.bin").string()});
     },
     [](const Folders& f) { return hasEntryStartingWith(f.work, ".dump.bin.partial-"); },
     "nand export stopped before the dump was complete; no dump is left\n",
     [](const Folders& f, const std::vector<std::string>&) {
         EXPECT_EQ(entriesOf(f.work), (std::vector<std::string>{"errors.txt", "picture.bmp"}));
     }},
};

INSTANTIATE_TEST_SUITE_P(Rows, InterruptTest, testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// An import from standard input that waits for the rest of the dump: the half-made image and
// the folder the import made go.
TEST(InterruptImportTest, AnImportCutShortLeavesNoImageAndNoFolder) {
    const TemporaryFolder work;
    const fs::path device = work.path() / "imported";
    fs::create_directories(work.path() / "tmp");
    Started tindral({"nand", "import", "--chip", "EC F1", "--device", device.string(), "-"},
                    work.path() / "tmp", work.path() / "errors.txt");
    const std::vector<char> half(138412032 / 2, '\xFF');
    std::size_t sent = 0;
    while (sent < half.size()) {
        const ssize_t done = write(tindral.input(), half.data() + sent, half.size() - sent);
        ASSERT_GT(done, 0);
        sent += static_cast<std::size_t>(done);
    }
    ASSERT_TRUE(
        tindral.waitUntil([&] { return hasEntryStartingWith(device, ".nand.bin.partial-"); }));
    EXPECT_EQ(tindral.interrupt(SIGINT), 5);
    EXPECT_FALSE(fs::exists(device));
    EXPECT_EQ(entriesOf(work.path() / "tmp"), std::vector<std::string>{});
}

}  // namespace
}  // namespace emulator
