// tz9050lb print run as a process on a machine with the package installed:
// exit statuses and messages for bad input, the user's options as the
// plug-in received them (in the job stream and in [JobInfo] of the shared
// settings file), and the pixels of the input in the decoded black plane;
// on a machine without it, what printing to a file does without the queue.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/spooler/spooler.h"
#include "tests/support/installed_machine.h"
#include "tests/support/processes.h"
#include "tests/tools/stream_fixture.h"
#include "tools/jobstream/jbig_planes.h"
#include "tools/jobstream/job_stream.h"
#include "tools/tz9050lb/page_images.h"

namespace tz::test::tools {
namespace {

const std::string kTool = TZ_BIN_DIR "/tz9050lb";
constexpr const char16_t* kSettingsFile = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\TZ9050LB_SMD.DAT";
constexpr const char16_t* kProgramFolder = u"C:\\Program Files (x86)\\KESTRO\\TZ9050LB";

// A custom paper of 20 x 30 mm: 5 mm off each side leaves 10 x 20 mm, at
// 600 dpi 100 x 600 / 254 = 236 by 200 x 600 / 254 = 472 pixels.
constexpr uint32_t kSmallWidth = 236;
constexpr uint32_t kSmallHeight = 472;

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

using Pixel = std::pair<uint32_t, uint32_t>;

// A program started in the background, its output in files.
class Background {
public:
    // `fileSizeLimit`: RLIMIT_FSIZE of the process (0: none), set by prlimit
    // before the program starts; a write past it kills the process with
    // SIGXFSZ.
    Background(std::vector<std::string> argv, const std::string& errPath, unsigned long fileSizeLimit = 0) {
        if (fileSizeLimit != 0)
            argv.insert(argv.begin(), {"/usr/bin/prlimit", "--fsize=" + std::to_string(fileSizeLimit), "--"});
        pid_ = StartProgram(argv, {}, "", errPath);
        if (pid_ <= 0) status_ = 127;  // as a program that could not be run
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() {
        if (pid_ > 0 && status_ == kRunning) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status, -signal when killed by a signal; a process still
    // running after the time given is killed and answers kRunning.
    int Wait(std::chrono::seconds bound = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (status_ == kRunning && std::chrono::steady_clock::now() < end) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status_;
    }
    static constexpr int kRunning = 1000;

private:
    pid_t pid_ = -1;
    int status_ = kRunning;
};

class ToolsPrint : public testing::Test {
protected:
    void SetUp() override {
        machine_ = dir_.File("machine");
        ::setenv("TZ9050LB_MACHINE", machine_.c_str(), 1);
        std::filesystem::create_directory(machine_);
        if (Installed()) {
            std::string error;
            ASSERT_TRUE(CopyInstalledMachine(machine_, error)) << error;
        }
        tz::machine::SetRoot(machine_);
        WriteFile(Pbm(), "P1\n3 2\n1 0 0\n0 0 1\n");
    }
    // Whether the machine has the package installed.
    virtual bool Installed() const { return true; }
    void TearDown() override {
        tz::machine::SetRoot("");
        ::unsetenv("TZ9050LB_MACHINE");
    }

    std::string Pbm() const { return dir_.File("page.pbm"); }
    std::string Job() const { return dir_.File("out.job"); }

    ToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), kTool);
        ToolRun run;
        run.status = RunProgram(args, dir_.File("stdout"), dir_.File("stderr"));
        run.out = ReadFile(dir_.File("stdout"));
        run.err = ReadFile(dir_.File("stderr"));
        return run;
    }
    // Prints the images to Job() with the options; the run must succeed.
    tz::jobstream::JobStream Print(std::vector<std::string> options, std::vector<std::string> images = {}) {
        std::vector<std::string> args = {"print", "-o", Job()};
        args.insert(args.end(), options.begin(), options.end());
        if (images.empty()) images.push_back(Pbm());
        args.insert(args.end(), images.begin(), images.end());
        const ToolRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const tz::jobstream::ParseResult parsed = tz::jobstream::ParseJobStream(ReadFile(Job()));
        EXPECT_TRUE(parsed.ok()) << parsed.error->message;
        return parsed.stream;
    }

    // The keys of a section of the shared settings file.
    std::map<std::string, std::string> Section(const std::string& name) {
        std::map<std::string, std::string> keys;
        const std::string text = ReadFile(tz::machine::HostPath(kSettingsFile));
        bool inside = false;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line[0] == '[') {
                inside = line == "[" + name + "]";
            } else if (inside && line.find('=') != std::string::npos) {
                keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
            }
        }
        return keys;
    }

    static std::set<Pixel> BlackPixels(const tz::jobstream::Page& page) {
        tz::jobstream::Bitmap bitmap;
        std::set<Pixel> pixels;
        const auto error = tz::jobstream::DecodePlane(page.black, bitmap);
        EXPECT_FALSE(error.has_value()) << error->message;
        if (error) return pixels;
        for (uint32_t y = 0; y < bitmap.height; ++y)
            for (uint32_t x = 0; x < bitmap.width; ++x)
                if (bitmap.Pixel(x, y)) pixels.insert({x, y});
        return pixels;
    }

    static std::string Value(const tz::jobstream::Page& page, const std::string& key) {
        for (const auto& s : page.statements)
            if (s.key == key) return s.value;
        return "(none)";
    }

    // A manual-duplex job of three pages, into a file: the spooler counts
    // the job's pages still to print, so the plug-in's total is 3 at every
    // page: odd, even, odd, each with its image, and after the third (3 is
    // odd and 3 pages are written) the blank even page, both planes the
    // fixed blank image, the page's size.
    void ExpectThreePagesOfManualDuplex() {
        const auto stream = Print({"--manual-duplex"}, {Pbm(), Pbm(), Pbm()});
        using tz::jobstream::PageSide;
        const PageSide sides[] = {PageSide::OddPage, PageSide::EvenPage, PageSide::OddPage, PageSide::EvenPage};
        ASSERT_EQ(stream.pages.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            SCOPED_TRACE(i + 1);
            const auto& page = stream.pages[i];
            EXPECT_EQ(page.side, sides[i]);
            EXPECT_EQ(page.width, 4960u);
            EXPECT_EQ(page.height, 7016u);
            if (i < 3) {
                EXPECT_EQ(BlackPixels(page), (std::set<Pixel>{{4959, 0}, {4957, 1}}));
            } else {
                EXPECT_EQ(page.black.bytes.size(), 128u);
                EXPECT_EQ(page.color.bytes.size(), 128u);
                EXPECT_TRUE(BlackPixels(page).empty());
            }
        }
    }

    // A job of more copies starts with their number and collation, in the
    // keys of its build, ahead of its one page.
    void ExpectCopiesInTheKeysOfTheBuild() {
        for (const bool net : {false, true}) {
            SCOPED_TRACE(net ? "network" : "USB");
            std::vector<std::string> options = {"--copies", "3"};
            if (net) options.push_back("--net");
            const auto stream = Print(options);
            EXPECT_EQ(stream.network, net);
            ASSERT_EQ(stream.prologue.size(), 2u);
            EXPECT_EQ(stream.prologue[0].Text(), std::string(net ? "NET." : "") + "Copies=3;");
            EXPECT_EQ(stream.prologue[1].Text(), std::string(net ? "NET." : "") + "Collate=Off;");
            EXPECT_EQ(stream.pages.size(), 1u);
        }
    }

    TempDir dir_;
    std::string machine_;
};

TEST_F(ToolsPrint, BadInputFailsWithAMessageAndNoStream) {
    WriteFile(dir_.File("cut.pbm"), "P4 16 4\n\x01\x02");
    WriteFile(dir_.File("text.txt"), "hello\n");
    const std::string noFolder = dir_.File("no/such/folder/out.job");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"print", "--bogus", "-o", Job(), Pbm()}, 2, "unknown option '--bogus'"},
        {{"print", "-o", Job()}, 2, "no page image"},
        {{"print", "-o", Job(), Pbm(), "--dpi"}, 2, "--dpi needs a value"},
        {{"print", "-o", Job(), dir_.File("missing.pbm")}, 1, "cannot read"},
        {{"print", "-o", Job(), dir_.File("text.txt")}, 1, "not a PBM, PGM, PPM or PNG image"},
        {{"print", "-o", Job(), dir_.File("cut.pbm")}, 1, "cut short"},
        {{"print", "-o", Job(), "--paper", "A9", Pbm()}, 2, "unknown paper 'A9'"},
        {{"print", "-o", Job(), "--paper", "5x30mm", Pbm()}, 2, "paper '5x30mm' is too small: a custom paper is 11 to 356 mm"},
        {{"print", "-o", Job(), "--paper", "10x10mm", Pbm()}, 2, "paper '10x10mm' is too small"},
        {{"print", "-o", Job(), "--paper", "20x357mm", Pbm()}, 2, "paper '20x357mm' is too large"},
        {{"print", "-o", Job(), "--zoom-paper", "20x30mm", Pbm()}, 2, "unknown zoom paper"},
        {{"print", "-o", Job(), "--dpi", "300", Pbm()}, 2, "--dpi must be 600 or 1200"},
        {{"print", "-o", Job(), "--zoom", "49", Pbm()}, 2, "--zoom must be"},
        {{"print", "-o", Job(), "--zoom", "201", Pbm()}, 2, "--zoom must be"},
        {{"print", "-o", Job(), "--poster", "3", Pbm()}, 2, "--poster must be 1, 2 or 4"},
        {{"print", "-o", Job(), "--darken", "3", Pbm()}, 2, "--darken must be"},
        {{"print", "-o", Job(), "--margins", "5", Pbm()}, 2, "--margins must be TOP,LEFT"},
        {{"print", "-o", Job(), "--margins", "5,100", Pbm()}, 2, "--margins must be TOP,LEFT"},
        {{"print", "-o", Job(), "--copies", "0", Pbm()}, 2, "--copies must be"},
        {{"print", "-o", Job(), "--copies", "2x", Pbm()}, 2, "--copies must be"},
        {{"print", "-o", Job(), "--watermark", "mark.bmp", Pbm()}, 1, "no file"},
        {{"print", "-o", Job(), "--letterhead", "../mark.bmp", Pbm()}, 2, "program folder"},
        {{"print", "-o", Job(), "--driver", dir_.File("text.txt"), Pbm()}, 1, "cannot load"},
        {{"print", "-o", noFolder, Pbm()}, 1, "cannot write"},
        {{"print", "-o", Job(), "--color", "blue", Pbm()}, 2, "--color must be red or green"},
        {{"print", "-o", Job(), "--color", "red", "--contrast", "3.5", Pbm()}, 2, "--contrast must be"},
        {{"print", "-o", Job(), "--color", "red", "--contrast", "1.25", Pbm()}, 2, "--contrast must be"},
        {{"print", "-o", Job(), "--contrast", "1.0", Pbm()}, 2, "--contrast needs --color"},
        {{"print", "-o", Job(), "--banded", "--color", "red", Pbm()}, 2, "--banded is for monochrome"},
        {{"print", "-o", Job(), "--poster", "2", "--banded", Pbm()}, 2, "--poster cannot be combined with --banded"},
        {{"print", "-o", Job(), "--poster", "4", "--color", "red", Pbm()}, 2,
         "--poster cannot be combined with --color"},
        {{"sample-page", dir_.File("s.pbm"), "--dpi", "300"}, 2, "--dpi must be 600 or 1200"},
        {{"sample-page", dir_.File("s.pbm"), "--paper", "A9"}, 2, "unknown paper 'A9'"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_FALSE(std::filesystem::exists(Job())) << c.message;
    }
    EXPECT_FALSE(std::filesystem::exists(noFolder));
}

TEST_F(ToolsPrint, HelpListsTheOptionsAndSaysWhatIsFramed) {
    const ToolRun run = Run({"print", "--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* option : {"-o OUT", "--net", "--paper NAME", "--dpi 600|1200", "--landscape", "--zoom PERCENT",
                               "--zoom-paper NAME", "--poster 1|2|4", "--rotate180", "--toner-save",
                               "--darken 0|1|2", "--margins TOP,LEFT", "--copies N", "--manual-duplex",
                               "--printer NAME", "--watermark FILE", "--letterhead FILE", "WaterMarkA4.bmp", "never FILE",
                               "the plug-in draws no letterhead", "by the copies ahead of the first page",
                               "Copies=N;Collate=On|Off;", "no job start or end event",
                               "An option left out takes what Printing Preferences kept for the queue",
                               "paper (default: the kept one, else A4)"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_NE(Run({"--help"}).out.find("print"), std::string::npos);
}

// The libraries that only some commands need are loaded by the runs that
// need them: help and a PBM page load none of them, a PNG page libpng only.
TEST_F(ToolsPrint, ARunLoadsOnlyTheLibrariesItsWorkNeeds) {
    ASSERT_EQ(Run({"sample-page", dir_.File("page.png"), "--paper", "20x30mm"}).status, 0);
    const std::vector<std::string> kLazy = {"libfreetype", "libfontconfig", "libsqlcipher", "libcrypto", "libpng"};
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> loaded;
    };
    const Case cases[] = {
        {{"--help"}, {}},
        {{"print", "-o", Job(), "--paper", "20x30mm", Pbm()}, {}},
        {{"print", "-o", Job(), "--paper", "20x30mm", dir_.File("page.png")}, {"libpng"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // The dynamic loader names every object it maps in LD_DEBUG_OUTPUT.<pid>.
        const std::string log = dir_.File("loader");
        std::filesystem::create_directories(log);
        ::setenv("LD_DEBUG", "files", 1);
        ::setenv("LD_DEBUG_OUTPUT", (log + "/run").c_str(), 1);
        const ToolRun run = Run(c.args);
        ::unsetenv("LD_DEBUG");
        ::unsetenv("LD_DEBUG_OUTPUT");
        EXPECT_EQ(run.status, 0) << run.err;
        std::string mapped;
        for (const auto& entry : std::filesystem::directory_iterator(log)) mapped += ReadFile(entry.path().string());
        std::filesystem::remove_all(log);
        ASSERT_NE(mapped.find("libtzplatform.so"), std::string::npos) << "no loader log";
        for (const std::string& library : kLazy)
            EXPECT_EQ(mapped.find("file=" + library) != std::string::npos, c.loaded.count(library) == 1) << library;
    }
}

TEST_F(ToolsPrint, ManualDuplexOfThreePagesAddsOneBlankEvenPage) { ExpectThreePagesOfManualDuplex(); }

TEST_F(ToolsPrint, CopiesComeFirstInTheKeysOfTheBuild) { ExpectCopiesInTheKeysOfTheBuild(); }

// --printer names the queue, whose driver decides the build; --net goes
// only with a queue of the network driver.
TEST_F(ToolsPrint, APrinterNamedOnTheCommandLinePrintsWithItsDriversBuild) {
    EXPECT_TRUE(Print({"--printer", "TZ9050LB_NET"}).network);
    EXPECT_TRUE(Print({"--printer", "tz9050lb_net", "--net"}).network);
    EXPECT_FALSE(Print({"--printer", "TZ9050LB"}).network);
    const ToolRun mixed = Run({"print", "-o", Job(), "--net", "--printer", "TZ9050LB", Pbm()});
    EXPECT_EQ(mixed.status, 2);
    EXPECT_NE(mixed.err.find("the queue TZ9050LB has the driver TZ9050LB"), std::string::npos) << mixed.err;
    const ToolRun missing = Run({"print", "-o", Job(), "--printer", "TZ9050LB (\u526F\u672C 1)", Pbm()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("the printer TZ9050LB (\u526F\u672C 1) is not installed"), std::string::npos)
        << missing.err;
}

TEST_F(ToolsPrint, AnExistingOutputIsReplacedWhole) {
    WriteFile(Job(), std::string(100000, 'x'));
    const auto stream = Print({"--paper", "20x30mm"});
    EXPECT_EQ(stream.pages.size(), 1u);
    EXPECT_LT(stream.size, 100000u);
}

// A run that dies while it writes the stream (here: past its file size
// limit) leaves the earlier stream as it was; a device is written directly.
TEST_F(ToolsPrint, AFailedRunLeavesTheEarlierOutput) {
    ASSERT_EQ(Run({"sample-page", dir_.File("colour.ppm"), "--color", "--paper", "A5"}).status, 0);
    const std::string earlier = "the earlier job\n";
    WriteFile(Job(), earlier);
    Print({"--paper", "20x30mm"});  // provisions the machine, so that the run below writes little else
    WriteFile(Job(), earlier);
    const std::string image = dir_.File("colour.ppm");
    Background run({kTool, "print", "-o", Job(), "--color", "red", "--paper", "A5", image, image},
                   dir_.File("stderr"), 32768);
    EXPECT_EQ(run.Wait(), -SIGXFSZ) << "the stream is larger than the limit";
    EXPECT_EQ(ReadFile(Job()), earlier);

    const ToolRun device = Run({"print", "-o", "/dev/null", "--paper", "20x30mm", Pbm()});
    EXPECT_EQ(device.status, 0) << device.err;
}

// Two colour jobs at once, a monochrome banded one and two that are not
// banded: each gets its own pages, as when it prints alone.
TEST_F(ToolsPrint, JobsAtOnceKeepTheirOwnPages) {
    ASSERT_EQ(Run({"sample-page", dir_.File("colour.ppm"), "--color", "--paper", "A5"}).status, 0);
    ASSERT_EQ(Run({"sample-page", dir_.File("mono.pbm"), "--paper", "A5"}).status, 0);
    WriteFile(dir_.File("white.ppm"), "P6\n1 1\n255\n\xFF\xFF\xFF");
    struct Job {
        std::vector<std::string> options;
        std::string image;
    };
    const Job jobs[] = {
        {{"--color", "red"}, dir_.File("colour.ppm")},
        {{"--color", "red"}, dir_.File("white.ppm")},
        {{"--banded"}, dir_.File("mono.pbm")},
        {{}, dir_.File("mono.pbm")},
        {{}, dir_.File("white.ppm")},
    };
    constexpr int kPages = 3;
    const auto args = [&](size_t i, const std::string& out) {
        std::vector<std::string> a = {kTool, "print", "-o", out, "--paper", "A5"};
        a.insert(a.end(), jobs[i].options.begin(), jobs[i].options.end());
        for (int p = 0; p < kPages; ++p) a.push_back(jobs[i].image);
        return a;
    };
    // The pages of each job printed alone.
    std::vector<tz::jobstream::JobStream> alone;
    for (size_t i = 0; i < std::size(jobs); ++i) {
        Background run(args(i, dir_.File("alone.job")), dir_.File("stderr"));
        ASSERT_EQ(run.Wait(), 0) << ReadFile(dir_.File("stderr"));
        alone.push_back(tz::jobstream::ParseJobStream(ReadFile(dir_.File("alone.job"))).stream);
        ASSERT_EQ(alone.back().pages.size(), static_cast<size_t>(kPages));
    }
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<Background>> runs;
        for (size_t i = 0; i < std::size(jobs); ++i)
            runs.push_back(std::make_unique<Background>(args(i, dir_.File("at-once" + std::to_string(i) + ".job")),
                                                        dir_.File("stderr" + std::to_string(i))));
        for (size_t i = 0; i < std::size(jobs); ++i) {
            SCOPED_TRACE("job " + std::to_string(i) + " round " + std::to_string(round));
            ASSERT_EQ(runs[i]->Wait(), 0) << ReadFile(dir_.File("stderr" + std::to_string(i)));
            const auto stream =
                tz::jobstream::ParseJobStream(ReadFile(dir_.File("at-once" + std::to_string(i) + ".job"))).stream;
            ASSERT_EQ(stream.pages.size(), static_cast<size_t>(kPages));
            for (int p = 0; p < kPages; ++p) {
                EXPECT_EQ(stream.pages[p].black.bytes, alone[i].pages[p].black.bytes) << "page " << p;
                EXPECT_EQ(stream.pages[p].color.bytes, alone[i].pages[p].color.bytes) << "page " << p;
            }
        }
    }
}

// Eight jobs at once, each on a custom paper of its own: every size becomes a
// user form, and every job prints on its own size.
TEST_F(ToolsPrint, CustomPapersAtOnceEachKeepTheirSize) {
    Print({"--paper", "20x30mm"});  // a provisioned machine
    constexpr int kJobs = 8;
    std::vector<std::unique_ptr<Background>> runs;
    for (int i = 0; i < kJobs; ++i)
        runs.push_back(std::make_unique<Background>(
            std::vector<std::string>{kTool, "print", "-o", dir_.File("p" + std::to_string(i) + ".job"), "--paper",
                                     std::to_string(40 + i) + "x60mm", Pbm()},
            dir_.File("stderr" + std::to_string(i))));
    for (int i = 0; i < kJobs; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(runs[i]->Wait(), 0) << ReadFile(dir_.File("stderr" + std::to_string(i)));
        const auto stream = tz::jobstream::ParseJobStream(ReadFile(dir_.File("p" + std::to_string(i) + ".job")));
        ASSERT_EQ(stream.stream.pages.size(), 1u);
        // 5 mm off each side: (400 + 10 i - 100) tenths of a millimetre at 600 dpi.
        EXPECT_EQ(stream.stream.pages[0].width, static_cast<uint32_t>((300 + 10 * i) * 600 / 254 + 31) / 32 * 32)
            << "the width of paper " << 40 + i << " mm";
    }
    std::set<std::u16string> forms;
    for (const auto& f : tz::spooler::Forms())
        if (f.flags == FORM_USER) forms.insert(f.name);
    EXPECT_EQ(forms.size(), 1u + kJobs);
}

// A Temp folder that cannot be written: the job fails, says why, and writes
// no stream. (Under root the run drops to an unprivileged user, for whom the
// folder's mode holds.)
TEST_F(ToolsPrint, AnUnwritableTempFolderFailsTheJob) {
    Print({"--paper", "20x30mm"});  // a provisioned machine
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.File("")))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
    std::filesystem::permissions(dir_.File(""), std::filesystem::perms::all, std::filesystem::perm_options::add);
    const std::string temp = tz::machine::HostPath(u"C:\\Windows\\Temp");
    std::filesystem::permissions(temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                           std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                           std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    std::filesystem::remove(Job());
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, std::vector<std::string>{"--banded"},
          std::vector<std::string>{"--color", "red"}}) {
        std::vector<std::string> args;
        if (::geteuid() == 0) args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        args.insert(args.end(), {kTool, "print", "-o", Job(), "--paper", "20x30mm"});
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Pbm());
        Background run(args, dir_.File("stderr"));
        EXPECT_EQ(run.Wait(), 1);
        const std::string err = ReadFile(dir_.File("stderr"));
        EXPECT_NE(err.find("access denied"), std::string::npos) << err;
        EXPECT_NE(err.find("C:\\Windows\\Temp (" + temp + ") may not be written"), std::string::npos) << err;
        EXPECT_FALSE(std::filesystem::exists(Job()));
    }
}

// Each row: options, then the [JobInfo] keys that must show them.
TEST_F(ToolsPrint, OptionsReachThePlugin) {
    const struct {
        std::vector<std::string> options;
        std::map<std::string, std::string> keys;
    } cases[] = {
        {{},
         {{"PaperSize", "0"}, {"PaperWidth", "2100"}, {"PaperLength", "2970"}, {"PrintQuality", "600"},
          {"xResolution", "0"}, {"yResolution", "600"}, {"Orientation", "0"}, {"Copies", "1"},
          {"ManualDouble", "0"}, {"TonerSave", "0"}, {"ZoomOptions", "0"}, {"Rotate180", "0"}, {"Poster", "1"},
          {"TopMargin", "50"}, {"LeftMargin", "50"}, {"WaterMark", "0"}, {"LetterHead", "0"}}},
        {{"--paper", "20x30mm", "--dpi", "1200", "--landscape", "--copies", "3", "--manual-duplex"},
         {{"PaperSize", "22"}, {"PaperWidth", "200"}, {"PaperLength", "300"}, {"UserWidth", "200"},
          {"UserLength", "300"}, {"PrintQuality", "1200"}, {"xResolution", "1"}, {"yResolution", "1200"},
          {"Orientation", "1"}, {"Copies", "3"}, {"ManualDouble", "1"}}},
        {{"--paper", "letter", "--toner-save", "--rotate180", "--margins", "7,9", "--poster", "4"},
         {{"PaperSize", "5"}, {"PaperWidth", "2159"}, {"PaperLength", "2794"}, {"TonerSave", "1"},
          {"Rotate180", "1"}, {"TopMargin", "70"}, {"LeftMargin", "90"}, {"Poster", "4"}}},
        {{"--paper", "16K", "--zoom", "150", "--zoom-paper", "A5", "--poster", "2"},
         {{"PaperSize", "13"}, {"PaperWidth", "1949"}, {"PaperLength", "2699"}, {"ZoomOptions", "1"},
          {"ZoomTo", "1"}, {"ZoomRatio", "150"}, {"ZoomPaperSize", "2"}, {"Poster", "2"}}},
        {{"--paper", "B5", "--zoom-paper", "Executive"},
         {{"PaperSize", "4"}, {"ZoomOptions", "1"}, {"ZoomTo", "0"}, {"ZoomRatio", "100"},
          {"ZoomPaperSize", "11"}}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> options = c.options;
        Print(options);
        const auto jobInfo = Section("JobInfo");
        for (const auto& [key, value] : c.keys) {
            const auto it = jobInfo.find(key);
            ASSERT_NE(it, jobInfo.end()) << key;
            EXPECT_EQ(it->second, value) << key << " with " << testing::PrintToString(c.options);
        }
    }
}

TEST_F(ToolsPrint, OptionsShowInTheStream) {
    auto stream = Print({"--paper", "20x30mm", "--margins", "12,3", "--manual-duplex"});
    EXPECT_FALSE(stream.network);
    ASSERT_GE(stream.pages.size(), 1u);
    EXPECT_EQ(stream.pages[0].side, tz::jobstream::PageSide::OddPage);
    EXPECT_EQ(stream.pages[0].originTop, 120);
    EXPECT_EQ(stream.pages[0].originLeft, 30);

    stream = Print({"--net", "--paper", "20x30mm"});
    EXPECT_TRUE(stream.network);
    ASSERT_EQ(stream.pages.size(), 1u);
    EXPECT_EQ(stream.pages[0].side, tz::jobstream::PageSide::OneSided);
    EXPECT_EQ(stream.pages[0].originTop, 50);
    EXPECT_EQ(stream.pages[0].height, kSmallHeight);
}

TEST_F(ToolsPrint, BitmapMarksNameAFileOfTheProgramFolder) {
    const std::u16string file = std::u16string(kProgramFolder) + u"\\mark.bmp";
    Print({"--paper", "20x30mm"});  // sets up the machine
    WriteFile(tz::machine::HostPath(file), "BM");
    Print({"--paper", "20x30mm", "--watermark", "mark.bmp", "--letterhead", "mark.bmp"});
    const auto jobInfo = Section("JobInfo");
    EXPECT_EQ(jobInfo.at("WaterMark"), "1");
    EXPECT_EQ(jobInfo.at("LetterHead"), "1");
    const auto wm = Section("WaterMark");
    EXPECT_EQ(wm.at("printing"), "1");
    EXPECT_EQ(wm.at("placement"), "0");
    EXPECT_EQ(wm.at("type"), "1");
    EXPECT_EQ(wm.at("file"), "C:\\Program Files (x86)\\KESTRO\\TZ9050LB\\mark.bmp");
    EXPECT_EQ(Section("LetterHead").at("printing"), "1");
}

// The fixed papers' page heights at 600 dpi (their 1200-dpi dot counts
// halved) and widths rounded up to whole 32-pixel words.
TEST_F(ToolsPrint, PageSizeOfThePaperAndResolution) {
    const struct {
        std::vector<std::string> options;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        {{"--paper", "A4"}, 4960, 7016},
        {{"--paper", "Letter"}, 4960, 6458},  // 4958 pixels
        {{"--paper", "16K"}, 4544, 6283},     // 4535 pixels
        {{"--paper", "A5", "--dpi", "1200"}, 6720, 9636},  // 6708 pixels
        {{"--paper", "20x30mm"}, 256, kSmallHeight},
    };
    for (const auto& c : cases) {
        const auto stream = Print(c.options);
        ASSERT_EQ(stream.pages.size(), 1u);
        EXPECT_EQ(stream.pages[0].width, c.width) << testing::PrintToString(c.options);
        EXPECT_EQ(stream.pages[0].height, c.height) << testing::PrintToString(c.options);
    }
}

// Black pixels of the input land in the black plane one for one; pixels
// beyond the page are cut off. The plug-in reverses each surface row end for
// end and keeps the rows in order, so a portrait page prints mirrored across:
// surface pixel (x, y) at (235 - x, y). A landscape surface (472 x 236) is
// turned into the portrait page by a quarter turn of its reversed, bottom-up
// rows: (x, y) at (y, x). The half turn then maps (x, y) to (235 - x, 471 - y).
// Darkening (on the surface, before the mirror) blackens the pixel after a
// black one and the one below it; the darker level also the second pixel
// after it, the pixel below and after it (inside the byte) and the second
// pixel below. Toner saving keeps even columns of even rows of the bottom-up
// raster: even columns of odd rows of the printed page.
TEST_F(ToolsPrint, BlackPixelsReachTheBlackPlane) {
    const uint32_t w = kSmallWidth - 1;
    const uint32_t h = kSmallHeight - 1;
    std::vector<Pixel> block;  // 8 x 4 at (100, 10)
    std::vector<Pixel> saved;  // what toner saving keeps of it, mirrored
    for (uint32_t y = 10; y < 14; ++y)
        for (uint32_t x = 100; x < 108; ++x) {
            block.push_back({x, y});
            if ((w - x) % 2 == 0 && y % 2 == 1) saved.push_back({w - x, y});
        }
    const struct {
        std::vector<std::string> options;
        std::vector<Pixel> input;     // inside the page
        std::vector<Pixel> expected;  // in the same order
    } cases[] = {
        {{}, {{0, 0}, {3, 2}, {100, 7}, {w, h}}, {{w, 0}, {w - 3, 2}, {w - 100, 7}, {0, h}}},
        {{"--landscape"}, {{0, 0}, {3, 2}, {100, 7}, {h, w}}, {{0, 0}, {2, 3}, {7, 100}, {w, h}}},
        {{"--rotate180"}, {{0, 0}, {3, 2}, {100, 7}, {w, h}}, {{0, h}, {3, h - 2}, {100, h - 7}, {w, 0}}},
        {{"--darken", "1"}, {{100, 7}}, {{w - 100, 7}, {w - 101, 7}, {w - 100, 8}}},
        {{"--darken", "2"},
         {{100, 7}},
         {{w - 100, 7}, {w - 101, 7}, {w - 102, 7}, {w - 100, 8}, {w - 101, 8}, {w - 100, 9}}},
        {{"--toner-save"}, block, saved},
        // Three 1-bit bands of 236 x 158: each row mirrored, as on the page.
        {{"--banded"}, {{0, 0}, {3, 2}, {100, 7}, {w, h}}, {{w, 0}, {w - 3, 2}, {w - 100, 7}, {0, h}}},
    };
    for (const auto& c : cases) {
        // A 500 x 500 image: (499, 0) and (3, 499) lie beyond the page either way.
        std::set<Pixel> black(c.input.begin(), c.input.end());
        black.insert({499, 0});
        black.insert({3, 499});
        std::string pbm = "P1 500 500\n";
        for (uint32_t y = 0; y < 500; ++y) {
            for (uint32_t x = 0; x < 500; ++x) pbm += black.count({x, y}) ? '1' : '0';
            pbm += '\n';
        }
        WriteFile(dir_.File("pixels.pbm"), pbm);
        std::vector<std::string> options = c.options;
        options.insert(options.end(), {"--paper", "20x30mm"});
        const auto stream = Print(options, {dir_.File("pixels.pbm")});
        ASSERT_EQ(stream.pages.size(), 1u);
        const std::set<Pixel> expected(c.expected.begin(), c.expected.end());
        EXPECT_EQ(BlackPixels(stream.pages[0]), expected) << testing::PrintToString(c.options);
    }
}

// Each poster tile is a page of its own, the size of the page.
TEST_F(ToolsPrint, PosterTilesArePages) {
    for (const auto& [tiles, pages] : {std::pair{"1", 1u}, std::pair{"2", 2u}, std::pair{"4", 4u}}) {
        const auto stream = Print({"--paper", "20x30mm", "--poster", tiles});
        ASSERT_EQ(stream.pages.size(), pages) << tiles;
        for (const auto& page : stream.pages) {
            EXPECT_EQ(page.width, 256u) << tiles;
            EXPECT_EQ(page.height, kSmallHeight) << tiles;
        }
    }
}

TEST_F(ToolsPrint, EveryImageIsAPage) {
    WriteFile(dir_.File("two.pbm"), "P1 1 1 1\nP1 2 1 1 1\n");
    const auto stream = Print({"--paper", "20x30mm"}, {dir_.File("two.pbm"), Pbm()});
    ASSERT_EQ(stream.pages.size(), 3u);
    const size_t expected[] = {1, 2, 2};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(BlackPixels(stream.pages[i]).size(), expected[i]) << i;
}

// A colour page is banded and separated: on the 20 x 30 mm paper a band is
// 236 x 34 pixels (14 bands), the planes 236 x 476, each row mirrored end
// for end as the printer takes it. Pure red fills every dither cell of the
// colour plane in red and black, pure green in green and black; the other
// colour goes to black by its luminance (green 149, red 75: some cells
// only), and black is black in every cell.
TEST_F(ToolsPrint, ColourPagesCarryBlackAndTheSpotColour) {
    struct Area {
        uint32_t left, top;
        uint32_t rgb;  // 0x00BBGGRR
    };
    const Area areas[] = {{10, 10, 0x000000}, {60, 10, 0x0000FF}, {110, 10, 0x00FF00}};
    constexpr uint32_t kSide = 40;
    std::string ppm = "P6\n" + std::to_string(kSmallWidth) + " " + std::to_string(kSmallHeight) + "\n255\n";
    for (uint32_t y = 0; y < kSmallHeight; ++y)
        for (uint32_t x = 0; x < kSmallWidth; ++x) {
            uint32_t rgb = 0xFFFFFF;
            for (const Area& a : areas)
                if (x >= a.left && x < a.left + kSide && y >= a.top && y < a.top + kSide) rgb = a.rgb;
            ppm += static_cast<char>(rgb & 0xFF);
            ppm += static_cast<char>((rgb >> 8) & 0xFF);
            ppm += static_cast<char>(rgb >> 16);
        }
    WriteFile(dir_.File("colour.ppm"), ppm);
    for (const char* build : {"usb", "net"})
        for (const char* mode : {"red", "green"}) {
            std::vector<std::string> options = {"--paper", "20x30mm", "--color", mode};
            if (std::string(build) == "net") options.push_back("--net");
            const auto stream = Print(options, {dir_.File("colour.ppm")});
            ASSERT_EQ(stream.pages.size(), 1u) << build << " " << mode;
            const auto& page = stream.pages[0];
            EXPECT_EQ(page.width, kSmallWidth);
            EXPECT_EQ(page.height, 476u);
            EXPECT_EQ(page.numberOfDots, 1640u);
            tz::jobstream::Bitmap black;
            tz::jobstream::Bitmap colour;
            ASSERT_FALSE(tz::jobstream::DecodePlane(page.black, black).has_value());
            ASSERT_FALSE(tz::jobstream::DecodePlane(page.color, colour).has_value());
            // Printed pixels of each plane inside each area, and outside all.
            uint32_t inBlack[3] = {};
            uint32_t inColour[3] = {};
            uint32_t outside = 0;
            for (uint32_t y = 0; y < black.height; ++y)
                for (uint32_t x = 0; x < kSmallWidth; ++x) {
                    const uint32_t px = kSmallWidth - 1 - x;  // the page pixel of plane pixel x
                    int area = -1;
                    for (int i = 0; i < 3; ++i)
                        if (px >= areas[i].left && px < areas[i].left + kSide && y >= areas[i].top &&
                            y < areas[i].top + kSide)
                            area = i;
                    const bool b = black.Pixel(x, y);
                    const bool c = y < colour.height && colour.Pixel(x, y);
                    if (area < 0) {
                        outside += b || c;
                    } else {
                        inBlack[area] += b;
                        inColour[area] += c;
                    }
                }
            const uint32_t all = kSide * kSide;
            const bool red = std::string(mode) == "red";
            const std::string what = std::string(build) + " " + mode;
            EXPECT_EQ(outside, 0u) << what;
            EXPECT_EQ(inBlack[0], all) << what;
            EXPECT_EQ(inColour[0], 0u) << what;
            // The spot colour's own area: colour in every cell, no black.
            EXPECT_EQ(inColour[red ? 1 : 2], all) << what;
            EXPECT_EQ(inBlack[red ? 1 : 2], 0u) << what;
            // The other colour: black in 11 (red) or 7 (green) cells of 16.
            EXPECT_EQ(inColour[red ? 2 : 1], 0u) << what;
            EXPECT_EQ(inBlack[red ? 2 : 1], all * (red ? 7 : 11) / 16) << what;
        }
}

// A contrast that reads as zero changes nothing: "0.0" and "0" print as
// "1.0" does (an exponent of 0 would print a blank page).
TEST_F(ToolsPrint, AZeroContrastChangesNothing) {
    ASSERT_EQ(Run({"sample-page", dir_.File("colour.ppm"), "--color", "--paper", "20x30mm"}).status, 0);
    const auto planes = [&](const char* contrast) {
        const auto stream = Print({"--paper", "20x30mm", "--color", "red", "--contrast", contrast},
                                  {dir_.File("colour.ppm")});
        EXPECT_EQ(stream.pages.size(), 1u);
        return stream.pages.empty() ? std::string()
                                    : std::string(stream.pages[0].black.bytes.begin(), stream.pages[0].black.bytes.end()) +
                                          "|" +
                                          std::string(stream.pages[0].color.bytes.begin(),
                                                      stream.pages[0].color.bytes.end());
    };
    const std::string one = planes("1.0");
    EXPECT_EQ(planes("0.0"), one);
    EXPECT_EQ(planes("0"), one);
}

// The file's name says its format: a .png holds the page as PNG, pixel for
// pixel the page of the netpbm form; a name of another image format, or of
// the other netpbm form, is refused and nothing is written.
TEST_F(ToolsPrint, SamplePageWritesTheFormatItsNameSays) {
    struct Case {
        bool color;
        const char* netpbm;
    };
    for (const Case c : {Case{false, "s.pbm"}, Case{true, "s.ppm"}}) {
        SCOPED_TRACE(c.netpbm);
        std::vector<std::string> colour = c.color ? std::vector<std::string>{"--color"} : std::vector<std::string>{};
        for (const char* name : {c.netpbm, "s.png", "S.PNG"}) {
            std::vector<std::string> args = {"sample-page", dir_.File(name), "--paper", "20x30mm"};
            args.insert(args.end(), colour.begin(), colour.end());
            const ToolRun run = Run(args);
            ASSERT_EQ(run.status, 0) << name << ": " << run.err;
        }
        EXPECT_EQ(ReadFile(dir_.File("s.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
        std::vector<tz::cli::PageImage> netpbm, png, upper;
        std::string error;
        ASSERT_TRUE(tz::cli::LoadPageImages(dir_.File(c.netpbm), netpbm, error, c.color)) << error;
        ASSERT_TRUE(tz::cli::LoadPageImages(dir_.File("s.png"), png, error, c.color)) << error;
        ASSERT_TRUE(tz::cli::LoadPageImages(dir_.File("S.PNG"), upper, error, c.color)) << error;
        ASSERT_EQ(png.size(), 1u);
        EXPECT_EQ(png[0].width, kSmallWidth);
        EXPECT_EQ(png[0].height, kSmallHeight);
        EXPECT_TRUE(png[0].bits == netpbm[0].bits) << "the PNG holds other pixels than the netpbm page";
        EXPECT_TRUE(upper[0].bits == png[0].bits);

        for (const char* name : {"s.jpg", "s.pgm", c.color ? "t.pbm" : "t.ppm"}) {
            std::vector<std::string> args = {"sample-page", dir_.File(name), "--paper", "20x30mm"};
            args.insert(args.end(), colour.begin(), colour.end());
            const ToolRun run = Run(args);
            EXPECT_EQ(run.status, 2) << name;
            EXPECT_NE(run.err.find(".png"), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(dir_.File(name))) << name;
        }
    }
}

// The document tree of Printing Preferences shows the plug-in's items with
// the Chinese values of the installed driver data file, as UNIDRV's own.
TEST_F(ToolsPrint, ThePreferencesTreeShowsChineseValues) {
    WriteFile(dir_.File("actions"), "dump\ncancel\n");
    ::setenv("TZ9050LB_UI_DUMP", dir_.File("dump").c_str(), 1);
    const ToolRun run = Run({"preferences", "--actions", dir_.File("actions")});
    ::unsetenv("TZ9050LB_UI_DUMP");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string dump = ReadFile(dir_.File("dump"));
    for (const char* value : {"\t明亮度: 正常\n", "\t旋转180度: 关\n", "\t墨粉量保存: 关\n"})
        EXPECT_NE(dump.find(value), std::string::npos) << value << dump;
    for (const char* english : {": Normal\n", ": Off\n", ": On\n"})
        EXPECT_EQ(dump.find(english), std::string::npos) << english << dump;
}

TEST_F(ToolsPrint, SamplePageHasThePageSize) {
    const ToolRun run = Run({"sample-page", dir_.File("s.pbm"), "--paper", "20x30mm", "--landscape"});
    ASSERT_EQ(run.status, 0) << run.err;
    Image image;
    ASSERT_TRUE(ReadPbm(ReadFile(dir_.File("s.pbm")), image));
    EXPECT_EQ(image.width, kSmallHeight);
    EXPECT_EQ(image.height, kSmallWidth);
    EXPECT_GT(image.SetPixels(), 0u);
    EXPECT_EQ(Run({"sample-page", dir_.File("t.pbm"), "--paper", "A0"}).status, 2);
    EXPECT_EQ(Run({"sample-page"}).status, 2);
}


// The road of one job: Printing Preferences set through actions (the zoom
// and the rotation on the plug-in's page and in UNIDRV's tree), then a print
// without options prints as set, the same as the command line's options
// would; an option given overrides its field only.
TEST_F(ToolsPrint, PreferencesSetInTheSheetReachThePrintedPlanes) {
    const std::set<Pixel> plain = BlackPixels(Print({}).pages.at(0));
    const std::set<Pixel> asOptions = BlackPixels(Print({"--rotate180"}).pages.at(0));
    ASSERT_NE(plain, asOptions);

    WriteFile(dir_.File("actions"), "page 高级\nselect 1000 18\nclick 1004\nok\n");  // 旋转180度: On
    const ToolRun sheet = Run({"preferences", "--actions", dir_.File("actions")});
    ASSERT_EQ(sheet.status, 0) << sheet.err;
    EXPECT_EQ(BlackPixels(Print({}).pages.at(0)), asOptions) << "the kept preferences print";
    const tz::jobstream::JobStream copies = Print({"--copies", "2"});
    EXPECT_EQ(BlackPixels(copies.pages.at(0)), asOptions) << "an option leaves the other kept fields";
}

// A watermark typed in the editor that "编辑(&E)" of the 其他选项 page opens
// prints on the page: its glyphs lie in the box that the anchor of
// WaterMarkA4.bmp (2386, 3436 from the top right, as the plane takes the
// file's rows) and the angle give, and nowhere else.
TEST_F(ToolsPrint, AWatermarkTypedInTheEditorPrintsOnThePage) {
    const std::set<Pixel> plain = BlackPixels(Print({}).pages.at(0));
    constexpr int kPlaneWidth = 4960, kAnchorX = kPlaneWidth - 1 - 2386, kAnchorY = 3436;
    constexpr int kCell = 40 * 5 / 2 + 210;  // the font height of size 40
    struct Case {
        const char* angleSteps;  // typed, then one step up
        bool turned;             // 90 degrees: the text runs upwards
        const char* switchOn;    // the kept preferences print the watermark after the first run
    };
    for (const Case& c : {Case{"359", false, "click 1157\n"}, Case{"89", true, ""}}) {
        SCOPED_TRACE(c.angleSteps);
        // The size and a bold style come from the font dialog (its size edit
        // 1154 and style list 1121), the brightness and angle from the
        // editor's edits and spin bars.
        WriteFile(dir_.File("actions"), std::string("page 113\n") + c.switchOn + "click 1158\ntype 1297 TZ 机密\n" +
                                            "type 1302 100\nclick 1300\ntype 1154 40\nselect 1121 2\nok\n" +
                                            "type 1308 99\nscroll 1309 lineup\ntype 1324 " + c.angleSteps +
                                            "\nscroll 1325 lineup\nok\nok\n");
        const ToolRun sheet = Run({"preferences", "--actions", dir_.File("actions")});
        ASSERT_EQ(sheet.status, 0) << sheet.err;
        std::set<Pixel> text;
        for (const Pixel& p : BlackPixels(Print({}).pages.at(0)))
            if (!plain.contains(p)) text.insert(p);
        ASSERT_GT(text.size(), 1000u) << "the text prints";
        int x0 = kPlaneWidth, x1 = -1, y0 = 1 << 20, y1 = -1;
        for (const auto& [x, y] : text) {
            x0 = std::min<int>(x0, x), x1 = std::max<int>(x1, x);
            y0 = std::min<int>(y0, y), y1 = std::max<int>(y1, y);
        }
        if (!c.turned) {
            // Centred on the anchor's column, below its row, within the cell.
            EXPECT_LE(std::abs((x0 + x1) / 2 - kAnchorX), 2);
            EXPECT_GE(y0, kAnchorY);
            EXPECT_LT(y1, kAnchorY + kCell);
            EXPECT_GT(x1 - x0, 2 * (y1 - y0));
        } else {
            // Turned counter-clockwise: centred on the anchor's row, the cell
            // to the right of the anchor on the page, to the left in the plane.
            EXPECT_LE(std::abs((y0 + y1) / 2 - kAnchorY), 2);
            EXPECT_LE(x1, kAnchorX);
            EXPECT_GT(x0, kAnchorX - kCell);
            EXPECT_GT(y1 - y0, 2 * (x1 - x0));
        }
    }
}

// On a machine without the package: a job to a file prints with the
// plug-in beside the command, for the printer's name without its queue; a
// job to the queue, or a custom paper (a form of the queue), says that the
// printer is not installed and how to install it.
class ToolsPrintWithoutInstallation : public ToolsPrint {
protected:
    bool Installed() const override { return false; }
};

TEST_F(ToolsPrintWithoutInstallation, AJobToAFilePrintsAndTheQueueIsSaidToBeMissing) {
    // The page's two black pixels, mirrored across the page's pixels.
    const struct {
        std::vector<std::string> options;
        uint32_t width;
        uint32_t height;
        std::set<Pixel> black;
    } printed[] = {
        {{}, 4960, 7016, {{4959, 0}, {4957, 1}}},
        {{"--net", "--paper", "A5", "--dpi", "1200"}, 6720, 9636, {{6707, 0}, {6705, 1}}},
    };
    for (const auto& c : printed) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const auto stream = Print(c.options);
        ASSERT_EQ(stream.pages.size(), 1u);
        EXPECT_EQ(stream.pages[0].width, c.width);
        EXPECT_EQ(stream.pages[0].height, c.height);
        EXPECT_EQ(BlackPixels(stream.pages[0]), c.black);
    }
    const struct {
        std::vector<std::string> args;
        const char* printer;
    } refused[] = {
        {{"print", Pbm()}, "TZ9050LB"},
        {{"print", "--net", Pbm()}, "TZ9050LB_NET"},
        {{"print", "-o", Job(), "--paper", "20x30mm", Pbm()}, "TZ9050LB"},
        {{"preferences", "--actions", "/dev/null"}, "TZ9050LB"},
        {{"properties", "--net", "--actions", "/dev/null"}, "TZ9050LB_NET"},
        {{"monitor", "--actions", "/dev/null"}, "TZ9050LB"},
        {{"monitor", "--net", "--actions", "/dev/null"}, "TZ9050LB_NET"},
    };
    std::filesystem::remove(Job());
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string("the printer ") + c.printer +
                               " is not installed on this machine; install it with: tz9050lb setup"),
                  std::string::npos)
            << run.err;
        EXPECT_FALSE(std::filesystem::exists(Job()));
    }
}

// Without the queue, the job into a file is counted as on the queue.
TEST_F(ToolsPrintWithoutInstallation, ManualDuplexOfThreePagesAddsOneBlankEvenPage) {
    ExpectThreePagesOfManualDuplex();
}

TEST_F(ToolsPrintWithoutInstallation, CopiesComeFirstInTheKeysOfTheBuild) { ExpectCopiesInTheKeysOfTheBuild(); }

}  // namespace
}  // namespace tz::test::tools
