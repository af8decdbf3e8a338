// SPDX-License-Identifier: GPL-3.0-or-later
// Tarvelo as a distribution or "sudo make install" puts it on a machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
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
#include "platform/Version.h"

namespace tvl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::read_bytes;
using test::TChildProcess;
using test::write_bytes;

// Installs or packages the build from TVL_BUILD_DIR into throw-away folders and checks what lands
// there, partly with outside tools and partly by running the installed program. shell() is the way
// to those tools: it returns output and exit status in a TRun, which the checks compare and print
// on failure. kInstalled, built from this id and so defined after it, is the list that install,
// uninstall and package are held against. InstalledAsUser goes further: it needs root, hands a
// home folder to an unprivileged user and starts the program under that user's ids.
const std::string kId = "io.github.tarvelo.Tarvelo";
// An ordinary user's ids: nobody's.
constexpr uid_t kUser = 65534;
// setpriv() below spells both ids out as text in its arguments, so a change here has to be made
// there too.
constexpr gid_t kGroup = 65534;

struct TRun {
    // Stays -1 when the shell cannot be started, so that a check for 0 fails then as well.
    int status = -1;
    std::string out;  // standard output and errors together
};

// A command through the shell, its output kept for the failure message.
TRun shell(const std::string& command) {
    TRun run;
    // The redirection is added at the end of the text, so in "cd folder && cpack" it belongs to
    // cpack.
    if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        size_t read = 0;
        // Reads until the output ends, before pclose() waits: a command that fills the pipe with
        // nobody reading would block. The byte count is passed on because the buffer has no
        // terminating zero.
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            run.out.append(buffer, read);
        }
        // pclose() gives a wait status, not an exit code. A shell ended by a signal has no exit
        // code and is reported as 128, which no check here takes for success.
        const int status = ::pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    return run;
}

// Between single quotes the shell leaves spaces, $ and * alone. The text must not hold a single
// quote itself, which would end the quoting early.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

using test::eventually;

// What "make install" puts below the prefix.
const std::vector<std::string> kInstalled = {
    "bin/tvl",
    "bin/tvl-service",
    "libexec/tarvelo/tvl-tray",
    "lib/systemd/user/tarvelo.service",
    "lib/systemd/system/tarvelo-system.service",
    "lib/sysusers.d/tarvelo.conf",
    "share/man/man1/tvl-service.1.gz",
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
    "share/doc/tarvelo-headless/copyright",
    "share/doc/tarvelo-headless/changelog.Debian.gz",
    "share/lintian/overrides/tarvelo",
    "share/tarvelo/translations/tarvelo_en.qm",
};

// Installs the build into root with the prefix /usr, as a package would.
TRun install_into(const std::string& root) {
    // DESTDIR is put in front of the final path: /usr/bin/tvl is written to root/usr/bin/tvl,
    // while the prefix stays the one a package uses.
    return shell("DESTDIR=" + quoted(root) + " cmake --install " + quoted(TVL_BUILD_DIR) +
                 " --prefix /usr");
}

TEST(Install, PutsEveryFileInPlaceAndTheDesktopFilesValidate) {
    const test::TTempDir root;
    const TRun install = install_into(root.path());
    // An assertion and not an expectation, since without an installation each check below would
    // fail for the same reason.
    ASSERT_EQ(install.status, 0) << install.out;
    for (const std::string& file : kInstalled) {
        EXPECT_TRUE(fs::is_regular_file(root.file("usr/" + file))) << file;
    }
    const std::string desktop = root.file("usr/share/applications/" + kId + ".desktop");
    const std::string entry = read_bytes(desktop);
    // The newline in front ties a key to the start of its line, and the one behind fixes the whole
    // value: "\nExec=tvl\n" matches neither "TryExec=tvl" nor "Exec=tvl --help". The two Comment
    // keys have no newline behind, so their text is free.
    for (const std::string& line :
         std::vector<std::string>{"\nName=Tarvelo\n", "\nExec=tvl\n", "\nIcon=" + kId + "\n",
                                  "\nCategories=Network;Monitor;Qt;\n", "\nStartupNotify=false\n",
                                  "\nComment=", "\nComment[de]="}) {
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    }
    const TRun desktop_check = shell("desktop-file-validate " + quoted(desktop));
    EXPECT_EQ(desktop_check.status, 0) << desktop_check.out;
    // Status 0 is not enough: a message the validator prints without failing also fails the test.
    EXPECT_EQ(desktop_check.out, "");
    // With --no-net the links in the metainfo are not fetched, so the result does not hang on a
    // network.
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
    // Words as the reader sees them, whatever line they were set on and however hyphenated
    // (groff breaks a word with U+2010 at the line's end).
    std::string text = page.out;
    // U+2010 takes three bytes and the newline a fourth, hence the search from at + 4 for the
    // first character of the next line's text. Everything between is erased, so "ses", the hyphen,
    // a newline, seven blanks and "sion" become "session". With nothing after the hyphen the text
    // is cut there. Each pass removes one hyphen, so the loop ends.
    for (size_t at; (at = text.find("\xE2\x80\x90\n")) != std::string::npos;) {
        const size_t next = text.find_first_not_of(" \n", at + 4);
        text.erase(at, (next == std::string::npos ? text.size() : next) - at);
    }
    // Each run of white space becomes one blank, and leading white space is dropped, so a phrase
    // is found even where the page breaks it over two lines.
    std::string flat;
    for (const char c : text) {
        // isspace() is defined for the values of unsigned char only; a byte of a UTF-8 character
        // may be negative as a plain char.
        if (!std::isspace(static_cast<unsigned char>(c))) {
            flat += c;
        } else if (!flat.empty() && flat.back() != ' ') {
            flat += ' ';
        }
    }
    for (const char* part : {"--autostart", "--ignore", "XDG_DATA_HOME", "SIGTERM", "tvl report",
                             // two connections at once, as the README says it
                             "a session that runs goes on until none is left",
                             "start no session until only one is left"}) {
        EXPECT_NE(flat.find(part), std::string::npos) << part;
    }

    // The installed program finds its English translation below the prefix.
    const std::string program = quoted(root.file("usr/bin/tvl"));
    // env -i empties the environment, so LANGUAGE is the one setting that differs between this
    // call and the next.
    EXPECT_NE(shell("env -i LANGUAGE=en " + program + " --help").out.find("Measures how long"),
              std::string::npos);
    // The German text shows that the language was chosen, not that English is printed in any case.
    EXPECT_NE(shell("env -i LANGUAGE=de " + program + " --help").out.find("Misst, wie lange"),
              std::string::npos);

    // The manifest takes everything away again.
    const TRun uninstall = shell("DESTDIR=" + quoted(root.path()) + " cmake --build " +
                                 quoted(TVL_BUILD_DIR) + " --target uninstall");
    // Removal uses the same DESTDIR as the installation, so it works inside root and not on the
    // machine. It comes last because the checks above need the files.
    EXPECT_EQ(uninstall.status, 0) << uninstall.out;
    // Just the files are looked for; an empty folder left behind does not count.
    for (const std::string& file : kInstalled) {
        EXPECT_FALSE(fs::exists(root.file("usr/" + file))) << file;
    }
}

// The files of one package, as dpkg-deb lists them, without the folders.
std::vector<std::string> package_files(const std::string& deb) {
    const TRun contents = shell("dpkg-deb -c " + quoted(deb));
    std::vector<std::string> files;
    size_t at = 0;
    for (size_t end; (end = contents.out.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = contents.out.substr(at, end - at);
        if (!line.empty() && line[0] != 'd') {
            files.push_back(line.substr(line.find(" ./") + 3));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The two packages and what each must and must not bring. The headless one is what a machine
// without a desktop installs: nothing of Qt, X11 or Mesa may come with it.
struct TPackage {
    std::string name;
    std::vector<std::string> files;  // below /usr unless they start with etc/
    std::vector<std::string> depends;
    std::vector<std::string> not_depends;
    std::string replaces_and_breaks;
};

std::vector<TPackage> packages() {
    std::vector<TPackage> wanted{
        {"tarvelo-headless",
         {"etc/tarvelo/tarvelo.conf", "bin/tvl", "bin/tvl-service",
          "lib/systemd/system/tarvelo-system.service", "lib/systemd/user/tarvelo.service",
          "lib/sysusers.d/tarvelo.conf", "share/doc/tarvelo-headless/changelog.Debian.gz",
          "share/doc/tarvelo-headless/copyright", "share/man/man1/tvl-service.1.gz",
          "share/man/man1/tvl.1.gz"},
         {"libc6", "libstdc++6", "libdbus-1-3"},
         {"libqt", "qt6", "libx", "mesa", "libgl", "libegl", "fonts-"},
         "tarvelo (<< 1.2)"},
        {"tarvelo",
         {"share/applications/" + kId + ".desktop", "share/doc/tarvelo/changelog.Debian.gz",
          "share/doc/tarvelo/copyright", "share/icons/hicolor/16x16/apps/" + kId + ".png",
          "share/icons/hicolor/32x32/apps/" + kId + ".png",
          "share/icons/hicolor/48x48/apps/" + kId + ".png",
          "share/icons/hicolor/64x64/apps/" + kId + ".png",
          "share/icons/hicolor/scalable/apps/" + kId + ".svg", "share/lintian/overrides/tarvelo",
          "share/metainfo/" + kId + ".metainfo.xml", "share/tarvelo/translations/tarvelo_en.qm"},
         {"tarvelo-headless (= " TVL_VERSION "-1)", "fonts-dejavu-core", "fonts-liberation2",
          "qt6-translations-l10n"},
         {},
         ""},
    };
    // The tray program, once the command line starts it from the package's private folder.
    if (fs::exists(std::string(TVL_BUILD_DIR) + "/src/ui/tvl-tray")) {
        wanted[1].files.push_back("libexec/tarvelo/tvl-tray");
        wanted[1].depends.push_back("libqt6widgets6");
    }
    for (TPackage& package : wanted) {
        for (std::string& file : package.files) {
            file = file.rfind("etc/", 0) == 0 ? file : "usr/" + file;
        }
        std::sort(package.files.begin(), package.files.end());
    }
    return wanted;
}

TEST(Package, TwoPackagesSplitTheInstallTreeWithTheirDependenciesAndPassLintian) {
    const test::TTempDir out;
    const TRun pack =
        shell("cd " + quoted(TVL_BUILD_DIR) + " && cpack -G DEB -B " + quoted(out.path()));
    ASSERT_EQ(pack.status, 0) << pack.out;
    const TRun arch = shell("dpkg --print-architecture");
    const std::string suffix =
        "_" TVL_VERSION "-1_" + arch.out.substr(0, arch.out.find('\n')) + ".deb";
    const test::TTempDir root;
    for (const TPackage& package : packages()) {
        SCOPED_TRACE(package.name);
        const std::string deb = out.file(package.name + suffix);
        ASSERT_TRUE(fs::exists(deb)) << pack.out;
        EXPECT_EQ(package_files(deb), package.files);
        const TRun contents = shell("dpkg-deb -c " + quoted(deb));
        EXPECT_EQ(contents.out.find("/usr/local"), std::string::npos) << contents.out;
        EXPECT_EQ(shell("dpkg-deb -f " + quoted(deb) + " Package Version Section").out,
                  "Package: " + package.name + "\nVersion: " TVL_VERSION "-1\nSection: net\n");

        // Each name of a dependency, as a whole, with its version where it has one.
        std::string depends = shell("dpkg-deb -f " + quoted(deb) + " Depends").out;
        depends = ", " + depends.substr(0, depends.find('\n')) + ",";
        for (const std::string& wanted : package.depends) {
            const bool versioned = wanted.find(" (") != std::string::npos;
            EXPECT_NE(depends.find(", " + wanted + (versioned ? "," : "")), std::string::npos)
                << wanted << " in " << depends;
        }
        for (const std::string& unwanted : package.not_depends) {
            EXPECT_EQ(depends.find(", " + unwanted), std::string::npos)
                << unwanted << " in " << depends;
        }
        const std::string& moved = package.replaces_and_breaks;
        EXPECT_EQ(shell("dpkg-deb -f " + quoted(deb) + " Replaces Breaks").out,
                  moved.empty() ? "" : "Replaces: " + moved + "\nBreaks: " + moved + "\n");

        const TRun lintian = shell("lintian --tag-display-limit 0 " + quoted(deb));
        EXPECT_EQ(lintian.status, 0) << lintian.out;
        for (const char* kind : {"E: ", "W: "}) {
            EXPECT_EQ(lintian.out.find(std::string("\n") + kind), std::string::npos) << lintian.out;
            EXPECT_NE(lintian.out.rfind(kind, 0), 0u) << lintian.out;
        }
        ASSERT_EQ(shell("dpkg-deb -x " + quoted(deb) + " " + quoted(root.path())).status, 0);
    }

    // The headless package alone keeps the settings file and makes the system unit's user; the
    // units stay disabled, and the tray package has no maintainer scripts.
    const std::string headless = out.file("tarvelo-headless" + suffix);
    const std::string desktop = out.file("tarvelo" + suffix);
    const TRun control = shell("dpkg-deb -I " + quoted(headless));
    for (const char* script : {"preinst", "prerm", "postrm"}) {
        EXPECT_EQ(control.out.find(script), std::string::npos) << control.out;
    }
    const TRun postinst = shell("dpkg-deb -I " + quoted(headless) + " postinst");
    EXPECT_NE(postinst.out.find("systemd-sysusers tarvelo.conf"), std::string::npos)
        << postinst.out;
    EXPECT_EQ(postinst.out.find("systemctl"), std::string::npos) << postinst.out;
    EXPECT_EQ(shell("dpkg-deb -I " + quoted(headless) + " conffiles").out,
              "/etc/tarvelo/tarvelo.conf\n");
    const TRun tray_control = shell("dpkg-deb -I " + quoted(desktop));
    for (const char* script : {"preinst", "postinst", "prerm", "postrm", "conffiles"}) {
        EXPECT_EQ(tray_control.out.find(script), std::string::npos) << tray_control.out;
    }

    // Both unpacked into a throw-away root, the program runs.
    EXPECT_EQ(shell("env -i " + quoted(root.file("usr/bin/tvl")) + " --version").out,
              "Tarvelo " TVL_VERSION "\n");
    EXPECT_EQ(shell("env -i " + quoted(root.file("usr/bin/tvl-service")) + " --version").out,
              "tvl-service " TVL_VERSION "\n");
    // The chart of an empty log, drawn without a display.
    const TRun chart = shell("env -i " + quoted(root.file("usr/bin/tvl")) + " report --log " +
                             quoted(root.file("none.log")) + " --by month --chart " +
                             quoted(root.file("month.svg")) + " 2>&1");
    EXPECT_EQ(chart.status, 0) << chart.out;
    EXPECT_TRUE(fs::exists(root.file("month.svg"))) << chart.out;
}

// The units as installed: systemd's own check, with the installed program and manual page in
// place of the ones below /usr (this machine has none there), and the exposure of the system
// unit as systemd rates it.
TEST(Install, TheSystemdUnitsVerifyAndTheSystemUnitIsHardened) {
    const test::TTempDir root;
    const TRun install = install_into(root.path());
    ASSERT_EQ(install.status, 0) << install.out;
    // The changed copies go to a folder of their own, under their real file names, and the
    // installed units stay as they are.
    const test::TTempDir units;
    for (const std::string unit : {"user/tarvelo.service", "system/tarvelo-system.service"}) {
        std::string text = read_bytes(root.file("usr/lib/systemd/" + unit));
        const std::string program = "ExecStart=/usr/bin/tvl-service";
        // Asserted because replace() throws when the position is npos.
        ASSERT_NE(text.find(program), std::string::npos) << text;
        // Just the path is exchanged, so anything that follows it on the line is verified as
        // installed.
        text.replace(text.find(program), program.size(),
                     "ExecStart=" + root.file("usr/bin/tvl-service"));
        // "user/tarvelo.service" becomes "tarvelo.service": systemd takes a unit's name from its
        // file name.
        const std::string name = unit.substr(unit.find('/') + 1);
        write_bytes(units.file(name), text);
        // rfind() from position 0 can match nowhere but at the start, so this asks whether the
        // path begins with "user/". The system unit is verified without the option.
        const std::string user = unit.rfind("user/", 0) == 0 ? " --user" : "";
        const TRun verify = shell("XDG_RUNTIME_DIR=" + quoted(units.path()) + " MANPATH=" +
                                  quoted(root.file("usr/share/man")) + " systemd-analyze verify" +
                                  user + " " + quoted(units.file(name)));
        EXPECT_EQ(verify.status, 0) << unit << ": " << verify.out;
        // Warnings that leave the status at 0 are caught by asking for empty output.
        EXPECT_EQ(verify.out, "") << unit;
    }
    // Rates the copy written by the loop above, offline, so from the file and not from a running
    // manager. The threshold is counted in tenths: 20 stands for an exposure of 2.0, and a higher
    // one gives a status other than 0.
    const TRun security = shell("systemd-analyze security --offline=true --threshold=20 " +
                                quoted(units.file("tarvelo-system.service")));
    EXPECT_EQ(security.status, 0) << security.out;
    // The position is needed twice: to print the line into the test's output, and to look for the
    // rating from there on, past the table of single settings. substr() would throw on npos, hence
    // the assertion.
    const size_t overall = security.out.find("Overall exposure level for tarvelo-system.service: ");
    ASSERT_NE(overall, std::string::npos) << security.out;
    std::printf("%s\n",
                security.out.substr(overall, security.out.find('\n', overall) - overall).c_str());
    // "SAFE" is systemd's word for an exposure below 2.0 of 10.
    EXPECT_NE(security.out.find("SAFE", overall), std::string::npos) << security.out;

    // The user made at installation, with the state folder as its home.
    EXPECT_EQ(read_bytes(root.file("usr/lib/sysusers.d/tarvelo.conf"))
                  .find("\nu tarvelo - \"Tarvelo online time log\" /var/lib/tarvelo "),
              read_bytes(root.file("usr/lib/sysusers.d/tarvelo.conf")).find("\nu tarvelo"));
    // The settings file goes to /etc itself and not to /usr/etc, although the prefix is /usr.
    EXPECT_TRUE(fs::is_regular_file(root.file("etc/tarvelo/tarvelo.conf")));
}

// The installed program as an ordinary user runs it: its folder is root's, so the log goes to
// the user's data folder, and connections it is told to leave out are not timed.
class InstalledAsUser : public testing::Test {
protected:
    // Checks first whether a network namespace can be had, since without one nothing below is
    // worth doing. FAIL and GTEST_SKIP both return from here, and the test body is then not run.
    void SetUp() override {
        const std::string reason = test::namespace_unavailable_reason();
        if (!reason.empty()) {
            // A skip would go unnoticed in CI, so a missing precondition is a failure there.
            if (test::running_under_ci()) {
                FAIL() << "CI runs as root, so this must run here: " << reason;
            }
            GTEST_SKIP() << reason;
        }
        // The user must reach the program and own a home of their own.
        ::chmod(dir_.path().c_str(), 0755);
        const TRun install = install_into(root());
        ASSERT_EQ(install.status, 0) << install.out;
        // The order matters: mkdir() makes one level, so home has to exist before home/run.
        for (const std::string& folder : {home(), home() + "/run"}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            // Giving a folder to another user takes root's rights. With mode 0700 it is then that
            // user's alone.
            ASSERT_EQ(::chown(folder.c_str(), kUser, kGroup), 0);
        }
    }

    std::string root() const { return dir_.file("root"); }
    std::string program() const { return root() + "/usr/bin/tvl"; }
    std::string home() const { return dir_.file("home"); }
    // Where the data folder lies while XDG_DATA_HOME is not set: below the HOME that as_user()
    // passes on.
    std::string data() const { return home() + "/.local/share/tarvelo"; }

    // The environment of a user's session: the offscreen platform lets Qt start without a display,
    // and LANGUAGE=de fixes the language the tests compare messages in. The caller's variables are
    // appended last; the list is taken by value so that they can be moved out of it.
    TChildProcess::TOptions as_user(std::vector<std::pair<std::string, std::string>> more) const {
        TChildProcess::TOptions options{{{"HOME", home()},
                                         {"XDG_RUNTIME_DIR", home() + "/run"},
                                         {"QT_QPA_PLATFORM", "offscreen"},
                                         {"LC_ALL", "C.UTF-8"},
                                         {"LANGUAGE", "de"}},
                                        {},
                                        false};
        for (auto& variable : more) {
            options.environment.push_back(std::move(variable));
        }
        return options;
    }
    // setpriv changes the ids, drops the supplementary groups and then replaces itself with the
    // command, so the status the test waits for is the program's own. The "--" keeps options such
    // as --ignore from being read by setpriv.
    static std::vector<std::string> setpriv(std::vector<std::string> command) {
        std::vector<std::string> arguments{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                           "--clear-groups", "--"};
        arguments.insert(arguments.end(), command.begin(), command.end());
        return arguments;
    }

    test::TTempDir dir_;
};

// Three links play their parts: two are up before the program starts and must be ignored, the
// third comes and goes while it runs and must be the one session in the log.
TEST_F(InstalledAsUser, LogsASessionIntoTheUsersDataFolderLeavingIgnoredLinksOut) {
    test::TNetNamespace space;
    ASSERT_TRUE(space.ok()) << space.failure();
    // Has to come before the links are made and the program is started: a child process inherits
    // the network namespace of the thread that starts it.
    test::TInside inside(space);
    // One always-on link left out by the settings file, one by the command line.
    ASSERT_EQ(::mkdir((home() + "/.config").c_str(), 0755), 0);
    // Made by root one level at a time; mode 0755 lets the user enter and read.
    ASSERT_EQ(::mkdir((home() + "/.config/tarvelo").c_str(), 0755), 0);
    write_bytes(home() + "/.config/tarvelo/tarvelo.conf", "ignore=tvlmesh*\n");
    test::TTunInterface mesh("tvlmesh0");
    test::TTunInterface tunnel("tvlwg0");

    // One pattern comes by this option and the other from the file written above, so both sources
    // must hold at once.
    TChildProcess tvl(setpriv({program(), "--ignore", "tvlwg*"}), as_user({}));
    ASSERT_TRUE(eventually([&] { return fs::is_directory(data()); }, 10s)) << "no data folder";
    struct stat info {};
    ASSERT_EQ(::stat(data().c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits, so 0700 means that no one but
    // the owner gets in.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, kUser);

    // The second connection coming up starts a session named after it: the checkpoint a minute
    // on shows it, in the user's data folder.
    auto modem = std::make_unique<test::TTunInterface>("tvlinst0");
    // The checkpoint is due a minute into the session; 90 s leave half a minute to spare.
    ASSERT_TRUE(eventually([&] { return fs::exists(data() + "/tvl.tmp"); }, 90s))
        << "no checkpoint: the ignored links hid the connection, or it is logged elsewhere";
    // Destroying the object ends the connection, and with it the session. That is why this link is
    // held by a pointer and the other two are not.
    modem.reset();
    ASSERT_TRUE(eventually(
        [&] {
            // The file may exist before its text is complete, so the wait is for the CR LF that
            // ends a line.
            return fs::exists(data() + "/tvl.log") &&
                   read_bytes(data() + "/tvl.log").find("\r\n") != std::string::npos;
        },
        10s));
    const std::string log = read_bytes(data() + "/tvl.log");
    // \xDC is the single byte for Ü in Latin-1, so the log is not UTF-8. The CR LF behind the name
    // shows that the comment is the last field.
    EXPECT_NE(log.find(";DF\xDC: tvlinst0\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("tvlmesh0"), std::string::npos) << log;
    EXPECT_EQ(log.find("tvlwg0"), std::string::npos) << log;
    ASSERT_EQ(::stat((data() + "/tvl.log").c_str(), &info), 0);
    // Owned by the user, although the test that started the program runs as root.
    EXPECT_EQ(info.st_uid, kUser);

    tvl.terminate();
    // Ended from outside, the program must still return 0 instead of dying of the signal.
    EXPECT_EQ(tvl.wait(), 0);
    // Nothing beside the programs.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(root() + "/usr/bin")) {
        beside.push_back(entry.path().filename().string());
    }
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"tvl", "tvl-service"}));
}

TEST_F(InstalledAsUser, AnUnusableDataFolderIsAClearErrorAndHelpNamesThePaths) {
    // A plain file, used below as if it were a folder: no data folder can be made underneath it,
    // whatever the permissions.
    write_bytes(home() + "/file", "");
    ::chown((home() + "/file").c_str(), kUser, kGroup);
    const std::string out = dir_.file("out");
    TChildProcess::TOptions options = as_user({{"XDG_DATA_HOME", home() + "/file/data"}});
    // The shell gets the program as $0 and the output file as $1, so neither path needs quoting.
    // exec replaces the shell, and the status is therefore the program's.
    std::vector<std::string> command =
        setpriv({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", program(), out});
    ::chmod(dir_.path().c_str(), 0777);
    EXPECT_EQ(test::run_program(command, options), 1);
    const std::string error = read_bytes(out);
    // A match at position 0 means that the message starts with this text; the reason after the
    // last colon is left open. The literal is split behind \xBC because the "f" that follows would
    // be read as another hexadecimal digit.
    EXPECT_EQ(error.rfind("tvl: Kein Ort f\xC3\xBCr Log und Pr\xC3\xBC"
                          "fpunkt: Datenordner " +
                              home() + "/file/data/tarvelo: ",
                          0),
              0u)
        << error;
    // Exactly one newline: one line of error, with nothing after it.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;

    // The ">" empties the file first, so the error text of the run before is gone. XDG_DATA_HOME
    // is not set this time, and the paths shown must be the ones below HOME.
    std::vector<std::string> help =
        setpriv({"/bin/sh", "-c", "exec \"$0\" --help >\"$1\"", program(), out});
    EXPECT_EQ(test::run_program(help, as_user({})), 0);
    const std::string text = read_bytes(out);
    EXPECT_NE(text.find("Log: " + data() + "/tvl.log\n"), std::string::npos) << text;
    EXPECT_NE(text.find("fpunkt: " + data() + "/tvl.tmp\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace tvl
