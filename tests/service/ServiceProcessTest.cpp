// SPDX-License-Identifier: GPL-3.0-or-later
// The real tvl-service as root in a network namespace of its own with a tun interface, as the
// end-to-end tests run the tray program: sessions, a kill, the quit signals, a second start and
// the status line, from the outside.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "Eventually.h"
#include "MountNamespace.h"
#include "NetNamespace.h"
#include "NotificationDaemon.h"
#include "PrivateBus.h"
#include "TempDir.h"
#include "Users.h"
#include "platform/InstanceLock.h"
#include "service/Status.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::TChildProcess;

const std::string kInterface = "tvlsvc0";
const std::string kLogged = "DF\xDC: " + kInterface;     // the log's Windows-1252
const std::string kShown = "DF\xC3\x9C: " + kInterface;  // the status line's UTF-8
const std::string kRunning = "\xE2\x97\x8F ";            // "● "
const std::string kIdle = "\xE2\x97\x8B heute ";         // "○ heute "

std::string file_or_empty(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> lines_of(const std::string& text, const std::string& end = "\r\n") {
    std::vector<std::string> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t stop = text.find(end, begin);
        if (stop == std::string::npos) {
            lines.push_back(text.substr(begin));
            break;
        }
        lines.push_back(text.substr(begin, stop - begin));
        begin = stop + end.size();
    }
    return lines;
}

std::string field(const std::string& line, int index) {
    size_t pos = 0;
    for (int k = 0; k < index; ++k) {
        pos = line.find(';', pos) + 1;
    }
    return index == 5 ? line.substr(pos) : line.substr(pos, line.find(';', pos) - pos);
}

// A command's standard output.
std::string output_of(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return output;
}

// Today as a log line's Datum.
std::string today() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", std::localtime(&now));
    return text;
}

class ServiceProcessTest : public ::testing::Test {
protected:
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
        space_->enter();
        ::mkdir(runtime_dir().c_str(), 0700);
    }
    void TearDown() override {
        follow_.reset();
        service_.reset();
        tun_.reset();
        if (space_ && space_->ok()) {
            space_->leave();
        }
    }

    std::string log_path() const { return dir_.file("sitzungen.log"); }
    std::string tmp_path() const { return dir_.file("sitzungen.tmp"); }
    std::string runtime_dir() const { return dir_.file("run"); }
    // The settings of the test's own, none unless a test writes them.
    std::string config_dir() const { return dir_.file("config"); }
    // Starts the service with its stderr, the journal under systemd, in a file; its path.
    std::string start_with_journal() {
        const std::string journal = dir_.file("journal");
        const int out = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(out, 0);
        TChildProcess::TOptions to_journal = options();
        to_journal.descriptors = {{out, 2}};
        service_ = std::make_unique<TChildProcess>(service_command(), to_journal);
        ::close(out);
        return journal;
    }
    TChildProcess::TOptions options() const {
        TChildProcess::TOptions made{{{"XDG_RUNTIME_DIR", runtime_dir()},
                                      {"XDG_CONFIG_HOME", config_dir()},
                                      {"LC_ALL", "C.UTF-8"},
                                      {"LANGUAGE", "de"}},
                                     {},
                                     false};
        made.environment.insert(made.environment.end(), extra_environment_.begin(),
                                extra_environment_.end());
        return made;
    }
    std::string environment() const {
        std::string text = "XDG_RUNTIME_DIR=" + runtime_dir() + " XDG_CONFIG_HOME=" + config_dir() +
                           " LC_ALL=C.UTF-8 LANGUAGE=de ";
        for (const auto& [name, value] : extra_environment_) {
            text += name + "=" + value + " ";
        }
        return text;
    }
    std::vector<std::string> service_command() const { return {TVL_SERVICE, "--log", log_path()}; }
    // Started, and answering on its socket.
    // Started: it holds the log (the lock file names it, not one that ran before) and answers.
    void run_service() {
        service_ = std::make_unique<TChildProcess>(service_command(), options());
        ASSERT_TRUE(eventually(
            [&] {
                const std::optional<TLockHolder> holder =
                    read_lock_holder(dir_.file("sitzungen.lock"));
                return holder && holder->pid == service_->pid() &&
                       lock_is_held(dir_.file("sitzungen.lock"));
            },
            10s));
        ASSERT_TRUE(eventually(
            [&] { return status().rfind(kIdle, 0) == 0 || status().rfind(kRunning, 0) == 0; },
            10s));
    }
    std::string status(const std::string& options = {}) const {
        const std::string out =
            output_of(environment() + TVL_SERVICE + " status --log " + log_path() + " " + options);
        return out.empty() ? out : out.substr(0, out.size() - 1);
    }
    std::vector<std::string> log_lines() const { return lines_of(file_or_empty(log_path())); }

    test::TTempDir dir_;
    std::unique_ptr<test::TNetNamespace> space_;
    std::unique_ptr<test::TTunInterface> tun_;
    std::unique_ptr<TChildProcess> service_;
    std::unique_ptr<TChildProcess> follow_;
    // Set for the service and the status calls alike.
    std::vector<std::pair<std::string, std::string>> extra_environment_;
};

TEST_F(ServiceProcessTest, ATunSessionIsLoggedAndShownInTheStatusLine) {
    run_service();
    // Nothing of Qt's: loading its libraries alone would cost a status bar more than the call.
    const std::string maps = file_or_empty("/proc/" + std::to_string(service_->pid()) + "/maps");
    ASSERT_FALSE(maps.empty());
    EXPECT_EQ(maps.find("libQt6"), std::string::npos);
    EXPECT_EQ(status(), kIdle + "00:00:00");

    // The status bar's one process, for the whole test.
    const std::string follow_out = dir_.file("follow.out");
    const int out = ::open(follow_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    TChildProcess::TOptions follow_options = options();
    follow_options.descriptors = {{out, 1}};
    follow_ = std::make_unique<TChildProcess>(
        std::vector<std::string>{TVL_SERVICE, "status", "--follow", "--log", log_path()},
        follow_options);
    ::close(out);
    ASSERT_TRUE(eventually([&] { return !file_or_empty(follow_out).empty(); }, 5s));

    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([&] { return status().rfind(kRunning + "00:00:0", 0) == 0; }, 5s))
        << status();
    EXPECT_EQ(status().substr(status().find(' ', kRunning.size()) + 1), kShown);
    ASSERT_TRUE(eventually([&] { return status().rfind(kRunning + "00:00:03 ", 0) == 0; }, 10s));
    const std::string json = status("--format json");
    EXPECT_EQ(json.rfind("{\"running\":true,\"comment\":\"" + kShown + "\",\"elapsed\":", 0), 0u)
        << json;

    tun_->set_up(false);
    ASSERT_TRUE(eventually([&] { return log_lines().size() == 1; }, 10s));
    const std::string line = log_lines()[0];
    EXPECT_EQ(field(line, 5), kLogged);
    EXPECT_EQ(status(), kIdle + field(line, 4));
    ASSERT_TRUE(eventually(
        [&] { return lines_of(file_or_empty(follow_out), "\n").back() == kIdle + field(line, 4); },
        5s));

    // One line a change, at most one a second: idle, the running seconds, idle again.
    const std::vector<std::string> followed = lines_of(file_or_empty(follow_out), "\n");
    ASSERT_GE(followed.size(), 4u);
    EXPECT_EQ(followed.front(), kIdle + "00:00:00");
    for (size_t k = 1; k + 1 < followed.size(); ++k) {
        EXPECT_EQ(followed[k].rfind(kRunning, 0), 0u) << followed[k];
        EXPECT_NE(followed[k], followed[k - 1]);
    }
    EXPECT_LE(followed.size() - 2, static_cast<size_t>(std::stoi(field(line, 4).substr(6)) + 2));

    // Ended, the status reads the log.
    service_->terminate();
    EXPECT_EQ(service_->wait(), 0);
    EXPECT_EQ(status(), kIdle + field(line, 4));
    EXPECT_EQ(log_lines().size(), 1u);
}

TEST_F(ServiceProcessTest, AKillIsRecoveredAtTheNextStartAndTheQuitSignalsLogTheSession) {
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    run_service();
    ASSERT_TRUE(eventually([&] { return !file_or_empty(tmp_path()).empty(); }, 90s))
        << "no checkpoint";
    service_->send_signal(SIGKILL);
    EXPECT_EQ(service_->wait(), 128 + SIGKILL);
    EXPECT_TRUE(log_lines().empty());
    const std::string checkpoint = file_or_empty(tmp_path());

    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const size_t logged = log_lines().size();
        run_service();
        if (signal == SIGTERM) {
            // The checkpoint of the killed one, logged once; the tun, still up, starts anew.
            ASSERT_TRUE(eventually([&] { return log_lines().size() == 1; }, 5s));
            EXPECT_EQ(log_lines()[0] + "\r\n", checkpoint);
            EXPECT_EQ(field(log_lines()[0], 5), kLogged);
        }
        ASSERT_TRUE(eventually([&] { return status().rfind(kRunning + "00:00:02", 0) == 0; }, 10s))
            << status();
        service_->send_signal(signal);
        EXPECT_EQ(service_->wait(), 0) << signal;
        ASSERT_EQ(log_lines().size(), logged + (signal == SIGTERM ? 2 : 1)) << signal;
        EXPECT_EQ(field(log_lines().back(), 5), kLogged);
        EXPECT_FALSE(std::ifstream(tmp_path()).good());
    }
}

TEST_F(ServiceProcessTest, ASecondServiceOnTheSameLogEndsAndTheFirstRunsOn) {
    run_service();
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([&] { return status().rfind(kRunning, 0) == 0; }, 5s));
    // Spelled another way, through the folder's link.
    const std::string link = dir_.file("link");
    ASSERT_EQ(::symlink(dir_.path().c_str(), link.c_str()), 0);
    EXPECT_EQ(test::run_program({TVL_SERVICE, "--log", link + "/sitzungen.log"}, options()), 1);
    EXPECT_FALSE(service_->ended());
    tun_->set_up(false);
    ASSERT_TRUE(eventually([&] { return log_lines().size() == 1; }, 10s));
    service_->terminate();
    EXPECT_EQ(service_->wait(), 0);
    EXPECT_EQ(log_lines().size(), 1u) << "logged once";
}

// The service follows the tray program's choice of place: root's copy installed under /opt (a
// tmpfs there, in a namespace of its own) keeps its log and lock in root's data folder.
TEST(ServicePlaceTest, RootsInstalledServiceLogsIntoHisDataFolder) {
    ASSERT_EQ(::geteuid(), 0u) << "these tests run as root";
    const test::TTempDir home;
    const std::string data = home.file("data");
    const int answer = test::run_with_tmpfs("/opt", 64 << 20, [&] {
        std::error_code error;
        std::filesystem::create_directories("/opt/tarvelo/bin", error);
        std::filesystem::copy_file(TVL_SERVICE, "/opt/tarvelo/bin/tvl-service", error);
        if (error) {
            return 200;
        }
        const std::string command = "exec /usr/bin/env -i HOME='" + home.path() +
                                    "' XDG_DATA_HOME='" + data + "' XDG_RUNTIME_DIR='" +
                                    home.path() + "' /opt/tarvelo/bin/tvl-service 2>'" +
                                    home.file("err") + "'";
        TChildProcess service({"/bin/sh", "-c", command}, {});
        const bool started = eventually(
            [&] { return file_or_empty(home.file("err")).find("Log ") != std::string::npos; }, 10s);
        service.terminate();
        service.wait();
        return started && !std::filesystem::exists("/opt/tarvelo/bin/tvl.log") &&
                       !std::filesystem::exists("/opt/tarvelo/bin/tvl.lock")
                   ? 0
                   : 1;
    });
    EXPECT_EQ(answer, 0) << "-1: no tmpfs over /opt, 1: files beside the program";
    const std::string err = file_or_empty(home.file("err"));
    EXPECT_NE(err.find("tvl-service: Log " + data + "/tarvelo/tvl.log\n"), std::string::npos)
        << err;
}

// The holder's socket as the lock file names it, connected; -1 when it cannot be.
int connect_to_service(const std::string& lock) {
    const std::optional<TLockHolder> holder = read_lock_holder(lock);
    return holder ? connect_to_holder(lock, *holder) : -1;
}

// What a caller has been sent, once the service closed its end; nothing while it is open.
std::optional<std::string> closed_with(int fd) {
    std::string got;
    while (true) {
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) {
            return got;
        }
        if (n < 0) {
            return std::nullopt;
        }
        got.append(buffer, static_cast<size_t>(n));
    }
}

// A caller that sends its request a byte every 0.4 s, for 30 s, while a session runs: the clock
// goes on (the checkpoint of the 61st second is written while it still sends), the status bar's
// calls are answered meanwhile, and the slow one is heard too once its line is whole.
TEST_F(ServiceProcessTest, ASlowCallerHoldsUpNeitherTheClockNorAnotherCaller) {
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    run_service();
    const auto elapsed = [&]() -> int64_t {
        const std::optional<TSessionState> state = ask_holder(log_path());
        return state && state->running ? state->elapsed : -1;
    };
    // Late enough in the session that its first checkpoint falls within the drip.
    ASSERT_TRUE(eventually([&] { return elapsed() >= 45; }, 90s)) << status();
    ASSERT_EQ(file_or_empty(tmp_path()), "") << "the first checkpoint is still to come";

    const int slow = connect_to_service(dir_.file("sitzungen.lock"));
    ASSERT_GE(slow, 0);
    const std::string request = std::string(69, 'x') + "\n" + std::string(kStateRequest);
    std::atomic<bool> dripping{true};
    std::atomic<bool> sent_all{true};
    std::thread dripper([&] {
        for (const char c : request) {
            if (::send(slow, &c, 1, MSG_NOSIGNAL) != 1) {
                sent_all = false;
            }
            std::this_thread::sleep_for(400ms);  // the caller's pace, not a wait for the service
        }
        dripping = false;
    });
    std::vector<int64_t> answered;
    bool checkpoint_while_dripping = false;
    bool unanswered = false;
    eventually(
        [&] {
            const bool still_dripping = dripping;
            const int64_t seconds = elapsed();
            if (seconds >= 0) {
                answered.push_back(seconds);
            } else {
                unanswered = true;
            }
            checkpoint_while_dripping = still_dripping && !file_or_empty(tmp_path()).empty();
            return checkpoint_while_dripping || !still_dripping;
        },
        60s);
    dripper.join();
    EXPECT_TRUE(checkpoint_while_dripping) << "checkpoint: " << file_or_empty(tmp_path());
    EXPECT_FALSE(unanswered) << "a status call went unanswered while the slow one sent";
    ASSERT_FALSE(answered.empty());
    EXPECT_GT(answered.back(), answered.front());
    EXPECT_TRUE(sent_all) << "the slow caller was dropped while it sent";
    std::optional<std::string> answer;
    EXPECT_TRUE(eventually([&] { return (answer = closed_with(slow)).has_value(); }, 5s));
    EXPECT_EQ(answer.value_or("").rfind("state 1 ", 0), 0u) << answer.value_or("");
    ::close(slow);
}

// A caller that sends nothing, one whose line never ends, and many at once: the silent one goes
// after 2 s, the endless one at once, and the status bar's call is answered through them all.
TEST_F(ServiceProcessTest, CallersThatHoldTheirConnectionAreDropped) {
    run_service();
    const std::string lock = dir_.file("sitzungen.lock");
    const int silent = connect_to_service(lock);
    const int endless = connect_to_service(lock);
    ASSERT_GE(silent, 0);
    ASSERT_GE(endless, 0);
    const std::string too_long(5000, 'x');
    ASSERT_EQ(::send(endless, too_long.data(), too_long.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(too_long.size()));
    EXPECT_TRUE(eventually([&] { return closed_with(endless) == ""; }, 5s));
    EXPECT_TRUE(eventually([&] { return closed_with(silent) == ""; }, 10s));

    // Lines it does not know are passed over; the window the service has not is not shown.
    const int talking = connect_to_service(lock);
    const std::string lines = "show\nnonsense\nstate\n";
    ASSERT_EQ(::send(talking, lines.data(), lines.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(lines.size()));
    std::optional<std::string> answer;
    EXPECT_TRUE(eventually([&] { return (answer = closed_with(talking)).has_value(); }, 5s));
    EXPECT_EQ(answer.value_or("").rfind("state 0 0 ", 0), 0u) << answer.value_or("");

    std::vector<int> many;
    for (int k = 0; k < 100; ++k) {
        many.push_back(connect_to_service(lock));
    }
    EXPECT_TRUE(ask_holder(log_path()).has_value()) << "the status bar's call got no answer";
    for (const int fd : many) {
        ::close(fd);
    }
    ::close(silent);
    ::close(endless);
    ::close(talking);
    EXPECT_FALSE(service_->ended());
}

// The system service runs as its own user with the unit's runtime folder; a member of its group
// asks "tvl-service status" and gets the running session. Nobody else is answered, even where the
// folders were opened to him.
TEST_F(ServiceProcessTest, TheSystemServicesGroupIsToldTheRunningSession) {
    const std::string reason = test::other_users_unavailable_reason();
    if (!reason.empty()) {
        GTEST_SKIP() << reason;
    }
    std::ifstream unit(std::string(TVL_SOURCE_DIR) +
                       "/resources/systemd/tarvelo-system.service.in");
    mode_t runtime_mode = 0;
    for (std::string line; std::getline(unit, line);) {
        if (line.rfind("RuntimeDirectoryMode=", 0) == 0) {
            runtime_mode = static_cast<mode_t>(std::stoul(line.substr(21), nullptr, 8));
        }
    }
    ASSERT_NE(runtime_mode, 0u);
    const test::TTestUser service_user = test::victim();
    const test::TTestUser other = test::attacker();
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    const auto service_folder = [&](const std::string& name, mode_t mode) {
        const std::string folder = dir_.file(name);
        EXPECT_EQ(::mkdir(folder.c_str(), mode), 0);
        EXPECT_EQ(::chown(folder.c_str(), service_user.uid, service_user.gid), 0);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        return folder;
    };
    const std::string state = service_folder("state", 0750);
    const std::string runtime = service_folder("sysrun", runtime_mode);
    const std::string log = state + "/tarvelo.log";
    const std::string service = test::copy_for_others(TVL_SERVICE, dir_.file("bin"));
    const mode_t umask = ::umask(027);
    service_ = std::make_unique<TChildProcess>(
        test::as_user(service_user,
                      {"/usr/bin/env", "RUNTIME_DIRECTORY=" + runtime, "XDG_CONFIG_HOME=" + state,
                       "LC_ALL=C.UTF-8", service, "--log", log, "--group-readable"}),
        TChildProcess::TOptions{});
    ::umask(umask);
    std::optional<TLockHolder> holder;
    ASSERT_TRUE(eventually(
        [&] {
            holder = read_lock_holder(state + "/tarvelo.lock");
            return holder && !holder->socket.empty();
        },
        10s));
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    const std::string member_status =
        "/usr/bin/setpriv --reuid=" + std::to_string(other.uid) +
        " --regid=" + std::to_string(other.gid) + " --groups=" + std::to_string(service_user.gid) +
        " -- /usr/bin/env LC_ALL=C.UTF-8 " + service + " status --log " + log;
    std::string said;
    EXPECT_TRUE(eventually(
        [&] {
            said = output_of(member_status);
            return said.rfind(kRunning + "00:00:0", 0) == 0;
        },
        10s))
        << said;
    EXPECT_NE(said.find(kShown), std::string::npos) << said;

    // Opened to all by hand, the socket still answers nobody outside the group.
    const std::string folder = holder->socket.substr(0, holder->socket.rfind('/'));
    ASSERT_EQ(::chmod(runtime.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(holder->socket.c_str(), 0666), 0);
    const pid_t outsider = ::fork();
    ASSERT_GE(outsider, 0);
    if (outsider == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(other.gid, other.gid, other.gid) != 0 ||
            ::setresuid(other.uid, other.uid, other.uid) != 0) {
            _exit(3);
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", holder->socket.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            _exit(2);
        }
        [[maybe_unused]] const ssize_t sent = ::send(fd, "state\n", 6, MSG_NOSIGNAL);
        char c = 0;
        _exit(::recv(fd, &c, 1, 0) > 0 ? 1 : 0);  // closed without a word
    }
    int code = -1;
    ASSERT_EQ(::waitpid(outsider, &code, 0), outsider);
    EXPECT_TRUE(WIFEXITED(code));
    EXPECT_EQ(WEXITSTATUS(code), 0) << "1: answered, 2: could not connect";

    service_->terminate();
    EXPECT_EQ(service_->wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the socket's folder goes with the service";
}

// The system unit's ExecStart line as systemd runs it, with the program, the state folder and the
// settings file of the test in place of the installed ones: the log of its own, readable by its
// group, the settings' ignore list applied.
TEST_F(ServiceProcessTest, TheSystemUnitsExecStartLineTimesASession) {
    std::ifstream unit(std::string(TVL_SOURCE_DIR) +
                       "/resources/systemd/tarvelo-system.service.in");
    std::string exec_start;
    for (std::string line; std::getline(unit, line);) {
        if (line.rfind("ExecStart=", 0) == 0) {
            exec_start = line.substr(10);
        }
    }
    ASSERT_FALSE(exec_start.empty());
    const std::string state = dir_.file("state");
    ::mkdir(state.c_str(), 0750);
    const std::string settings = dir_.file("tarvelo.conf");
    std::ofstream(settings) << "ignore=tvlignore*\n";
    const std::vector<std::pair<std::string, std::string>> installed = {
        {"@TVL_BINDIR@/tvl-service", TVL_SERVICE},
        {"/var/lib/tarvelo", state},
        {"/etc/tarvelo/tarvelo.conf", settings},
    };
    for (const auto& [from, to] : installed) {
        const size_t at = exec_start.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << exec_start;
        exec_start.replace(at, from.size(), to);
    }
    std::vector<std::string> command;
    for (size_t begin = 0; begin < exec_start.size();) {
        const size_t end = std::min(exec_start.find(' ', begin), exec_start.size());
        command.push_back(exec_start.substr(begin, end - begin));
        begin = end + 1;
    }
    // systemd's RuntimeDirectory=, and a umask that keeps others out as UMask= does.
    TChildProcess::TOptions with_runtime = options();
    with_runtime.environment.emplace_back("RUNTIME_DIRECTORY", runtime_dir());
    const mode_t umask = ::umask(027);
    service_ = std::make_unique<TChildProcess>(command, with_runtime);
    ::umask(umask);
    const std::string log = state + "/tarvelo.log";
    const auto state_status = [&] {
        const std::string out = output_of(environment() + TVL_SERVICE + " status --log " + log);
        return out.empty() ? out : out.substr(0, out.size() - 1);
    };
    ASSERT_TRUE(eventually([&] { return state_status().rfind(kIdle, 0) == 0; }, 10s));

    // An always-on tunnel the settings leave out, and the connection that is timed.
    const test::TTunInterface ignored("tvlignore0");
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually(
        [&] { return state_status().rfind(kRunning + "00:00:02 " + kShown, 0) == 0; }, 10s))
        << state_status();
    tun_->set_up(false);
    ASSERT_TRUE(eventually([&] { return lines_of(file_or_empty(log)).size() == 1; }, 10s));
    EXPECT_EQ(field(lines_of(file_or_empty(log))[0], 5), kLogged);
    service_->terminate();
    EXPECT_EQ(service_->wait(), 0);
    for (const char* name : {"tarvelo.log", "tarvelo.lock"}) {
        struct stat info {};
        ASSERT_EQ(::stat((state + "/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0640u) << name;
    }
}

// A budget of one hour and a logged 50-minute session of today: the service tells the desktop
// once, at 80 %, and not again after a restart; the JSON status counts the running session in.
TEST_F(ServiceProcessTest, AnHourBudgetTellsEightyPercentOnceAcrossARestart) {
    const std::string reason = test::notification_daemon_unavailable_reason();
    if (!reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << "CI installs what this needs, so it must run there: " << reason;
        }
        GTEST_SKIP() << reason;
    }
    const test::TPrivateBus bus;
    const test::TNotificationDaemon daemon(bus);
    const std::string config = config_dir();
    std::filesystem::create_directories(config + "/tarvelo");
    std::ofstream(config + "/tarvelo/tarvelo.conf") << "[budget]\nhours=1\n";
    extra_environment_ = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    std::ofstream(log_path(), std::ios::binary)
        << "Xx.;" << today() << ";08:00:00;08:50:00;00:50:00;manuell\r\n";

    run_service();
    ASSERT_TRUE(eventually([&] { return daemon.notify_calls().size() == 1; }, 5s));
    const std::string call = daemon.notify_calls()[0];
    EXPECT_EQ(call.rfind("Notify \"Tarvelo\" 0 \"io.github.tarvelo.Tarvelo\" "
                         "\"80 % des Stundenbudgets verbraucht\" \"00:50 von 01:00 h, noch 00:10 h",
                         0),
              0u)
        << call;
    EXPECT_NE(file_or_empty(config + "/tarvelo/budget-notified").find("level=80"),
              std::string::npos);
    EXPECT_NE(status("--format json").find("\"budget\":{\"budget\":3600,\"used\":3000,"),
              std::string::npos)
        << status("--format json");

    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([&] { return status().rfind(kRunning + "00:00:02", 0) == 0; }, 10s))
        << status();
    const std::string json = status("--format json");
    const size_t elapsed_at = json.find("\"elapsed\":");
    ASSERT_NE(elapsed_at, std::string::npos) << json;
    const int64_t elapsed = std::stoll(json.substr(elapsed_at + 10));
    EXPECT_NE(
        json.find("\"budget\":{\"budget\":3600,\"used\":" + std::to_string(3000 + elapsed) + ","),
        std::string::npos)
        << json;

    service_->terminate();
    EXPECT_EQ(service_->wait(), 0);
    tun_.reset();
    run_service();
    // Ticks enough for a notice to have come, had it been due (the first came within one).
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(daemon.notify_calls().size(), 1u);
}

// Nobody on the session bus shows notifications: nothing is sent, the journal says the notice,
// and the service times on.
TEST_F(ServiceProcessTest, WithoutANotificationDaemonTheServiceRunsOn) {
    const test::TPrivateBus bus;
    const std::string config = config_dir();
    std::filesystem::create_directories(config + "/tarvelo");
    std::ofstream(config + "/tarvelo/tarvelo.conf") << "[budget]\nhours=1\n";
    extra_environment_ = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    std::ofstream(log_path(), std::ios::binary)
        << "Xx.;" << today() << ";08:00:00;08:50:00;00:50:00;manuell\r\n";
    const std::string journal = start_with_journal();
    ASSERT_TRUE(eventually(
        [&] {
            return file_or_empty(journal).find(
                       "tvl-service: Stundenbudget: 80 % des Stundenbudgets verbraucht\n") !=
                   std::string::npos;
        },
        10s))
        << file_or_empty(journal);
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([&] { return status().rfind(kRunning + "00:00:02", 0) == 0; }, 10s))
        << status() << "\n"
        << file_or_empty(journal);
    EXPECT_FALSE(service_->ended());
    EXPECT_EQ(file_or_empty(journal).find("Sitzungsbus"), std::string::npos)
        << file_or_empty(journal);
}

// A [budget] that does not read is said at the start; the service times without a budget, until
// "tvl budget" tells it of a mended one.
TEST_F(ServiceProcessTest, ABudgetThatDoesNotReadIsSaidAndTheServiceTimesWithoutOne) {
    std::filesystem::create_directories(config_dir() + "/tarvelo");
    std::ofstream(config_dir() + "/tarvelo/tarvelo.conf") << "[budget]\nhours=eins\n";
    std::ofstream(log_path(), std::ios::binary)
        << "Xx.;" << today() << ";08:00:00;08:50:00;00:50:00;manuell\r\n";
    const std::string journal = start_with_journal();
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([&] { return status().rfind(kRunning + "00:00:02", 0) == 0; }, 10s))
        << status() << "\n"
        << file_or_empty(journal);
    const std::string said = file_or_empty(journal);
    EXPECT_NE(said.find("Ung\xC3\xBCltiges Stundenbudget 'eins'"), std::string::npos) << said;
    EXPECT_EQ(said.find("Stundenbudget:"), std::string::npos) << said;
    EXPECT_NE(said.find("tvl-service: Sitzung beginnt: " + kShown), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(config_dir() + "/tarvelo/budget-notified"));

    // Mended, as "tvl budget" writes it and tells the holder: followed at once.
    std::ofstream(config_dir() + "/tarvelo/tarvelo.conf") << "[budget]\nhours=1\n";
    EXPECT_TRUE(tell_holder_budget_changed(log_path()));
    EXPECT_TRUE(eventually(
        [&] {
            return file_or_empty(journal).find(
                       "tvl-service: Stundenbudget: 80 % des Stundenbudgets verbraucht\n") !=
                   std::string::npos;
        },
        10s))
        << file_or_empty(journal);
}

// A settings file that is a FIFO would hold the service up before its first tick: it is said
// in one line, and the service times without settings.
TEST_F(ServiceProcessTest, ASettingsFileThatIsNoRegularFileIsSaidAndTheServiceTimes) {
    std::filesystem::create_directories(config_dir() + "/tarvelo");
    const std::string settings = config_dir() + "/tarvelo/tarvelo.conf";
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    const std::string journal = start_with_journal();
    tun_ = std::make_unique<test::TTunInterface>(kInterface);
    ASSERT_TRUE(eventually([&] { return status().rfind(kRunning + "00:00:02", 0) == 0; }, 10s))
        << status() << "\n"
        << file_or_empty(journal);
    const std::string said = file_or_empty(journal);
    const std::string line = "tvl-service: Die Einstellungen " + settings +
                             " sind keine gew\xC3\xB6hnliche Datei; Tarvelo liest sie nicht\n";
    EXPECT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << said;  // once, not for each reading
}

TEST(ServiceStatus, WithoutAHolderTheLogIsRead) {
    const test::TTempDir dir;
    const std::string log = dir.file("tvl.log");
    {
        std::ofstream file(log, std::ios::binary);
        file << "Mo.;01.01.2001;08:00:00;09:00:00;01:00:00;manuell\r\n"
             << "Xx.;" << today() << ";08:00:00;10:10:00;02:10:00;DF\xDC: Mobilfunk\r\n";
    }
    const std::string run = "LC_ALL=C.UTF-8 XDG_CONFIG_HOME=" + dir.file("config") + " " +
                            std::string(TVL_SERVICE) + " status --log " + log;
    EXPECT_EQ(output_of(run), kIdle + "02:10:00\n");
    const std::string json = output_of(run + " --format json");
    EXPECT_EQ(json.rfind("{\"running\":false,\"comment\":\"\",\"elapsed\":0,\"today\":7800,", 0),
              0u)
        << json;
    EXPECT_NE(json.find("\"total\":11400,\"budget\":null}"), std::string::npos) << json;
    // A folder or a device is no log, for the service and for the status call.
    for (const std::string& command : {std::string(TVL_SERVICE) + " --log " + dir.path(),
                                       std::string(TVL_SERVICE) + " --log /dev/null",
                                       std::string(TVL_SERVICE) + " status --log /dev/zero"}) {
        EXPECT_EQ(WEXITSTATUS(std::system((command + " 2>/dev/null").c_str())), 1) << command;
    }
    // No log yet: nothing logged today.
    EXPECT_EQ(output_of("LC_ALL=C.UTF-8 " + std::string(TVL_SERVICE) + " status --log " +
                        dir.file("none.log")),
              kIdle + "00:00:00\n");
}

// The JSON status of a log nobody holds, with and without a budget, and with one that does not
// read; the text line stays as it was.
TEST(ServiceStatus, TheJsonStatusHasTheBudgetWhenOneIsSet) {
    const test::TTempDir dir;
    const std::string log = dir.file("tvl.log");
    std::ofstream(log, std::ios::binary)
        << "Xx.;" << today() << ";08:00:00;08:50:00;00:50:00;DF\xDC: Mobilfunk\r\n";
    std::filesystem::create_directories(dir.file("config/tarvelo"));
    const std::string run = "LC_ALL=C.UTF-8 XDG_CONFIG_HOME=" + dir.file("config") + " " +
                            std::string(TVL_SERVICE) + " status --log " + log;
    const std::string idle =
        "{\"running\":false,\"comment\":\"\",\"elapsed\":0,\"today\":3000,\"month\":3000,"
        "\"total\":3000,";
    const std::time_t now = std::time(nullptr);
    const std::tm local = *std::localtime(&now);
    // The cycle that begins today, where every month has the day.
    const bool begins_today = local.tm_mday <= 28;
    const int start_day = begins_today ? local.tm_mday : 1;
    char today_iso[16];
    std::strftime(today_iso, sizeof today_iso, "%Y-%m-%d", &local);
    struct TCase {
        std::string settings;
        std::string budget;  // the start of the budget's value
    };
    const TCase cases[] = {
        {"", "null}"},
        {"[budget]\nhours=1\ncycle_start=" + std::to_string(start_day) + "\n",
         "{\"budget\":3600,\"used\":3000,\"left\":600,\"percent\":83,"},
        {"[budget]\nhours=1\nconnections=VPN*\n",
         "{\"budget\":3600,\"used\":0,\"left\":3600,\"percent\":0,"},
        {"[budget]\nhours=1\ncycle_start=31\n", "null}"},  // rejected
        {"[budget]\nhours=eins\n", "null}"},
    };
    for (const TCase& c : cases) {
        std::ofstream(dir.file("config/tarvelo/tarvelo.conf")) << c.settings;
        const std::string json = output_of(run + " --format json");
        EXPECT_EQ(json.rfind(idle + "\"budget\":" + c.budget, 0), 0u) << c.settings << json;
        EXPECT_EQ(json.substr(json.size() - 2), "}\n") << json;
        EXPECT_EQ(output_of(run), kIdle + "00:50:00\n") << c.settings;
    }
    // A FIFO in its place is no settings file, and holds no status call up.
    std::filesystem::remove(dir.file("config/tarvelo/tarvelo.conf"));
    ASSERT_EQ(::mkfifo(dir.file("config/tarvelo/tarvelo.conf").c_str(), 0600), 0);
    EXPECT_EQ(output_of(run + " --format json 2>/dev/null").rfind(idle + "\"budget\":null}", 0),
              0u);
    std::filesystem::remove(dir.file("config/tarvelo/tarvelo.conf"));
    if (begins_today) {
        std::ofstream(dir.file("config/tarvelo/tarvelo.conf"))
            << "[budget]\nhours=1\ncycle_start=" << start_day << "\n";
        const std::string json = output_of(run + " --format json");
        EXPECT_NE(json.find(std::string("\"cycle_start\":\"") + today_iso + "\",\"cycle_end\":"),
                  std::string::npos)
            << json;
        EXPECT_NE(json.find("\"runs_out\":null,\"projection\":\"none\"}}"), std::string::npos)
            << json;
    }
}

// A status bar that ends: "status --follow" ends with it, though its line never changes.
TEST(ServiceStatus, FollowEndsWhenItsReaderGoes) {
    const test::TTempDir dir;
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    TChildProcess follow({TVL_SERVICE, "status", "--follow", "--log", dir.file("tvl.log")},
                         {{{"LC_ALL", "C.UTF-8"}, {"XDG_CONFIG_HOME", dir.file("config")}},
                          {{pipe_fds[1], 1}},
                          false});
    ::close(pipe_fds[1]);
    char first[64] = {};
    ASSERT_GT(::read(pipe_fds[0], first, sizeof first - 1), 0);
    EXPECT_EQ(std::string(first), kIdle + "00:00:00\n");
    ::close(pipe_fds[0]);
    ASSERT_TRUE(eventually([&] { return follow.ended(); }, 10s));
    EXPECT_EQ(follow.wait(), 0);
}

// A second start on a log another program holds names that one, as its lock file does, in the
// user's language.
TEST(ServiceStatus, ASecondStartNamesTheHolder) {
    const test::TTempDir dir;
    const std::string log = dir.file("tvl.log");
    struct TCase {
        TLockHolder holder;
        const char* language;
        std::string said;
    };
    const TCase cases[] = {
        {{"tray", 4242, ""},
         "LANGUAGE=de",
         "tvl-service: Das Log " + log +
             " f\xC3\xBChrt schon Tarvelo im Infobereich (PID 4242); es wird nicht zweimal "
             "gef\xC3\xBChrt.\n1\n"},
        {{"service", 4243, ""},
         "LANGUAGE=de",
         "tvl-service: Das Log " + log +
             " f\xC3\xBChrt schon ein anderer tvl-service (PID 4243); es wird nicht zweimal "
             "gef\xC3\xBChrt.\n1\n"},
        {{"xyz", 4244, ""},
         "LANGUAGE=de",
         "tvl-service: Das Log " + log +
             " f\xC3\xBChrt schon ein anderes Tarvelo; es wird nicht zweimal gef\xC3\xBChrt.\n1\n"},
        {{"tray", 4242, ""},
         "LANGUAGE=",
         "tvl-service: The log " + log +
             " is already kept by Tarvelo in the notification area (PID 4242); it is not kept "
             "twice.\n1\n"},
        {{"service", 4243, ""},
         "LANGUAGE=en",
         "tvl-service: The log " + log +
             " is already kept by another tvl-service (PID 4243); it is not kept twice.\n1\n"},
        {{"xyz", 4244, ""},
         "LANGUAGE=",
         "tvl-service: The log " + log +
             " is already kept by another Tarvelo; it is not kept "
             "twice.\n1\n"},
    };
    for (const TCase& c : cases) {
        TLogLock held(lock_file_of(log));
        ASSERT_TRUE(held.try_take());
        held.record_holder(c.holder);
        const std::string said =
            output_of(std::string(c.language) + " LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=" + dir.path() +
                      " " + TVL_SERVICE + " --log " + log + " 2>&1; echo $?");
        EXPECT_EQ(said, c.said) << c.holder.kind << ", " << c.language;
    }
}

// What the command line says of itself and of a wrong call is the user's language too.
TEST(ServiceStatus, TheCommandLineSpeaksTheUsersLanguage) {
    const test::TTempDir dir;
    struct TCase {
        const char* environment;
        std::string arguments;
        std::string said;  // how stdout and stderr begin
    };
    const TCase cases[] = {
        {"LANG=de_DE.UTF-8", "--help", "Aufruf: tvl-service [--log DATEI]"},
        {"LANG=C.UTF-8", "--help", "Usage: tvl-service [--log FILE]"},
        {"LANG=de_DE.UTF-8", "--bogus", "tvl-service: Unbekannte Angabe: --bogus\nAufruf: "},
        {"LANGUAGE=en LANG=de_DE.UTF-8", "--bogus",
         "tvl-service: Unknown option: --bogus\nUsage: "},
        {"LC_MESSAGES=de_AT.UTF-8", "status --format xml",
         "tvl-service: --format ist text oder json.\nAufruf: "},
        {"", "status --format xml", "tvl-service: --format is text or json.\nUsage: "},
        {"LANGUAGE=de", "status --log " + dir.path(),
         "tvl-service: '" + dir.path() + "' ist keine Datei.\n"},
        {"LANG=POSIX", "status --log " + dir.path(),
         "tvl-service: '" + dir.path() + "' is not a file.\n"},
    };
    for (const TCase& c : cases) {
        const std::string said = output_of("env -i " + std::string(c.environment) + " " +
                                           TVL_SERVICE + " " + c.arguments + " 2>&1");
        EXPECT_EQ(said.rfind(c.said, 0), 0u) << c.environment << " " << c.arguments << ": " << said;
    }
}

}  // namespace
}  // namespace tvl
