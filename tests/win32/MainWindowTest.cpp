// SPDX-License-Identifier: GPL-3.0-or-later
// The main window made for real in this process and driven by messages, as the user's clicks
// and the timer drive it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Fakes.h"
#include "ScriptedRasApi.h"
#include "TempDir.h"
#include "WideText.h"
#include "log/FileSystem.h"
#include "platform/RegionalSettings.h"
#include "uMainWindow.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;
using test::read_bytes;
using test::write_bytes;

// Drives a real main window through Windows messages and checks its controls and the log file on
// disk. The fixture gives the window a temporary folder, a fake clock and a scripted RAS
// interface, so time and connections change just when a test says so. A test prepares the log if
// it needs one, has the window made by its first call of window(), then clicks and ticks, and
// reads back control texts, enabled states and log lines. Every message is sent, not posted, so
// its handler has finished when the next check runs and no message loop is needed. lines_of counts
// only lines ended by CR LF; an unfinished tail is dropped.
std::vector<std::string> lines_of(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t begin = 0;
    for (size_t end; (end = bytes.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
        lines.push_back(bytes.substr(begin, end - begin));
    }
    return lines;
}

// The order of the members matters: program takes its path from dir, so dir comes first, and
// window_ comes last so that the window is destroyed while the clock, the files and the RAS script
// still exist.
class MainWindowTest : public testing::Test {
protected:
    test::TTempDir dir;
    const TFixedProgramPath program{dir.file("tvl.exe")};
    const TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
    TFileSystem files;
    test::TScriptedRasApi ras;

    std::string log_path() const { return dir.file("tvl.log"); }

    // Makes the window on first use and returns the same one afterwards. A test that needs a log,
    // or a folder in its place, must therefore put it there before its first call of window(),
    // text_of, enabled, click or tick.
    TMainWindow& window() {
        if (!window_) {
            window_ = std::make_unique<TMainWindow>(TMainWindowSetup{
                GetModuleHandleW(nullptr), program, settings, clock, files, ras, false});
        }
        return *window_;
    }

    // WM_GETTEXT, as any other program reads a control.
    std::string text_of(TMainWindow::TControl id) {
        wchar_t buffer[256] = {};
        // The size is in characters and counts the closing null, so a longer text would be cut to
        // 255 characters.
        SendMessageW(window().control(id), WM_GETTEXT, std::size(buffer),
                     reinterpret_cast<LPARAM>(buffer));
        return ansi_from_wide(buffer);
    }
    bool enabled(TMainWindow::TControl id) { return IsWindowEnabled(window().control(id)) != 0; }
    void click(TMainWindow::TControl id) { SendMessageW(window().control(id), BM_CLICK, 0, 0); }
    // One second goes by and Timer1 fires; the poll finds no connection unless scripted.
    void tick(const test::TRasAnswer& answer = test::no_connection()) {
        // The clock and the script must be ready before the message goes out, because the poll
        // runs inside SendMessageW. Each tick adds one answer, for the one poll it sets off.
        clock.pass(1s);
        ras.script.push_back(answer);
        SendMessageW(window().hwnd(), WM_TIMER, TMainWindow::kTimer1, 0);
    }

private:
    std::unique_ptr<TMainWindow> window_;
};

TEST_F(MainWindowTest, IsMadeWithItsCaptionPanelsAndButtonsInTheIdleState) {
    // Asserted, not just expected, since the calls below mean nothing without a window handle.
    ASSERT_NE(window().hwnd(), nullptr);
    wchar_t caption[64] = {};
    GetWindowTextW(window().hwnd(), caption, std::size(caption));
    EXPECT_EQ(ansi_from_wide(caption), "tvl - Tarvelo");
    RECT client{};
    GetClientRect(window().hwnd(), &client);
    // The size is given for 96 dpi and scaled to the window's own, so the test holds on any
    // monitor setting. MulDiv rounds to the nearest: at 120 dpi 342 gives 427.5 and so 428.
    EXPECT_EQ(client.right, MulDiv(342, static_cast<int>(window().dpi()), 96));
    EXPECT_EQ(client.bottom, MulDiv(173, static_cast<int>(window().dpi()), 96));
    // Making the window does not show it; that takes show_window().
    EXPECT_FALSE(IsWindowVisible(window().hwnd()));
    struct {
        TMainWindow::TControl id;
        const char* text;
    } const controls[] = {
        {TMainWindow::GroupBox1, "Heute"},  {TMainWindow::GroupBox2, "akt. Monat"},
        {TMainWindow::GroupBox3, "Gesamt"}, {TMainWindow::pTag, "00:00:00"},
        {TMainWindow::pMonat, "00:00:00"},  {TMainWindow::pGesamt, "00:00:00"},
        {TMainWindow::pJetzt, "00:00:00"},  {TMainWindow::btnStart, "Start"},
        {TMainWindow::btnStopp, "Stopp"},
    };
    for (const auto& control : controls) {
        EXPECT_EQ(text_of(control.id), control.text) << control.id;
    }
    EXPECT_TRUE(enabled(TMainWindow::btnStart));
    EXPECT_FALSE(enabled(TMainWindow::btnStopp));
}

TEST_F(MainWindowTest, SessionStartedByHandAndStoppedLogsOneLine) {
    window().show_window();
    click(TMainWindow::btnStart);
    EXPECT_FALSE(enabled(TMainWindow::btnStart));
    EXPECT_TRUE(enabled(TMainWindow::btnStopp));
    // The fake clock stands at 20:15:03 when Start is clicked, so three ticks bring the end to
    // 20:15:06 and the length to 00:00:03.
    for (int second = 0; second < 3; ++second) {
        tick();
    }
    EXPECT_EQ(text_of(TMainWindow::pJetzt), "00:00:03");
    click(TMainWindow::btnStopp);

    EXPECT_EQ(read_bytes(log_path()), "Mo.;25.12.2000;20:15:03;20:15:06;00:00:03;manuell\r\n");
    EXPECT_TRUE(enabled(TMainWindow::btnStart));
    EXPECT_FALSE(enabled(TMainWindow::btnStopp));
    // No message box is waiting, so the stop was carried out without a report.
    EXPECT_EQ(window().boxes().waiting(), 0u);
}

TEST_F(MainWindowTest, PanelsShowTheLogsTotalsWithTheRunningSessionIn) {
    // With the clock on 25.12.2000 the first line counts for today, the first two for the month
    // (1:00 + 0:30 = 1:30) and all three for the total (3:30). The log is written before the
    // window is made.
    write_bytes(log_path(),
                "Mo.;25.12.2000;08:00:00;09:00:00;01:00:00;manuell\r\n"
                "Fr.;01.12.2000;10:00:00;10:30:00;00:30:00;manuell\r\n"
                "Mi.;01.11.2000;10:00:00;12:00:00;02:00:00;manuell\r\n");
    window().show_window();
    EXPECT_EQ(text_of(TMainWindow::pTag), "01:00:00");
    EXPECT_EQ(text_of(TMainWindow::pMonat), "01:30:00");
    EXPECT_EQ(text_of(TMainWindow::pGesamt), "03:30:00");

    click(TMainWindow::btnStart);
    tick();
    tick();
    // Two seconds of the running session appear in all four panels before anything of it is
    // logged.
    EXPECT_EQ(text_of(TMainWindow::pJetzt), "00:00:02");
    EXPECT_EQ(text_of(TMainWindow::pTag), "01:00:02");
    EXPECT_EQ(text_of(TMainWindow::pMonat), "01:30:02");
    EXPECT_EQ(text_of(TMainWindow::pGesamt), "03:30:02");
}

TEST_F(MainWindowTest, ConnectionComingUpStartsASessionNamedAfterItAndGoingDownLogsIt) {
    window().show_window();
    tick();
    EXPECT_TRUE(enabled(TMainWindow::btnStart));
    tick(test::connection_up("Firma"));
    EXPECT_FALSE(enabled(TMainWindow::btnStart));
    EXPECT_TRUE(enabled(TMainWindow::btnStopp));
    // The same connection found again must carry the running session on; a new session per poll
    // would leave more than one line in the log.
    tick(test::connection_up("Firma"));
    tick(test::connection_up("Firma"));
    tick();

    const std::vector<std::string> lines = lines_of(read_bytes(log_path()));
    ASSERT_EQ(lines.size(), 1u);
    // The text after the last semicolon is the session's name. \xDC is the single ANSI byte of a
    // capital U umlaut, as the log holds it.
    EXPECT_EQ(lines[0].substr(lines[0].rfind(';') + 1), "DF\xDC: Firma");
    EXPECT_TRUE(enabled(TMainWindow::btnStart));
    EXPECT_FALSE(enabled(TMainWindow::btnStopp));
}

TEST_F(MainWindowTest, FailedStopWaitsWithItsBoxForTheLoopAndTheClockGoesOn) {
    // A folder where the log should be: the line cannot be written.
    std::filesystem::create_directory(log_path());
    window().show_window();
    click(TMainWindow::btnStart);
    tick();
    click(TMainWindow::btnStopp);
    // The click came back with the box still to open, and the session's line pending.
    EXPECT_EQ(window().boxes().waiting(), 1u);
    EXPECT_TRUE(enabled(TMainWindow::btnStopp));
    EXPECT_TRUE(window().session().unlogged());
    // The same report again is not stacked on the first.
    click(TMainWindow::btnStopp);
    EXPECT_EQ(window().boxes().waiting(), 1u);
    // A further second with the line still pending must not add a second box either.
    tick();
    EXPECT_EQ(window().boxes().waiting(), 1u);

    // With the folder gone the path is free, and the next click on Stopp writes the pending line,
    // once.
    std::filesystem::remove(log_path());
    click(TMainWindow::btnStopp);
    EXPECT_EQ(lines_of(read_bytes(log_path())).size(), 1u);
    EXPECT_FALSE(window().session().unlogged());
}

TEST_F(MainWindowTest, ClosingTheWindowOrEndingWindowsLogsTheRunningSession) {
    struct {
        const char* name;
        UINT message;
        WPARAM wparam;
    } const cases[] = {
        {"WM_CLOSE", WM_CLOSE, 0},
        {"WM_ENDSESSION", WM_ENDSESSION, TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TTempDir folder;
        const TFixedProgramPath here(folder.file("tvl.exe"));
        // Each case has its own window and folder, so its log starts empty, while the clock and
        // the script are shared with the fixture. The form is declared after its folder and so is
        // destroyed first.
        TMainWindow form({GetModuleHandleW(nullptr), here, settings, clock, files, ras, false});
        form.show_window();
        SendMessageW(form.control(TMainWindow::btnStart), BM_CLICK, 0, 0);
        clock.pass(1s);
        ras.script.push_back(test::no_connection());
        SendMessageW(form.hwnd(), WM_TIMER, TMainWindow::kTimer1, 0);
        SendMessageW(form.hwnd(), c.message, c.wparam, 0);

        const std::vector<std::string> lines = lines_of(read_bytes(folder.file("tvl.log")));
        // Expected, not asserted: a failed assertion would leave the test and skip the remaining
        // case. The check below then guards lines[0].
        EXPECT_EQ(lines.size(), 1u);
        if (lines.size() == 1) {
            // The ending "00:00:01;manuell" is 16 characters long: 8 for the time, 1 for the
            // semicolon, 7 for the word. The times of day before it differ between the cases, as
            // the clock runs on.
            EXPECT_EQ(lines[0].substr(lines[0].size() - 16), "00:00:01;manuell");
        }
        EXPECT_FALSE(form.session().running());
    }
}

TEST_F(MainWindowTest, MinimisingHidesTheWindowAndShowingBringsItBack) {
    window().show_window();
    ASSERT_TRUE(IsWindowVisible(window().hwnd()));
    SendMessageW(window().hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(IsWindowVisible(window().hwnd()));
    // Hidden, but not iconic: the window is not left in the minimised state.
    EXPECT_FALSE(IsIconic(window().hwnd()));
    window().show_window();
    EXPECT_TRUE(IsWindowVisible(window().hwnd()));
}

TEST_F(MainWindowTest, MovedToAMonitorOfAnotherDpiItLaysItselfOutAgain) {
    // 144 dpi: the 96-dpi pixels times one and a half.
    RECT suggested{100, 100, 700, 500};
    SendMessageW(window().hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                 reinterpret_cast<LPARAM>(&suggested));
    EXPECT_EQ(window().dpi(), 144u);
    RECT client{};
    GetClientRect(window().hwnd(), &client);
    // 342 times 1.5 is 513, and 173 times 1.5 is 259.5, rounded up to 260. The suggested rectangle
    // is 600 by 400, so the size comes from the window's own layout and the position from the
    // suggestion.
    EXPECT_EQ(client.right, 513);
    EXPECT_EQ(client.bottom, 260);
    RECT frame{};
    GetWindowRect(window().hwnd(), &frame);
    EXPECT_EQ(frame.left, 100);
    EXPECT_EQ(frame.top, 100);

    struct {
        TMainWindow::TControl id;
        RECT place;  // in the window's client area
    } const controls[] = {
        {TMainWindow::GroupBox2, {180, 0, 330, 74}},
        {TMainWindow::pMonat, {200, 24, 314, 62}},
        {TMainWindow::pJetzt, {0, 105, 513, 155}},
        {TMainWindow::btnStopp, {348, 191, 461, 229}},
    };
    for (const auto& control : controls) {
        RECT place{};
        GetWindowRect(window().control(control.id), &place);
        // GetWindowRect answers in screen coordinates; a RECT is mapped as two points, its top
        // left and bottom right corners.
        MapWindowPoints(HWND_DESKTOP, window().hwnd(), reinterpret_cast<POINT*>(&place), 2);
        EXPECT_EQ(place.left, control.place.left) << control.id;
        EXPECT_EQ(place.top, control.place.top) << control.id;
        EXPECT_EQ(place.right, control.place.right) << control.id;
        EXPECT_EQ(place.bottom, control.place.bottom) << control.id;
    }
}

}  // namespace
}  // namespace tvl
