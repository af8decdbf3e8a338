// Tarvelo as a distribution or "sudo make install" puts it on a machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Eventually.h"
#include "NetNamespace.h"
#include "TempDir.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_bytes;
using test::TChildProcess;
using test::write_bytes;

const std::string kId = "io.github.tarvelo.Tarvelo";
// An ordinary user's ids: nobody's.
constexpr uid_t kUser = 65534;
constexpr gid_t kGroup = 65534;

struct TRun {
    int status = -1;
    std::string out;  // standard output and errors together
};

// A command through the shell, its output kept for the failure message.
TRun shell(const std::string& command) {
    TRun run;
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            run.out.append(buffer, read);
        }
        const int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    return run;
}

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

using test::eventually;

// What "make install" puts below the prefix.
const std::vector<std::string> kInstalled = {
    "bin/tvl",
    "share/applications/" + kId + ".desktop",
    "share/metainfo/" + kId + ".metainfo.xml",
    "share/icons/hicolor/16x16/apps/" + kId + ".png",
    "share/icons/hicolor/32x32/apps/" + kId + ".png",
    "share/icons/hicolor/48x48/apps/" + kId + ".png",
    "share/icons/hicolor/64x64/apps/" + kId + ".png",
    "share/icons/hicolor/scalable/apps/" + kId + ".svg",
    "share/man/man1/tvl.1.gz",
    "share/doc/tarvelo/copyright",
    "share/doc/tarvelo/changelog.Debian.gz",
};

// Installs the build into root with the prefix /usr, as a package would.
TRun install_into(const std::string& root) {
    return shell("DESTDIR=" + quoted(root) + " cmake --install " + quoted(TVL_BUILD_DIR) +
                 " --prefix /usr");
}

TEST(Install, PutsEveryFileInPlaceAndTheDesktopFilesValidate) {
    const test::TTempDir root;
    const TRun install = install_into(root.path());
    ASSERT_EQ(install.status, 0) << install.out;
    for (const std::string& file : kInstalled) {
        EXPECT_TRUE(fs::is_regular_file(root.file("usr/" + file))) << file;
    }
    const std::string desktop = root.file("usr/share/applications/" + kId + ".desktop");
    const std::string entry = read_bytes(desktop);
    for (const std::string& line :
         std::vector<std::string>{"\nName=Tarvelo\n", "\nExec=tvl\n", "\nIcon=" + kId + "\n",
                                  "\nCategories=Network;Monitor;Qt;\n", "\nStartupNotify=false\n",
                                  "\nComment=", "\nComment[de]="}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
    const TRun desktop_check = shell("desktop-file-validate " + quoted(desktop));
    EXPECT_EQ(desktop_check.status, 0) << desktop_check.out;
    EXPECT_EQ(desktop_check.out, "");
    const TRun metainfo_check =
        shell("appstreamcli validate --no-net " +
              quoted(root.file("usr/share/metainfo/" + kId + ".metainfo.xml")));
    EXPECT_EQ(metainfo_check.status, 0) << metainfo_check.out;
    // The manual page reads without a complaint from the formatter.
    const TRun man = shell("MANWIDTH=80 man --warnings -l " +
                           quoted(root.file("usr/share/man/man1/tvl.1.gz")) + " 2>&1 >/dev/null");
    EXPECT_EQ(man.status, 0);
    EXPECT_EQ(man.out, "");
    const TRun page =
        shell("MANWIDTH=80 man -l " + quoted(root.file("usr/share/man/man1/tvl.1.gz")));
    for (const char* part : {"--autostart", "--ignore", "XDG_DATA_HOME", "SIGTERM", "tvl report"}) {
        EXPECT_NE(page.out.find(part), std::string::npos) << part;
    }

    // The manifest takes everything away again.
    const TRun uninstall = shell("DESTDIR=" + quoted(root.path()) + " cmake --build " +
                                 quoted(TVL_BUILD_DIR) + " --target uninstall");
    EXPECT_EQ(uninstall.status, 0) << uninstall.out;
    for (const std::string& file : kInstalled) {
        EXPECT_FALSE(fs::exists(root.file("usr/" + file))) << file;
    }
}

TEST(Package, HoldsTheInstallTreeWithFoundDependenciesAndPassesLintian) {
    const test::TTempDir out;
    const TRun pack =
        shell("cd " + quoted(TVL_BUILD_DIR) + " && cpack -G DEB -B " + quoted(out.path()));
    ASSERT_EQ(pack.status, 0) << pack.out;
    const TRun arch = shell("dpkg --print-architecture");
    const std::string deb =
        out.file("tarvelo_1.1-1_" + arch.out.substr(0, arch.out.find('\n')) + ".deb");
    ASSERT_TRUE(fs::exists(deb)) << pack.out;

    const TRun contents = shell("dpkg-deb -c " + quoted(deb));
    for (const std::string& file : kInstalled) {
        EXPECT_NE(contents.out.find(" ./usr/" + file + "\n"), std::string::npos) << file;
    }
    EXPECT_EQ(contents.out.find("/usr/local"), std::string::npos) << contents.out;
    EXPECT_NE(contents.out.find("-rwxr-xr-x root/root"), std::string::npos) << contents.out;

    EXPECT_EQ(shell("dpkg-deb -f " + quoted(deb) + " Package Version Section").out,
              "Package: tarvelo\nVersion: 1.1-1\nSection: net\n");
    const std::string depends = shell("dpkg-deb -f " + quoted(deb) + " Depends").out;
    for (const char* library : {"libqt6widgets6", "libqt6network6", "libqt6charts6", "libqt6svg6",
                                "libdbus-1-3", "libc6", "fonts-liberation2"}) {
        EXPECT_NE(depends.find(library), std::string::npos) << depends;
    }
    // No maintainer scripts: the control part holds only the control data and the sums.
    const TRun control = shell("dpkg-deb -I " + quoted(deb));
    for (const char* script : {"preinst", "postinst", "prerm", "postrm"}) {
        EXPECT_EQ(control.out.find(script), std::string::npos) << control.out;
    }

    // Unpacked into a throw-away root, the program runs.
    const test::TTempDir root;
    ASSERT_EQ(shell("dpkg-deb -x " + quoted(deb) + " " + quoted(root.path())).status, 0);
    EXPECT_EQ(shell("env -i " + quoted(root.file("usr/bin/tvl")) + " --version").out,
              "Tarvelo 1.1\n");
    // The chart of an empty log, drawn without a display.
    const TRun chart = shell("env -i " + quoted(root.file("usr/bin/tvl")) + " report --log " +
                             quoted(root.file("none.log")) + " --by month --chart " +
                             quoted(root.file("month.svg")) + " 2>&1");
    EXPECT_EQ(chart.status, 0) << chart.out;
    EXPECT_TRUE(fs::exists(root.file("month.svg"))) << chart.out;

    const TRun lintian = shell("lintian --tag-display-limit 0 " + quoted(deb));
    EXPECT_EQ(lintian.status, 0) << lintian.out;
    EXPECT_EQ(lintian.out.find("\nE: "), std::string::npos) << lintian.out;
    EXPECT_NE(lintian.out.rfind("E: ", 0), 0u) << lintian.out;
}

// The installed program as an ordinary user runs it: its folder is root's, so the log goes to
// the user's data folder, and connections it is told to leave out are not timed.
class InstalledAsUser : public testing::Test {
protected:
    void SetUp() override {
        const std::string reason = test::namespace_unavailable_reason();
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI runs as root, so this must run here: " << reason;
            }
            GTEST_SKIP() << reason;
        }
        // The user must reach the program and own a home of their own.
        ::chmod(dir_.path().c_str(), 0755);
        const TRun install = install_into(root());
        ASSERT_EQ(install.status, 0) << install.out;
        for (const std::string& folder : {home(), home() + "/run"}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(::chown(folder.c_str(), kUser, kGroup), 0);
        }
    }

    std::string root() const { return dir_.file("root"); }
    std::string program() const { return root() + "/usr/bin/tvl"; }
    std::string home() const { return dir_.file("home"); }
    std::string data() const { return home() + "/.local/share/tarvelo"; }

    TChildProcess::TOptions as_user(std::vector<std::pair<std::string, std::string>> more) const {
        TChildProcess::TOptions options{{{"HOME", home()},
                                         {"XDG_RUNTIME_DIR", home() + "/run"},
                                         {"QT_QPA_PLATFORM", "offscreen"},
                                         {"LC_ALL", "C.UTF-8"}},
                                        {},
                                        false};
        for (auto& variable : more) {
            options.environment.push_back(std::move(variable));
        }
        return options;
    }
    static std::vector<std::string> setpriv(std::vector<std::string> command) {
        std::vector<std::string> arguments{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups", "--"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }

    test::TTempDir dir_;
};

TEST_F(InstalledAsUser, LogsASessionIntoTheUsersDataFolderLeavingIgnoredLinksOut) {
    test::TNetNamespace space;
    ASSERT_TRUE(space.ok()) << space.failure();
    test::TInside inside(space);
    // One always-on link left out by the settings file, one by the command line.
    ASSERT_EQ(::mkdir((home() + "/.config").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((home() + "/.config/tarvelo").c_str(), 0755), 0);
    write_bytes(home() + "/.config/tarvelo/tarvelo.conf", "ignore=tvlmesh*\n");
    test::TTunInterface mesh("tvlmesh0");
    test::TTunInterface tunnel("tvlwg0");

    TChildProcess tvl(setpriv({program(), "--ignore", "tvlwg*"}), as_user({}));
    ASSERT_TRUE(eventually([&] { return fs::is_directory(data()); }, 10s)) << "no data folder";
    struct stat info {};
    ASSERT_EQ(::stat(data().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, kUser);

    // The second connection coming up starts a session named after it: the checkpoint a minute
    // on shows it, in the user's data folder.
    auto modem = std::make_unique<test::TTunInterface>("tvlinst0");
    ASSERT_TRUE(eventually([&] { return fs::exists(data() + "/tvl.tmp"); }, 90s))
        << "no checkpoint: the ignored links hid the connection, or it is logged elsewhere";
    modem.reset();
    ASSERT_TRUE(eventually(
        [&] {
            return fs::exists(data() + "/tvl.log") &&
                   read_bytes(data() + "/tvl.log").find("\r\n") != std::string::npos;
        },
        10s));
    const std::string log = read_bytes(data() + "/tvl.log");
    EXPECT_NE(log.find(";DF\xDC: tvlinst0\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("tvlmesh0"), std::string::npos) << log;
    EXPECT_EQ(log.find("tvlwg0"), std::string::npos) << log;
    ASSERT_EQ(::stat((data() + "/tvl.log").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, kUser);

    tvl.terminate();
    EXPECT_EQ(tvl.wait(), 0);
    // Nothing beside the program.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() + "/usr/bin"), fs::directory_iterator()),
              1);
}

TEST_F(InstalledAsUser, AnUnusableDataFolderIsAClearErrorAndHelpNamesThePaths) {
    write_bytes(home() + "/file", "");
    ::chown((home() + "/file").c_str(), kUser, kGroup);
    const std::string out = dir_.file("out");
    TChildProcess::TOptions options = as_user({{"XDG_DATA_HOME", home() + "/file/data"}});
    std::vector<std::string> command =
        setpriv({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program(), out});
    ::chmod(dir_.path().c_str(), 0777);
    EXPECT_EQ(test::run_program(command, options), 1);
    const std::string error = read_bytes(out);
    EXPECT_EQ(error.rfind("tvl: Kein Ort f\xC3\xBCr Log und Pr\xC3\xBC"
                          "fpunkt: Datenordner " +
                              home() + "/file/data/tarvelo: ",
                          0),
              0u)
        << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;

    std::vector<std::string> help =
        setpriv({"/bin/sh", "-c", "exec \"$0\" --help >\"$1\"", program(), out});
    EXPECT_EQ(test::run_program(help, as_user({})), 0);
    const std::string text = read_bytes(out);
    EXPECT_NE(text.find("Log: " + data() + "/tvl.log\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fpunkt: " + data() + "/tvl.tmp\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tvl
