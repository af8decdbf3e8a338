// SPDX-License-Identifier: GPL-3.0-or-later
// Tarvelo as a user gets it: the program file copied into a folder of its own, started under a
// virtual display with openbox and a notification area (trayer, or a StatusNotifierWatcher
// stand-in on a session bus of the test's own), watching a tun interface that the test takes up
// and down in a private network namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "Eventually.h"
#include "NetNamespace.h"
#include "PrivateBus.h"
#include "Programs.h"
#include "StatusNotifierHost.h"
#include "TempDir.h"
#include "Users.h"
#include "platform/InstanceLock.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;
using test::read_bytes;
using test::TChildProcess;

const std::string kInterface = "tvle2e0";
// "DFÜ: " in Windows-1252, as the log holds it.
const std::string kComment = "DF\xDC: " + kInterface;

using test::eventually;

// A command's standard output; its errors are dropped.
std::string shell(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return output;
}

std::string file_or_empty(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? read_bytes(path) : std::string();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find("\r\n", begin);
        if (end == std::string::npos) {
            lines.push_back(text.substr(begin));
            break;
        }
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 2;
    }
    return lines;
}

// The Dauer and Kommentar fields of a log line.
std::string dauer(const std::string& line) {
    size_t pos = 0;
    for (int field = 0; field < 4; ++field) {
        pos = line.find(';', pos) + 1;
    }
    return line.substr(pos, line.find(';', pos) - pos);
}
std::string kommentar(const std::string& line) {
    return line.substr(line.rfind(';') + 1);
}
// The seconds of a time of day or a duration, "HH:MM:SS"; -1 for anything else.
long seconds_of(const std::string& text) {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &hours, &minutes, &seconds, &end) != 3) {
        return -1;
    }
    return (hours * 60L + minutes) * 60 + seconds;
}
// How far a line's Dauer lies from its Stoppzeit minus its Startzeit, in seconds.
long dauer_off_the_clock(const std::string& line) {
    std::vector<std::string> fields;
    for (size_t begin = 0;;) {
        const size_t end = line.find(';', begin);
        fields.push_back(line.substr(begin, end - begin));
        if (end == std::string::npos) {
            break;
        }
        begin = end + 1;
    }
    if (fields.size() != 6) {
        return 86400;
    }
    const long span = (seconds_of(fields[3]) - seconds_of(fields[2]) + 86400) % 86400;
    return std::labs(seconds_of(fields[4]) - span);
}

struct TRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// A virtual display with a window manager that honours skip-taskbar and a tray host.
class TDesktop {
public:
    explicit TDesktop(bool with_tray = true) {
        // Xvfb picks a free display itself, but two of them starting at one moment beside other
        // tests may both try one number and one ends: it is started again, twice at most.
        std::string number;
        for (int attempt = 0; attempt < 3 && number.empty(); ++attempt) {
            number = start_xvfb();
        }
        if (number.empty()) {
            throw std::runtime_error("Xvfb did not start");
        }
        display_ = ":" + number;
        ::setenv("DISPLAY", display_.c_str(), 1);
        // Now and then, with other tests starting their desktops beside it, openbox ends at once
        // or is not up within the first wait: it is started again, twice at most.
        const auto managed = [] {
            return !shell("xprop -root _NET_SUPPORTING_WM_CHECK | grep -o 0x").empty();
        };
        bool up = false;
        for (int start = 0; start < 3 && !up; ++start) {
            openbox_ = std::make_unique<TChildProcess>(std::vector<std::string>{"/usr/bin/openbox"},
                                                       TChildProcess::TOptions{{}, {}, true});
            up = eventually([&] { return managed() || openbox_->ended(); }, 15s) &&
                 !openbox_->ended() && managed();
        }
        if (!up) {
            throw std::runtime_error("openbox did not start");
        }
        if (with_tray) {
            start_tray();
        }
    }

    // The tray host, docked at the bottom right.
    void start_tray() {
        trayer_ = std::make_unique<TChildProcess>(
            std::vector<std::string>{"/usr/bin/trayer", "--edge", "bottom", "--align", "right",
                                     "--widthtype", "pixel", "--width", "100", "--heighttype",
                                     "pixel", "--height", "24"},
            TChildProcess::TOptions{{}, {}, true});
        if (!eventually(
                [] {
                    return shell("xwininfo -root -tree")
                               .find("\"panel\": (\"panel\" \"trayer\")") != std::string::npos;
                },
                10s)) {
            throw std::runtime_error("trayer did not start");
        }
    }

    // The tray host ends, as a panel does when it restarts.
    void stop_tray() {
        trayer_.reset();
        if (!eventually(
                [] {
                    return shell("xwininfo -root -tree").find("\"trayer\")") == std::string::npos;
                },
                10s)) {
            throw std::runtime_error("trayer did not end");
        }
    }

    ~TDesktop() {
        trayer_.reset();
        openbox_.reset();
        xvfb_.reset();
        ::unsetenv("DISPLAY");
    }

    const std::string& display() const { return display_; }

    // The program's icon in the tray: its place on the screen.
    static std::optional<TRect> tray_icon() {
        static const std::regex line(
            R"re("Tarvelo": \("tvl" "Tarvelo"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))re");
        const std::string tree = shell("xwininfo -root -tree");
        for (std::sregex_iterator it(tree.begin(), tree.end(), line), end; it != end; ++it) {
            TRect rect{std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[1]),
                       std::stoi((*it)[2])};
            if (rect.width <= 64 && rect.height <= 64 && rect.x >= 0 && rect.y >= 0) {
                return rect;
            }
        }
        return std::nullopt;
    }

    // Which of the two stopwatches the tray shows: the pixels of pure green and pure red.
    static std::string icon_colour() {
        const std::optional<TRect> icon = tray_icon();
        if (!icon) {
            return "none";
        }
        const std::string pixels =
            shell("import -window root -crop " + std::to_string(icon->width) + "x" +
                  std::to_string(icon->height) + "+" + std::to_string(icon->x) + "+" +
                  std::to_string(icon->y) + " -depth 8 rgb:-");
        int red = 0;
        int green = 0;
        for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
            const auto r = static_cast<unsigned char>(pixels[i]);
            const auto g = static_cast<unsigned char>(pixels[i + 1]);
            const auto b = static_cast<unsigned char>(pixels[i + 2]);
            red += (r > 200 && g < 60 && b < 60) ? 1 : 0;
            green += (g > 200 && r < 60 && b < 60) ? 1 : 0;
        }
        if (red > 10 && green == 0) {
            return "red";
        }
        if (green > 10 && red == 0) {
            return "green";
        }
        return "unclear";
    }

    static void click(const TRect& where, int button) {
        shell("xdotool mousemove " + std::to_string(where.x + where.width / 2) + " " +
              std::to_string(where.y + where.height / 2) + " click " + std::to_string(button));
    }

    // A left click on the icon until the condition holds. A press that follows the last one
    // on the icon within the double-click time is a double click, which does nothing, as a
    // user who clicks twice quickly finds; the click is then tried again.
    static bool left_click_until(const TRect& where, const std::function<bool()>& condition) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            click(where, 1);
            if (eventually(condition, 1500ms)) {
                return true;
            }
        }
        return false;
    }

    // The main window's X id, once it has one.
    static std::string main_window() {
        const std::string ids = shell("xdotool search --name '^tvl - Tarvelo$'");
        return ids.substr(0, ids.find('\n'));
    }
    static bool mapped(const std::string& window) {
        return !window.empty() &&
               shell("xwininfo -id " + window).find("Map State: IsViewable") != std::string::npos;
    }

private:
    // Starts Xvfb; the display's number it took, or empty when it ended first.
    std::string start_xvfb() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe for Xvfb");
        }
        xvfb_ = std::make_unique<TChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
                                     "1024x768x24", "-nolisten", "tcp"},
            TChildProcess::TOptions{{}, {{fds[1], 3}}, true});
        ::close(fds[1]);
        std::string number;
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        return number;
    }
    std::string display_;
    std::unique_ptr<TChildProcess> xvfb_;
    std::unique_ptr<TChildProcess> openbox_;
    std::unique_ptr<TChildProcess> trayer_;
};

class EndToEndTest : public ::testing::Test {
protected:
    // Tests that start the tray host themselves say so before SetUp runs.
    bool with_tray_ = true;

    void SetUp() override {
        const std::string reason = test::namespace_unavailable_reason();
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI runs as root, so this must run here: " << reason;
            }
            GTEST_SKIP() << reason;
        }
        space_ = std::make_unique<test::TNetNamespace>();
        ASSERT_TRUE(space_->ok()) << space_->failure();
        // Everything from here on, the display included, lives in the namespace.
        space_->enter();
        test::copy_programs(TVL_PROGRAM, program_path());
        ::mkdir(runtime_dir().c_str(), 0700);
        desktop_ = std::make_unique<TDesktop>(with_tray_);
        // A session bus of the test's own: what a notification area on the bus means is up to
        // the test, not to the machine.
        bus_ = std::make_unique<test::TPrivateBus>();
    }
    void TearDown() override {
        tvl_.reset();
        desktop_.reset();
        bus_.reset();
        tun_.reset();
        if (space_ && space_->ok()) {
            space_->leave();
        }
    }

    std::string program_path() const { return dir_.file("tvl"); }
    std::string log_path() const { return dir_.file("tvl.log"); }
    std::string tmp_path() const { return dir_.file("tvl.tmp"); }
    std::string runtime_dir() const { return dir_.file("run"); }

    std::unique_ptr<TChildProcess> start_tvl() {
        return std::make_unique<TChildProcess>(
            std::vector<std::string>{program_path()},
            TChildProcess::TOptions{{{"DISPLAY", desktop_->display()},
                                     {"XDG_RUNTIME_DIR", runtime_dir()},
                                     {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
                                     {"QT_QPA_PLATFORM", "xcb"},
                                     {"LC_ALL", "C.UTF-8"},
                                     {"LANGUAGE", "de"}},
                                    {},
                                    false});
    }
    // Started, with its icon in the tray.
    void run_tvl() {
        tvl_ = start_tvl();
        ASSERT_TRUE(eventually([] { return TDesktop::tray_icon().has_value(); }, 15s))
            << "no tray icon";
    }
    std::vector<std::string> log_lines() const { return lines_of(file_or_empty(log_path())); }

    test::TTempDir dir_;
    std::unique_ptr<test::TNetNamespace> space_;
    std::unique_ptr<TDesktop> desktop_;
    std::unique_ptr<test::TPrivateBus> bus_;
    std::unique_ptr<test::TTunInterface> tun_;
    std::unique_ptr<TChildProcess> tvl_;
};

TEST_F(EndToEndTest, SessionsFollowTheInterfaceAndSurviveAKill) {
    run_tvl();
    // The icon's window may be mapped a moment before the tray host paints it.
    EXPECT_TRUE(eventually([] { return TDesktop::icon_colour() == "red"; }, 5s)) << "idle at start";
    EXPECT_FALSE(TDesktop::mapped(TDesktop::main_window())) << "only the tray icon shows";

    // The interface coming up starts a session named after it; about a minute on, the
    // checkpoint, with the time it was online.
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    EXPECT_TRUE(eventually([] { return TDesktop::icon_colour() == "green"; }, 5s));
    ASSERT_TRUE(eventually([&] { return !file_or_empty(tmp_path()).empty(); }, 90s))
        << "no checkpoint";
    const std::string checkpoint = lines_of(read_bytes(tmp_path())).at(0);
    EXPECT_EQ(kommentar(checkpoint), kComment);
    EXPECT_LE(dauer_off_the_clock(checkpoint), 1) << checkpoint;

    // Killed, the next start moves the checkpoint into the log, and the interface, still up,
    // starts a new session.
    tvl_->send_signal(SIGKILL);
    EXPECT_EQ(tvl_->wait(), 128 + SIGKILL);
    run_tvl();
    ASSERT_TRUE(eventually([&] { return log_lines().size() == 1; }, 10s));
    EXPECT_EQ(log_lines()[0], checkpoint);
    EXPECT_TRUE(eventually([] { return TDesktop::icon_colour() == "green"; }, 5s));

    // Down, the session is logged.
    tun_->set_up(false);
    ASSERT_TRUE(eventually([&] { return log_lines().size() == 2; }, 10s));
    EXPECT_EQ(kommentar(log_lines()[1]), kComment);
    EXPECT_TRUE(eventually([] { return TDesktop::icon_colour() == "red"; }, 5s));
    EXPECT_TRUE(file_or_empty(tmp_path()).empty());
}

// A session of about two minutes, timed by the 990 ms tick: its Dauer is the time it was online,
// as its Startzeit and Stoppzeit tell it, and so is each checkpoint's.
TEST_F(EndToEndTest, ASessionsDauerIsTheTimeItWasOnline) {
    run_tvl();
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([] { return TDesktop::icon_colour() == "green"; }, 5s));
    // The second checkpoint comes at the 122nd advance, two minutes on.
    ASSERT_TRUE(eventually([&] { return seconds_of(dauer(file_or_empty(tmp_path()))) > 90; }, 150s))
        << "checkpoint: " << file_or_empty(tmp_path());
    const std::string checkpoint = lines_of(read_bytes(tmp_path())).at(0);
    EXPECT_LE(dauer_off_the_clock(checkpoint), 1) << checkpoint;

    tun_->set_up(false);
    ASSERT_TRUE(eventually([&] { return log_lines().size() == 1; }, 10s));
    const std::string line = log_lines()[0];
    EXPECT_EQ(kommentar(line), kComment);
    EXPECT_GE(seconds_of(dauer(line)), 119) << line;
    EXPECT_LE(dauer_off_the_clock(line), 1) << line;
}

TEST_F(EndToEndTest, TheTrayShowsTheWindowASecondStartRaisesItAndSigtermLogs) {
    run_tvl();
    const TRect icon = *TDesktop::tray_icon();

    // A left click maps the main window at its designed place, off the taskbar.
    ASSERT_TRUE(
        TDesktop::left_click_until(icon, [] { return TDesktop::mapped(TDesktop::main_window()); }));
    const std::string window = TDesktop::main_window();
    const std::string info = shell("xwininfo -id " + window);
    std::smatch x;
    std::smatch y;
    ASSERT_TRUE(std::regex_search(info, x, std::regex(R"(Absolute upper-left X:\s+(-?\d+))")));
    ASSERT_TRUE(std::regex_search(info, y, std::regex(R"(Absolute upper-left Y:\s+(-?\d+))")));
    std::smatch extents;
    const std::string frame = shell("xprop -id " + window + " _NET_FRAME_EXTENTS");
    ASSERT_TRUE(std::regex_search(frame, extents, std::regex(R"((\d+), (\d+), (\d+), (\d+))")))
        << frame;
    EXPECT_EQ(std::stoi(x[1]) - std::stoi(extents[1]), 200);
    EXPECT_EQ(std::stoi(y[1]) - std::stoi(extents[3]), 108);
    EXPECT_NE(shell("xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"),
              std::string::npos);

    // Minimised by the window manager, it is hidden, and the next click maps it again.
    shell("xdotool windowminimize " + window);
    ASSERT_TRUE(eventually([&] { return !TDesktop::mapped(window); }, 5s));
    EXPECT_TRUE(eventually(
        [&] {
            return shell("xprop -id " + window + " WM_STATE").find("Iconic") == std::string::npos;
        },
        5s))
        << "hidden, not left iconified";
    ASSERT_TRUE(TDesktop::left_click_until(icon, [&] { return TDesktop::mapped(window); }))
        << "a minimised state left behind would map nothing";

    // The info window from the menu keeps off the taskbar as well.
    const auto shown_windows = [] {
        const std::string ids = shell("xdotool search --onlyvisible --class Tarvelo");
        return std::count(ids.begin(), ids.end(), '\n');
    };
    const auto before_menu = shown_windows();
    TDesktop::click(icon, 3);
    ASSERT_TRUE(eventually([&] { return shown_windows() > before_menu; }, 5s)) << "no menu";
    shell("xdotool key i");
    ASSERT_TRUE(eventually(
        [] { return !shell("xdotool search --onlyvisible --name '^Info$'").empty(); }, 5s));
    const std::string info_window = shell("xdotool search --onlyvisible --name '^Info$'");
    EXPECT_NE(shell("xprop -id " + info_window.substr(0, info_window.find('\n')) + " _NET_WM_STATE")
                  .find("_NET_WM_STATE_SKIP_TASKBAR"),
              std::string::npos);
    shell("xdotool key Return");
    ASSERT_TRUE(eventually(
        [] { return shell("xdotool search --onlyvisible --name '^Info$'").empty(); }, 5s));

    // The next left click hides it; a second program shows it again and ends.
    ASSERT_TRUE(TDesktop::left_click_until(icon, [&] { return !TDesktop::mapped(window); }));
    std::unique_ptr<TChildProcess> second = start_tvl();
    EXPECT_TRUE(eventually([&] { return second->ended(); }, 10s));
    EXPECT_EQ(second->wait(), 0);
    EXPECT_TRUE(eventually([&] { return TDesktop::mapped(window); }, 5s));
    EXPECT_TRUE(file_or_empty(log_path()).empty());

    // SIGTERM ends a running session the way "&Beenden" does.
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([] { return TDesktop::icon_colour() == "green"; }, 5s));
    tvl_->send_signal(SIGTERM);
    EXPECT_TRUE(eventually([&] { return tvl_->ended(); }, 10s));
    EXPECT_EQ(tvl_->wait(), 0);
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_EQ(kommentar(log_lines()[0]), kComment);
    EXPECT_TRUE(file_or_empty(tmp_path()).empty());
    EXPECT_FALSE(TDesktop::tray_icon().has_value()) << "the icon went with the program";
}

// The tray menu's item chosen by its key, once the menu is open.
void choose_from_menu(const TRect& icon, const std::string& key) {
    const auto shown_windows = [] {
        const std::string ids = shell("xdotool search --onlyvisible --class Tarvelo");
        return std::count(ids.begin(), ids.end(), '\n');
    };
    const auto before_menu = shown_windows();
    // On a machine busy with a parallel build a synthetic click now and then reaches the tray
    // before the window manager is done with the last window's change and is lost; a person
    // would click again, and so does the test, twice at most.
    bool menu = false;
    for (int click = 0; click < 3 && !menu; ++click) {
        TDesktop::click(icon, 3);
        menu = eventually([&] { return shown_windows() > before_menu; }, 5s);
    }
    ASSERT_TRUE(menu) << "no menu";
    shell("xdotool key " + key);
}

// The first shown window of the program with this title and this window type.
std::string shown_window(const std::string& title, const std::string& type) {
    const std::string ids = shell("xdotool search --onlyvisible --name '^" + title + "$'");
    for (size_t begin = 0, end = 0; begin < ids.size(); begin = end + 1) {
        end = ids.find('\n', begin);
        const std::string id = ids.substr(begin, end - begin);
        if (shell("xprop -id " + id + " _NET_WM_WINDOW_TYPE").find(type) != std::string::npos) {
            return id;
        }
    }
    return {};
}

bool normal(const std::string& window) {
    return TDesktop::mapped(window) &&
           shell("xprop -id " + window + " WM_STATE").find("Normal") != std::string::npos;
}

// The program's icon has a 16 and a 32 pixel picture; the window manager's own, which it puts
// where a window brings none, is larger.
bool carries_the_programs_icon(const std::string& window) {
    const std::string icon = shell("xprop -id " + window + " _NET_WM_ICON");
    return icon.find("Icon (16 x 16)") != std::string::npos &&
           icon.find("Icon (32 x 32)") != std::string::npos &&
           icon.find("Icon (48 x 48)") == std::string::npos;
}

// The window manager's minimise button works on every window, whatever Qt asks: a box, modal
// for the whole program, comes back at once, for with no taskbar button and everything else
// blocked it could not be reached again; a window from the menu comes back when chosen again.
TEST_F(EndToEndTest, MinimisedBoxesComeBackAtOnceAndMinimisedWindowsFromTheMenu) {
    run_tvl();
    const TRect icon = *TDesktop::tray_icon();

    // No log yet: the viewer says so in a box, transient for the viewer.
    choose_from_menu(icon, "l");
    std::string box;
    ASSERT_TRUE(eventually(
        [&] { return !(box = shown_window("Tarvelo", "_NET_WM_WINDOW_TYPE_DIALOG")).empty(); }, 5s))
        << "no box";
    ASSERT_TRUE(eventually([&] { return normal(box); }, 5s));
    const std::string viewer = shown_window("Logdatei-Betrachter", "_NET_WM_WINDOW_TYPE_NORMAL");
    ASSERT_FALSE(viewer.empty());
    char viewer_hex[32];
    std::snprintf(viewer_hex, sizeof viewer_hex, "# 0x%lx\n", std::stoul(viewer));
    const std::string transient_for = shell("xprop -id " + box + " WM_TRANSIENT_FOR");
    EXPECT_NE(transient_for.find(viewer_hex), std::string::npos)
        << transient_for << " viewer " << viewer_hex;
    EXPECT_TRUE(carries_the_programs_icon(box));
    EXPECT_TRUE(carries_the_programs_icon(viewer));

    shell("xdotool windowminimize " + box);
    EXPECT_TRUE(eventually([&] { return normal(box); }, 1s)) << "the box is lost";
    shell("xdotool windowactivate --sync " + box + " key Return");
    ASSERT_TRUE(eventually([&] { return !TDesktop::mapped(box); }, 5s)) << "the box answers";
    shell("xdotool windowactivate --sync " + viewer + " key alt+F4");
    ASSERT_TRUE(eventually([&] { return !TDesktop::mapped(viewer); }, 5s));

    // The info window, minimised, comes back normal when "Info..." is chosen again.
    choose_from_menu(icon, "i");
    std::string info;
    ASSERT_TRUE(eventually(
        [&] { return !(info = shown_window("Info", "_NET_WM_WINDOW_TYPE_DIALOG")).empty(); }, 5s));
    ASSERT_TRUE(eventually([&] { return normal(info); }, 5s));
    shell("xdotool windowminimize " + info);
    ASSERT_TRUE(eventually([&] { return !TDesktop::mapped(info); }, 5s)) << "not minimised";
    choose_from_menu(icon, "i");
    EXPECT_TRUE(eventually([&] { return normal(info); }, 5s)) << "left iconic";
}

TEST_F(EndToEndTest, ClosingTheWindowLogsTheRunningSessionAndEndsTheProgram) {
    run_tvl();
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([] { return TDesktop::icon_colour() == "green"; }, 5s));
    ASSERT_TRUE(TDesktop::left_click_until(
        *TDesktop::tray_icon(), [] { return TDesktop::mapped(TDesktop::main_window()); }));

    // Alt+F4, as the window manager delivers it.
    shell("xdotool windowactivate --sync " + TDesktop::main_window() + " key alt+F4");
    EXPECT_TRUE(eventually([&] { return tvl_->ended(); }, 10s));
    EXPECT_EQ(tvl_->wait(), 0);
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_EQ(kommentar(log_lines()[0]), kComment);
    EXPECT_FALSE(TDesktop::tray_icon().has_value());
}

// The tray program and tvl-service beside it find the same log, and only one of them times it;
// whichever holds it answers "tvl status".
TEST_F(EndToEndTest, TheServiceAndTheTrayProgramNeverShareALogAndBothAnswerTheStatus) {
    const std::string service = dir_.file("tvl-service");
    std::filesystem::copy_file(TVL_SERVICE, service);
    const std::string environment = "XDG_RUNTIME_DIR=" + runtime_dir() + " LC_ALL=C.UTF-8 ";
    const auto status = [&] {
        const std::string out = shell(environment + program_path() + " status");
        return out.empty() ? out : out.substr(0, out.size() - 1);
    };
    const std::string running = "\xE2\x97\x8F ";  // "● "
    const std::string idle = "\xE2\x97\x8B heute ";
    const std::string shown = "DF\xC3\x9C: " + kInterface;
    const TChildProcess::TOptions options{
        {{"XDG_RUNTIME_DIR", runtime_dir()}, {"LC_ALL", "C.UTF-8"}}, {}, false};

    // The tray program holds the log: the service refuses it, the tray program answers.
    run_tvl();
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([&] { return status().rfind(running + "00:00:0", 0) == 0; }, 5s))
        << status();
    EXPECT_EQ(status().substr(running.size() + 9), shown);
    EXPECT_EQ(test::run_program({service}, options), 1);
    tun_->set_up(false);
    ASSERT_TRUE(eventually([&] { return log_lines().size() == 1; }, 10s));
    EXPECT_EQ(status(), idle + dauer(log_lines()[0]));
    tvl_->terminate();
    EXPECT_EQ(tvl_->wait(), 0);

    // The service holds it: the tray program says so in a box and ends, leaving every file as
    // it was.
    TChildProcess timer({service}, options);
    tun_->set_up(true);
    ASSERT_TRUE(eventually([&] { return status().rfind(running + "00:00:0", 0) == 0; }, 10s))
        << status();
    const auto files = [&] {
        std::vector<std::pair<std::string, std::string>> seen;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            if (entry.is_regular_file() && entry.path().filename() != "tvl" &&
                entry.path().filename() != "tvl-service") {
                struct stat info {};
                ::stat(entry.path().c_str(), &info);
                seen.emplace_back(entry.path().filename().string(),
                                  read_bytes(entry.path().string()) + "@" +
                                      std::to_string(info.st_mtim.tv_sec) + "." +
                                      std::to_string(info.st_mtim.tv_nsec));
            }
        }
        std::sort(seen.begin(), seen.end());
        return seen;
    };
    const auto before = files();
    tvl_ = start_tvl();
    std::string box;
    ASSERT_TRUE(eventually(
        [&] { return !(box = shown_window("Tarvelo", "_NET_WM_WINDOW_TYPE_DIALOG")).empty(); },
        10s))
        << "no box";
    EXPECT_FALSE(TDesktop::tray_icon().has_value()) << "no second timer";
    shell("xdotool windowactivate --sync " + box + " key Return");
    ASSERT_TRUE(eventually([&] { return tvl_->ended(); }, 5s));
    EXPECT_EQ(tvl_->wait(), 0);
    EXPECT_EQ(files(), before);

    // The service ends: its session is logged, and the tray program starts as usual.
    timer.terminate();
    EXPECT_EQ(timer.wait(), 0);
    ASSERT_EQ(log_lines().size(), 2u);
    EXPECT_EQ(kommentar(log_lines()[1]), kComment);
    run_tvl();
    EXPECT_TRUE(eventually([&] { return status().rfind(running, 0) == 0; }, 5s)) << status();
}

class EndToEndWithoutTrayTest : public EndToEndTest {
protected:
    EndToEndWithoutTrayTest() { with_tray_ = false; }
};

TEST_F(EndToEndWithoutTrayTest, TheWindowStandsInUntilATrayAppears) {
    tvl_ = start_tvl();
    // A few seconds for a tray to come, then the window with its taskbar button.
    ASSERT_TRUE(eventually([] { return TDesktop::mapped(TDesktop::main_window()); }, 15s));
    const std::string window = TDesktop::main_window();
    EXPECT_EQ(shell("xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"),
              std::string::npos);

    desktop_->start_tray();
    EXPECT_TRUE(eventually([] { return TDesktop::tray_icon().has_value(); }, 10s));
    EXPECT_TRUE(eventually([&] { return !TDesktop::mapped(window); }, 10s));
    EXPECT_EQ(TDesktop::icon_colour(), "red");

    // From now on the tray is the way in, and the window keeps off the taskbar.
    const TRect icon = *TDesktop::tray_icon();
    ASSERT_TRUE(TDesktop::left_click_until(icon, [&] { return TDesktop::mapped(window); }));
    EXPECT_NE(shell("xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"),
              std::string::npos);
}

bool has_state(const std::string& window, const std::string& state) {
    const std::string states = shell("xprop -id " + window + " _NET_WM_STATE");
    return std::regex_search(states, std::regex("[ ,]" + state + "(,|$|\\n)"));
}

bool skips_taskbar(const std::string& window) {
    return has_state(window, "_NET_WM_STATE_SKIP_TASKBAR");
}

// Asks the window manager to add or remove a state of a mapped window, as EWMH has it.
void ask_window_manager(const std::string& window, const char* state, bool add) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const auto atom = [&](const char* name) {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(
                connection,
                xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
                nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(std::stoul(window, nullptr, 0));
    message.type = atom("_NET_WM_STATE");
    message.data.data32[0] = add ? 1 : 0;
    message.data.data32[1] = atom(state);
    message.data.data32[3] = 1;
    xcb_send_event(connection, 0, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // A round trip: the server has taken the message before the connection closes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    xcb_disconnect(connection);
}

// Whether the window manager keeps the window off the taskbar: what it holds, not what the
// window last wrote into its property. The window manager writes all it holds whenever a state
// changes, so another state is changed back and forth first.
bool window_manager_skips_taskbar(const std::string& window) {
    ask_window_manager(window, "_NET_WM_STATE_ABOVE", true);
    if (!eventually([&] { return has_state(window, "_NET_WM_STATE_ABOVE"); }, 5s)) {
        ADD_FAILURE() << "the window manager does not answer: "
                      << shell("xprop -id " + window + " _NET_WM_STATE WM_STATE");
    }
    ask_window_manager(window, "_NET_WM_STATE_ABOVE", false);
    if (!eventually([&] { return !has_state(window, "_NET_WM_STATE_ABOVE"); }, 5s)) {
        ADD_FAILURE() << "the window manager does not answer: "
                      << shell("xprop -id " + window + " _NET_WM_STATE WM_STATE");
    }
    return skips_taskbar(window);
}

// A panel that restarts while the program runs: the window the user has open gets its taskbar
// button while no tray is there, a hidden one comes out as the way in; with the tray back the
// icon is there again and only the window shown for lack of it goes.
TEST_F(EndToEndTest, ATrayThatEndsAndStartsAgain) {
    run_tvl();
    ASSERT_TRUE(TDesktop::left_click_until(
        *TDesktop::tray_icon(), [] { return TDesktop::mapped(TDesktop::main_window()); }));
    const std::string window = TDesktop::main_window();
    ASSERT_TRUE(skips_taskbar(window));

    desktop_->stop_tray();
    EXPECT_TRUE(eventually([&] { return !skips_taskbar(window); }, 15s));
    EXPECT_FALSE(window_manager_skips_taskbar(window))
        << "a mapped window's state changes through the window manager";
    EXPECT_TRUE(TDesktop::mapped(window));
    desktop_->start_tray();
    ASSERT_TRUE(eventually([] { return TDesktop::tray_icon().has_value(); }, 10s));
    EXPECT_TRUE(eventually([&] { return skips_taskbar(window); }, 5s));
    EXPECT_TRUE(window_manager_skips_taskbar(window));
    EXPECT_TRUE(TDesktop::mapped(window)) << "the user's window stays";

    ASSERT_TRUE(TDesktop::left_click_until(*TDesktop::tray_icon(),
                                           [&] { return !TDesktop::mapped(window); }));
    desktop_->stop_tray();
    ASSERT_TRUE(eventually([&] { return TDesktop::mapped(window); }, 15s));
    EXPECT_FALSE(skips_taskbar(window));
    desktop_->start_tray();
    EXPECT_TRUE(eventually([] { return TDesktop::tray_icon().has_value(); }, 10s));
    EXPECT_TRUE(eventually([&] { return !TDesktop::mapped(window); }, 10s));
    EXPECT_EQ(TDesktop::icon_colour(), "red");
}

// A desktop whose notification area speaks StatusNotifierItem: a watcher stand-in on the
// program's session bus, no XEmbed tray. The test is the panel.
class StatusNotifierTest : public EndToEndTest {
protected:
    StatusNotifierTest() { with_tray_ = false; }

    void SetUp() override {
        EndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        const std::string reason = test::private_bus_unavailable_reason("gi.repository.Gio");
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI installs what this needs, so it must run here: " << reason;
            }
            GTEST_SKIP() << reason;
        }
        host_ = std::make_unique<test::TStatusNotifierHost>(bus_->address());
    }
    void TearDown() override {
        tvl_.reset();
        host_.reset();
        watcher_.reset();
        EndToEndTest::TearDown();
    }

    void start_watcher() { watcher_ = std::make_unique<test::TStatusNotifierWatcher>(*bus_); }
    // The program's item, once the watcher lists it alone; empty if it does not come.
    // other_than: an item the program had before, which must not be the one.
    std::string registered_item(const std::string& other_than = {}) {
        std::vector<std::string> items;
        const bool listed = eventually(
            [&] {
                items = host_->items();
                return items.size() == 1 && items[0] != other_than;
            },
            15s);
        return listed ? items[0] : std::string();
    }

    std::unique_ptr<test::TStatusNotifierWatcher> watcher_;
    std::unique_ptr<test::TStatusNotifierHost> host_;
};

TEST_F(StatusNotifierTest, TheItemCarriesTheIconTheMenuAndTheClicks) {
    start_watcher();
    tvl_ = start_tvl();
    const std::string item = registered_item();
    ASSERT_FALSE(item.empty()) << "the item registers with the watcher";
    EXPECT_EQ(host_->title(item), QStringLiteral("Tarvelo"));
    EXPECT_EQ(host_->tooltip_title(item), QStringLiteral(" Tarvelo "));
    EXPECT_EQ(test::stopwatch_colour(host_->icon_pixmaps(item)), "red");
    EXPECT_FALSE(TDesktop::mapped(TDesktop::main_window())) << "only the item shows";

    // The menu as the panel shows it: the mnemonic marked with "_", as dbusmenu has it.
    const std::vector<test::TStatusNotifierHost::TMenuEntry> menu = host_->menu(item);
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0].label, QStringLiteral("_Info..."));
    EXPECT_EQ(menu[1].label, QStringLiteral("_Logdatei-Betrachter"));
    EXPECT_EQ(menu[2].label, QStringLiteral("_Statistik..."));
    EXPECT_EQ(menu[3].type, QStringLiteral("separator"));
    EXPECT_EQ(menu[4].label, QStringLiteral("_Beenden"));

    // Activate, the panel's left click, shows the main window and hides it again.
    host_->activate(item);
    ASSERT_TRUE(eventually([] { return TDesktop::mapped(TDesktop::main_window()); }, 5s));
    EXPECT_TRUE(skips_taskbar(TDesktop::main_window()));
    host_->activate(item);
    EXPECT_TRUE(eventually([] { return !TDesktop::mapped(TDesktop::main_window()); }, 5s));

    host_->click(item, menu[0].id);
    EXPECT_TRUE(eventually(
        [] { return !shell("xdotool search --onlyvisible --name '^Info$'").empty(); }, 5s))
        << "\"Info...\" shows the info window";
    host_->click(item, menu[2].id);
    std::string statistik;
    EXPECT_TRUE(eventually(
        [&] {
            return !(statistik = shown_window("Statistik", "_NET_WM_WINDOW_TYPE_NORMAL")).empty();
        },
        5s))
        << "\"Statistik...\" shows its window";
    if (!statistik.empty()) {
        EXPECT_TRUE(skips_taskbar(statistik));
    }

    // A session starts: the item changes its icon and says so.
    host_->listen_for_new_icon(item);
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    EXPECT_TRUE(eventually([&] { return host_->new_icons() > 0; }, 5s));
    EXPECT_TRUE(eventually(
        [&] { return test::stopwatch_colour(host_->icon_pixmaps(item)) == "green"; }, 5s));

    // "Beenden" logs the running session and ends the program; its item goes with it.
    host_->click(item, menu[4].id);
    ASSERT_TRUE(eventually([&] { return tvl_->ended(); }, 10s));
    EXPECT_EQ(tvl_->wait(), 0);
    ASSERT_EQ(log_lines().size(), 1u);
    EXPECT_EQ(kommentar(log_lines()[0]), kComment);
    EXPECT_TRUE(eventually([&] { return host_->items().empty(); }, 5s));
}

TEST_F(StatusNotifierTest, AWatcherThatGoesAndComesBack) {
    start_watcher();
    tvl_ = start_tvl();
    const std::string first = registered_item();
    ASSERT_FALSE(first.empty());

    watcher_.reset();
    ASSERT_TRUE(eventually([] { return TDesktop::mapped(TDesktop::main_window()); }, 15s))
        << "after the wait the window stands in";
    const std::string window = TDesktop::main_window();
    EXPECT_FALSE(skips_taskbar(window));

    // Qt registers the old item with the new watcher at once; the program makes a new one.
    start_watcher();
    const std::string again = registered_item(first);
    ASSERT_FALSE(again.empty()) << "a new item registers with the new watcher";
    EXPECT_TRUE(eventually([&] { return !TDesktop::mapped(window); }, 10s));
    EXPECT_EQ(test::stopwatch_colour(host_->icon_pixmaps(again)), "red");
}

// Qt chooses the kind of tray once, for the whole run: the program must not let it choose
// before a notification area is there, or the watcher that comes later would never get the item.
TEST_F(StatusNotifierTest, AProgramStartedBeforeAnyTrayGetsItsIconWhenOneComes) {
    tvl_ = start_tvl();
    ASSERT_TRUE(eventually([] { return TDesktop::mapped(TDesktop::main_window()); }, 15s));
    const std::string window = TDesktop::main_window();
    EXPECT_FALSE(skips_taskbar(window));

    start_watcher();
    const std::string item = registered_item();
    ASSERT_FALSE(item.empty());
    EXPECT_TRUE(eventually([&] { return !TDesktop::mapped(window); }, 10s));
    host_->activate(item);
    ASSERT_TRUE(eventually([&] { return TDesktop::mapped(window); }, 5s));
    EXPECT_TRUE(skips_taskbar(window));
}

// Two starts of an installed program by one user whose environments differ: the second meets
// the first through the log's lock, whatever the environment says, and every session is logged
// once. The user is an ordinary one (setpriv), so the program's folder is not his and the log
// lies in his data folder.
class OneProgramPerLogTest : public EndToEndTest {
protected:
    void SetUp() override {
        const std::string reason = test::other_users_unavailable_reason();
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI runs as root, so this must run here: " << reason;
            }
            GTEST_SKIP() << reason;
        }
        EndToEndTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
        home_ = users_folder("home");
        data_ = users_folder("home/data");
        ASSERT_EQ(::symlink(data_.c_str(), dir_.file("home/link").c_str()), 0);
        user_runtime_ = users_folder("home/run");
    }

    void TearDown() override {
        EndToEndTest::TearDown();
        // Where a start without XDG_RUNTIME_DIR put its socket's folder.
        std::filesystem::remove_all("/tmp/tarvelo-" + std::to_string(user_.uid));
    }

    std::string users_folder(const std::string& name) {
        const std::string folder = dir_.file(name);
        EXPECT_EQ(::mkdir(folder.c_str(), 0700), 0);
        EXPECT_EQ(::chown(folder.c_str(), user_.uid, user_.gid), 0);
        return folder;
    }
    std::unique_ptr<TChildProcess> start_as_user(const std::vector<std::string>& environment) {
        std::vector<std::string> command{"/usr/bin/env",        "-i",
                                         "HOME=" + home_,       "DISPLAY=" + desktop_->display(),
                                         "QT_QPA_PLATFORM=xcb", "LC_ALL=C.UTF-8",
                                         "LANGUAGE=de"};
        command.insert(command.end(), environment.begin(), environment.end());
        command.push_back(program_path());
        return std::make_unique<TChildProcess>(test::as_user(user_, command),
                                               TChildProcess::TOptions{{}, {}, true});
    }
    std::string users_log() const { return data_ + "/tarvelo/tvl.log"; }
    // Its start-up is over once it turns SIGTERM into an orderly end.
    static bool started(TChildProcess& program) {
        return eventually(
                   [&] { return program.ended() || test::catches_signal(program.pid(), SIGTERM); },
                   15s) &&
               !program.ended();
    }
    bool lock_held() const {
        try {
            return lock_is_held(data_ + "/tarvelo/tvl.lock");
        } catch (const std::system_error&) {
            return false;
        }
    }

    test::TTestUser user_ = test::victim();
    std::string home_;
    std::string data_;
    std::string user_runtime_;
};

TEST_F(OneProgramPerLogTest, StartsWithOtherEnvironmentsRunOneProgramAndLogEachSessionOnce) {
    const std::string data = "XDG_DATA_HOME=" + data_;
    const std::string runtime = "XDG_RUNTIME_DIR=" + user_runtime_;
    // The second finds the first's socket in the lock file, wherever the first made it, and
    // asks it to show its window.
    struct Pair {
        const char* what;
        std::vector<std::string> first;
        std::vector<std::string> second;
    };
    const Pair pairs[] = {
        {"XDG_RUNTIME_DIR set, then unset", {data, runtime}, {data}},
        {"XDG_RUNTIME_DIR unset, then set", {data}, {data, runtime}},
        {"XDG_DATA_HOME with a trailing slash", {data, runtime}, {data + "/", runtime}},
        {"XDG_DATA_HOME through a link",
         {data, runtime},
         {"XDG_DATA_HOME=" + dir_.file("home/link"), runtime}},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        std::filesystem::remove_all(data_ + "/tarvelo");
        std::unique_ptr<TChildProcess> first = start_as_user(pair.first);
        ASSERT_TRUE(started(*first));
        EXPECT_TRUE(lock_held());
        ASSERT_TRUE(eventually([] { return TDesktop::tray_icon().has_value(); }, 15s));
        std::unique_ptr<TChildProcess> second = start_as_user(pair.second);
        EXPECT_TRUE(eventually([&] { return second->ended(); }, 15s)) << "two programs run";
        EXPECT_EQ(second->wait(), 0);
        EXPECT_FALSE(first->ended());

        tun_ = std::make_unique<test::TTunInterface>(kInterface);
        EXPECT_TRUE(eventually([] { return TDesktop::icon_colour() == "green"; }, 5s));
        tun_->set_up(false);
        EXPECT_TRUE(
            eventually([&] { return lines_of(file_or_empty(users_log())).size() == 1; }, 10s));
        // A second program would log the same session within a tick or two.
        EXPECT_FALSE(
            eventually([&] { return lines_of(file_or_empty(users_log())).size() > 1; }, 3s))
            << file_or_empty(users_log());
        EXPECT_EQ(kommentar(lines_of(file_or_empty(users_log())).at(0)), kComment);
        tun_.reset();
        first->terminate();
        EXPECT_EQ(first->wait(), 0);
        second.reset();
    }
}

}  // namespace
}  // namespace tvl
