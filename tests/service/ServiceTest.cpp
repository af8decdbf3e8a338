// SPDX-License-Identifier: GPL-3.0-or-later
// The service's session without a window, and the state line a status bar gets from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Fakes.h"
#include "ScriptedRasApi.h"
#include "TempDir.h"
#include "log/Errors.h"
#include "log/LogFiles.h"
#include "platform/Ansi.h"
#include "service/Service.h"
#include "session/SessionState.h"

namespace tvl {
namespace {

using test::connection_up;
using test::no_connection;
using test::read_bytes;
using test::write_bytes;

const std::string kName = "Firma VPN";
// The comment as the log holds it (Windows-1252) and as the journal shows it (UTF-8).
const std::string kLogged = "DF\xDC: Firma VPN";
const std::string kShown = "DF\xC3\x9C: Firma VPN";

class ServiceTest : public ::testing::Test {
protected:
    test::TTempDir dir;
    TRegionalSettings settings = default_regional_settings();
    test::TFakeClock clock;
    test::TScriptedRasApi ras;
    test::TFlakyFileSystem files;
    std::ostringstream err;
    // A log named on the command line, without the ".log" the tray program's has.
    std::string log_path = dir.file("sitzungen.txt");
    std::string tmp_path = dir.file("sitzungen.tmp");
    TService service{{log_path, settings, clock, ras, files, err}};

    // n ticks of the script's answers, a second of the clock each.
    void ticks(int n, const test::TRasAnswer& answer) {
        for (int k = 0; k < n; ++k) {
            ras.then(answer);
            service.Timer1Timer();
            ++clock.time.second;
            if (clock.time.second == 60) {
                clock.time.second = 0;
                ++clock.time.minute;
            }
        }
    }
    std::vector<std::string> err_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(err.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
};

TEST_F(ServiceTest, ASessionIsLoggedWithOneLineAtItsStartAndOneAtItsEnd) {
    clock.set(2026, 12, 16, 10, 0, 0);
    ticks(3, connection_up(kName));
    EXPECT_TRUE(service.session().running());
    ticks(1, no_connection());
    EXPECT_EQ(read_bytes(log_path),
              "Mi.;16.12.2026;10:00:00;10:00:03;00:00:03;" + kLogged + "\r\n");
    EXPECT_EQ(err_lines(), (std::vector<std::string>{
                               "tvl-service: Sitzung beginnt: " + kShown,
                               "tvl-service: Sitzung beendet: " + kShown + ", 00:00:03",
                           }));
}

TEST_F(ServiceTest, AFailingWriteIsSaidOnStderrAndTheCheckpointStays) {
    clock.set(2026, 12, 16, 10, 0, 0);
    ticks(62, connection_up(kName));  // the 61st advance writes the checkpoint
    ASSERT_TRUE(std::filesystem::exists(tmp_path));
    const std::string checkpoint = read_bytes(tmp_path);
    write_bytes(log_path, "");
    files.full_for = log_path;
    ticks(1, no_connection());
    EXPECT_FALSE(service.session().running());
    EXPECT_EQ(read_bytes(tmp_path), checkpoint);
    const std::vector<std::string> lines = err_lines();
    ASSERT_EQ(lines.size(), 2u) << err.str();
    // The box's text, as the tray program would show it.
    EXPECT_EQ(lines[1],
              "tvl-service: " + utf8_from_ansi(error_report_text(in_out_error_text(101))));
    // The end still finds the line pending and says it stays unwritten.
    EXPECT_FALSE(service.stop_for_end());
    EXPECT_EQ(read_bytes(tmp_path), checkpoint);
    files.full_for.clear();
    EXPECT_TRUE(service.stop_for_end());
    const std::string log = read_bytes(log_path);
    EXPECT_EQ(log.find("\r\n"), log.size() - 2) << "one line: " << log;
    EXPECT_EQ(log.rfind(";00:01:02;" + kLogged + "\r\n"), log.size() - kLogged.size() - 12) << log;
    EXPECT_FALSE(std::filesystem::exists(tmp_path));
}

TEST_F(ServiceTest, TheEndLogsARunningSession) {
    clock.set(2026, 12, 16, 23, 59, 0);
    ticks(5, connection_up(kName));
    EXPECT_TRUE(service.stop_for_end());
    EXPECT_EQ(read_bytes(log_path),
              "Mi.;16.12.2026;23:59:00;23:59:05;00:00:05;" + kLogged + "\r\n");
}

TEST_F(ServiceTest, RecoveryMendsACutLineAndLogsTheCheckpointOnce) {
    const std::string earlier = "Di.;15.12.2026;08:00:00;08:30:00;00:30:00;manuell\r\n";
    const std::string session = "Mi.;16.12.2026;09:00:00;09:01:01;00:01:01;" + kLogged;
    write_bytes(log_path, earlier + session.substr(0, 30));  // killed within the append
    write_bytes(tmp_path, session + "\r\n");
    service.recover();
    EXPECT_EQ(read_bytes(log_path), earlier + session + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(tmp_path));
    EXPECT_EQ(err.str(), "");
}

TEST_F(ServiceTest, TheStateHasThePanelsTimes) {
    write_bytes(log_path,
                "Mi.;16.12.2026;08:00:00;08:10:00;00:10:00;manuell\r\n"
                "Mo.;14.12.2026;08:00:00;09:00:00;01:00:00;manuell\r\n"
                "Mo.;30.11.2026;08:00:00;10:00:00;02:00:00;manuell\r\n");
    clock.set(2026, 12, 16, 10, 0, 0);
    EXPECT_EQ(service.state(), (TSessionState{false, "", 0, 600, 4200, 11400}));
    ticks(4, connection_up(kName));
    EXPECT_EQ(service.state(), (TSessionState{true, kShown, 4, 604, 4204, 11404}));
    ticks(1, no_connection());
    EXPECT_EQ(service.state(), (TSessionState{false, "", 0, 604, 4204, 11404}));
}

TEST(SessionState, TheAnswerReadsBackAndNothingElseDoes) {
    const TSessionState states[] = {
        {true, kShown, 5025, 7800, 90000, 3600000},
        {false, "", 0, 0, 0, 0},
        {true, "Mit  zwei Leerzeichen ", 1, 1, 1, 1},
        {false, "", 0, -1, -1, 12},  // totals that could not be read
    };
    for (const TSessionState& state : states) {
        EXPECT_EQ(read_state_answer(state_answer(state)), state) << state_answer(state);
    }
    // A connection's name never breaks the line.
    EXPECT_EQ(state_answer({true, "a\nb\rc", 1, 1, 1, 1}), "state 1 1 1 1 1 a b c\n");
    for (const std::string bad : {"", "state\n", "state 2 1 1 1 1 x\n", "state 1 1 1 1 x\n",
                                  "state 1 1 1 1\n", "show\n", "state 1 1x 1 1 1 a\n"}) {
        EXPECT_FALSE(read_state_answer(bad)) << bad;
    }
}

TEST(SessionState, StatusLinesForTheBar) {
    const TRegionalSettings settings = default_regional_settings();
    struct TCase {
        TSessionState state;
        std::string text;
        std::string json;
    };
    const TCase cases[] = {
        {{true, "DF\xC3\x9C: Firma VPN", 5025, 12825, 100000, 400000},
         "\xE2\x97\x8F 01:23:45 DF\xC3\x9C: Firma VPN",
         "{\"running\":true,\"comment\":\"DF\xC3\x9C: Firma VPN\",\"elapsed\":5025,"
         "\"today\":12825,\"month\":100000,\"total\":400000}"},
        {{false, "", 0, 7800, 7800, 7800},
         "\xE2\x97\x8B heute 02:10:00",
         "{\"running\":false,\"comment\":\"\",\"elapsed\":0,\"today\":7800,\"month\":7800,"
         "\"total\":7800}"},
        {{false, "", 0, 360000, 360000, 360000}, "\xE2\x97\x8B heute 100:00:00", ""},
        {{false, "", 0, -1, -1, -1}, "\xE2\x97\x8B heute ?", ""},
        {{true, "say \"hi\" \\ \t", 1, 1, 1, 1},
         "\xE2\x97\x8F 00:00:01 say \"hi\" \\ \t",
         "{\"running\":true,\"comment\":\"say \\\"hi\\\" \\\\ \\u0009\",\"elapsed\":1,"
         "\"today\":1,\"month\":1,\"total\":1}"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(status_text(c.state, settings), c.text);
        if (!c.json.empty()) {
            EXPECT_EQ(status_json(c.state), c.json);
        }
    }
}

}  // namespace
}  // namespace tvl
