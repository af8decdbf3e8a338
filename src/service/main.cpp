// SPDX-License-Identifier: GPL-3.0-or-later
// tvl-service: the tray program's timing and log without a desktop, and "tvl-service status" for
// status bars. Built on the libraries without Qt: a status call must cost next to nothing.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "Service.h"
#include "Status.h"
#include "log/FileSystem.h"
#include "log/LogFiles.h"
#include "platform/Ansi.h"
#include "platform/DesktopNotifications.h"
#include "platform/InstanceLock.h"
#include "platform/LogLocation.h"
#include "platform/ProgramPath.h"
#include "platform/RasApi.h"
#include "platform/RegionalSettings.h"
#include "platform/SettingsFile.h"
#include "platform/Texts.h"
#include "platform/Version.h"

namespace {

constexpr auto kTimer1Interval = std::chrono::milliseconds(990);
// A caller that sends nothing for this long is dropped: it would hold its connection forever.
constexpr auto kIdleCaller = std::chrono::seconds(2);
constexpr size_t kLongestRequest = 4096;
// Callers heard at once.
constexpr size_t kMostCallers = 32;

constexpr const char* kUsage = QT_TRANSLATE_NOOP(
    "tvl::Service",
    "Aufruf: tvl-service [--log DATEI] [--config DATEI] [--ignore NAME]... [--group-readable]\n"
    "        tvl-service status [--log DATEI] [--config DATEI] [--format text|json] [--follow]\n"
    "\n"
    "Misst ohne Desktop, wie lange der Rechner über DFÜ-, Mobilfunk- und VPN-Verbindungen\n"
    "online ist, und führt dasselbe Log wie das Programm im Infobereich.\n"
    "\"status\" zeigt die laufende Sitzung (oder die heutige Zeit) in einer Zeile.\n");

// An empty log_file or config_file means the option was not given. main fills in config_file here,
// but passes the log path it settled on separately and leaves log_file as it was typed.
struct TOptions {
    bool status = false;
    std::string log_file;
    std::string config_file;
    std::vector<std::string> ignore;
    bool group_readable = false;
    bool json = false;
    bool follow = false;
};

// The name the program was called by, for the lines a caller reads: "tvl status" hands its
// call over with "tvl" as the name.
std::string called_as(const char* argv0) {
    const std::string_view name = argv0 != nullptr ? argv0 : "";
    const std::string_view base = name.substr(name.rfind('/') + 1);
    return base.empty() ? "tvl-service" : std::string(base);
}

int bad_options(const std::string& program, const std::string& what) {
    std::cerr << program << ": " << what << "\n" << tvl::message_text(kUsage);
    return 2;
}

// The loop polls [0] and the handler writes to [1]. It is global because a signal handler receives
// nothing but the signal's number.
int g_signal_pipe[2] = {-1, -1};

// Restricted to write, which is async-signal-safe. errno is put back because the signal can fall
// between a failed call and the code that looks at its errno.
void on_signal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // The result does not matter: if the pipe is full, bytes are already waiting, and one is
    // enough to end the loop.
    [[maybe_unused]] const ssize_t written = ::write(g_signal_pipe[1], &number, 1);
    errno = saved;
}

// The quit signals end the loop through a pipe, so the session is logged outside the handler.
bool catch_quit_signals() {
    // The pipe must exist before the handlers do, or an early signal would write to descriptor -1.
    // O_NONBLOCK keeps the handler from hanging on a full pipe.
    if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes carry on by themselves. poll is not restarted even so; it
    // returns early, and the next round finds the byte in the pipe.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);  // a status caller that goes before its answer
    return true;
}

// Listens on the log's socket; -1 (said on stderr) when it cannot, and the service runs without.
// With group_access the socket is the group's too (0660), else the user's alone.
int listen_on(const std::string& socket_path, bool group_access) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(socket_path.c_str(), group_access ? 0660 : 0600) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        std::cerr << "tvl-service: "
                  << tvl::message_text(QT_TRANSLATE_NOOP("tvl::Service",
                                                         "Kein Socket für Statusabfragen: %1: %2"),
                                       {socket_path, std::strerror(errno)})
                  << '\n';
        ::close(fd);
        return -1;
    }
    return fd;
}

// The timer rings at the next local midnight, and at once when the clock is set (a step, a new
// time zone), which moves midnight.
void arm_for_day_end(int timer) {
    if (timer < 0) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm midnight{};
    ::localtime_r(&now, &midnight);
    midnight.tm_mday += 1;
    midnight.tm_hour = 0;
    midnight.tm_min = 0;
    midnight.tm_sec = 0;
    midnight.tm_isdst = -1;
    itimerspec when{};
    when.it_value.tv_sec = std::mktime(&midnight);
    ::timerfd_settime(timer, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

// [budget] of the settings, said when it does not read (the service then has none).
tvl::TBudgetSettings read_budget(const std::string& config_file) {
    const tvl::TBudgetReading budget = tvl::configured_budget(config_file);
    if (!budget.error.empty()) {
        std::cerr << "tvl-service: " << tvl::utf8_from_ansi(budget.error) << '\n';
    }
    return budget.settings;
}

// A status caller and what it sent so far. Requests are read as they come and never waited
// for, each caller on its own, so that no caller, however slow, broken or many, holds up a tick.
struct TCaller {
    int fd;
    std::string line;
    std::chrono::steady_clock::time_point heard;
};

void accept_callers(int listener, bool group_access, std::vector<TCaller>& callers) {
    for (size_t k = 0; k < kMostCallers; ++k) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            return;
        }
        // The folder keeps others out; should it ever let one in, he is not heard.
        if (!tvl::peer_may_ask(fd, group_access)) {
            ::close(fd);
            continue;
        }
        // Full: the one silent longest makes room, so that a status bar's call gets through.
        if (callers.size() >= kMostCallers) {
            const auto oldest = std::min_element(
                callers.begin(), callers.end(),
                [](const TCaller& a, const TCaller& b) { return a.heard < b.heard; });
            ::close(oldest->fd);
            callers.erase(oldest);
        }
        callers.push_back({fd, {}, std::chrono::steady_clock::now()});
    }
}

// Reads what the caller sent. "state" is answered, "budget" reads [budget] again and is
// answered, any other line passed over. True when the caller is done with: answered, gone, or
// past the longest request without a line's end.
bool hear(TCaller& caller, tvl::TService& service, const std::string& config_file) {
    // At most this much a turn, so that one who sends without end holds up nothing either.
    for (size_t read = 0; read < kLongestRequest;) {
        char buffer[512];
        const ssize_t got = ::recv(caller.fd, buffer, sizeof buffer, 0);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        }
        read += static_cast<size_t>(got);
        caller.heard = std::chrono::steady_clock::now();
        caller.line.append(buffer, static_cast<size_t>(got));
        for (size_t end = caller.line.find('\n'); end != std::string::npos;
             end = caller.line.find('\n')) {
            const std::string request = caller.line.substr(0, end + 1);
            caller.line.erase(0, end + 1);
            std::string answer;
            if (request == tvl::kStateRequest) {
                answer = tvl::state_answer(service.state());
            } else if (request == tvl::kBudgetRequest) {
                service.set_budget(read_budget(config_file));
                answer = tvl::kBudgetAnswer;
            }
            if (!answer.empty()) {
                [[maybe_unused]] const ssize_t sent =
                    ::send(caller.fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                return true;
            }
        }
        if (caller.line.size() >= kLongestRequest) {
            return true;
        }
    }
    return false;
}

int run_service(const TOptions& options, const std::string& log_file,
                const std::string& notice_record, const tvl::TRegionalSettings& settings,
                const tvl::TClock& clock) {
    if (options.group_readable) {
        tvl::set_own_file_mode(0640);
    }
    tvl::TLogLock lock(tvl::lock_file_of(log_file));
    try {
        if (!lock.try_take()) {
            const std::optional<tvl::TLockHolder> holder = tvl::read_lock_holder(lock.path());
            std::string holder_named;
            if (holder && holder->kind == "tray") {
                holder_named = tvl::message_text(
                    QT_TRANSLATE_NOOP("tvl::Service", "Tarvelo im Infobereich (PID %1)"),
                    {std::to_string(holder->pid)});
            } else if (holder) {
                holder_named = tvl::message_text(
                    QT_TRANSLATE_NOOP("tvl::Service", "ein anderer tvl-service (PID %1)"),
                    {std::to_string(holder->pid)});
            } else {
                holder_named =
                    tvl::message_text(QT_TRANSLATE_NOOP("tvl::Service", "ein anderes Tarvelo"));
            }
            std::cerr << "tvl-service: "
                      << tvl::message_text(
                             QT_TRANSLATE_NOOP(
                                 "tvl::Service",
                                 "Das Log %1 führt schon %2; es wird nicht zweimal geführt."),
                             {log_file, holder_named})
                      << '\n';
            return 1;
        }
    } catch (const std::system_error& error) {
        std::cerr << "tvl-service: " << error.what() << '\n';
        return 1;
    }
    std::string socket_path;
    try {
        const char* runtime = std::getenv("RUNTIME_DIRECTORY");  // systemd's RuntimeDirectory=
        if (runtime == nullptr || *runtime == '\0') {
            runtime = std::getenv("XDG_RUNTIME_DIR");
        }
        socket_path = tvl::make_instance_socket(runtime != nullptr ? runtime : "", "/tmp",
                                                options.group_readable);
    } catch (const std::system_error& error) {
        std::cerr << "tvl-service: "
                  << tvl::message_text(
                         QT_TRANSLATE_NOOP("tvl::Service", "Kein Socket für Statusabfragen: %1"),
                         {error.what()})
                  << '\n';
    }
    const int listener = listen_on(socket_path, options.group_readable);
    if (listener < 0 && !socket_path.empty()) {
        tvl::remove_instance_socket(socket_path);
    }
    lock.record_holder(
        {"service", static_cast<long>(::getpid()), listener >= 0 ? socket_path : ""});

    std::vector<std::string> ignore = options.ignore;
    for (std::string& pattern : tvl::configured_ignore(options.config_file)) {
        ignore.push_back(std::move(pattern));
    }
    const std::unique_ptr<tvl::TRasApi> ras = tvl::make_system_ras_api(ignore, true);
    tvl::TFileSystem files;
    // A budget that does not read is said, and the service times on without one.
    tvl::TDesktopNotifications notifications;
    tvl::TService service({log_file, settings, clock, *ras, files, std::cerr,
                           read_budget(options.config_file), notice_record, &notifications});
    service.recover();
    std::cerr << "tvl-service: Log " << log_file << '\n';

    std::vector<TCaller> callers;
    // Links are followed through the kernel's notices; where they cannot be, every tick polls.
    const int changes = ras->change_fd();
    const int day_end = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    arm_for_day_end(day_end);
    // Tick k comes at first_tick + k * 990 ms, whether it runs then or with the ones after it.
    auto first_tick = std::chrono::steady_clock::now();
    int64_t ticks = 0;
    // The last tick that may be slept through, none while nothing runs.
    std::optional<int64_t> sleep_to = 0;
    bool quit = false;
    while (!quit) {
        auto now = std::chrono::steady_clock::now();
        const int64_t due = (now - first_tick) / kTimer1Interval;
        // The ticks slept through, in turn, as they would have run: none of them could see more
        // than a second of the session. A wake later than that (the process was held up) does
        // not catch up what lies beyond, and the grid starts afresh from now.
        const int64_t last = std::min(due, sleep_to.value_or(ticks));
        while (ticks < last) {
            service.Timer1Timer();
            ++ticks;
        }
        if (due > last) {
            first_tick = now - ticks * kTimer1Interval;
        }
        const std::optional<int64_t> next = service.ticks_to_next_wake();
        sleep_to = next ? std::optional<int64_t>(ticks + *next) : std::nullopt;
        if (sleep_to && first_tick + *sleep_to * kTimer1Interval <= now) {
            continue;
        }
        std::erase_if(callers, [&](const TCaller& caller) {
            if (now - caller.heard < kIdleCaller) {
                return false;
            }
            ::close(caller.fd);
            return true;
        });
        std::optional<std::chrono::steady_clock::time_point> wake;
        if (sleep_to) {
            wake = first_tick + *sleep_to * kTimer1Interval;
        }
        std::vector<pollfd> waits{{g_signal_pipe[0], POLLIN, 0},
                                  {listener, POLLIN, 0},
                                  {changes, POLLIN, 0},
                                  {day_end, POLLIN, 0}};
        constexpr size_t kCallersFrom = 4;
        for (const TCaller& caller : callers) {
            waits.push_back({caller.fd, POLLIN, 0});
            wake = std::min(wake.value_or(caller.heard + kIdleCaller), caller.heard + kIdleCaller);
        }
        int wait_ms = -1;
        if (wake) {
            wait_ms = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(*wake - now).count() + 1);
        }
        if (::poll(waits.data(), waits.size(), wait_ms) <= 0) {
            continue;
        }
        if ((waits[0].revents & POLLIN) != 0) {
            quit = true;
        }
        // The ticks due before a change or a request are run first, as they would have been.
        now = std::chrono::steady_clock::now();
        const int64_t passed =
            std::min((now - first_tick) / kTimer1Interval, sleep_to.value_or(ticks));
        while (ticks < passed) {
            service.Timer1Timer();
            ++ticks;
        }
        if ((waits[2].revents & POLLIN) != 0) {
            ras->take_changes();
        }
        if ((waits[3].revents & POLLIN) != 0) {
            // Midnight, a clock set or a new time zone (told as a cancelled timer alike).
            uint64_t expirations = 0;
            [[maybe_unused]] const ssize_t got = ::read(day_end, &expirations, sizeof expirations);
            ::tzset();
            arm_for_day_end(day_end);
            service.day_changed();
        }
        // Those already connected first, then the new ones, which the next turn hears.
        for (size_t k = 0; k < callers.size(); ++k) {
            if (waits[k + kCallersFrom].revents != 0 &&
                hear(callers[k], service, options.config_file)) {
                ::close(callers[k].fd);
                callers[k].fd = -1;
            }
        }
        std::erase_if(callers, [](const TCaller& caller) { return caller.fd < 0; });
        if (listener >= 0 && (waits[1].revents & POLLIN) != 0) {
            accept_callers(listener, options.group_readable, callers);
        }
    }
    if (day_end >= 0) {
        ::close(day_end);
    }
    for (const TCaller& caller : callers) {
        ::close(caller.fd);
    }
    const bool logged = service.stop_for_end();
    if (listener >= 0) {
        ::close(listener);
        tvl::remove_instance_socket(socket_path);
    }
    return logged ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    tvl::use_interface_language();
    std::ios::sync_with_stdio(false);
    TOptions options;
    const std::string called = called_as(argc > 0 ? argv[0] : nullptr);
    std::vector<std::string_view> args(argv + 1, argv + argc);
    size_t k = 0;
    if (!args.empty() && args[0] == "status") {
        options.status = true;
        k = 1;
    }
    for (; k < args.size(); ++k) {
        const std::string_view arg = args[k];
        const auto value = [&](std::string& into) {
            if (k + 1 >= args.size()) {
                return false;
            }
            into = std::string(args[++k]);
            return true;
        };
        std::string format;
        if (arg == "--help" || arg == "-h") {
            std::cout << tvl::message_text(kUsage);
            return 0;
        } else if (arg == "--version") {
            std::cout << "tvl-service " TVL_VERSION "\n";
            return 0;
        } else if (arg == "--log") {
            if (!value(options.log_file) || options.log_file.empty()) {
                return bad_options(called, tvl::message_text(QT_TRANSLATE_NOOP(
                                               "tvl::Service", "--log braucht eine Datei.")));
            }
        } else if (arg == "--config") {
            if (!value(options.config_file)) {
                return bad_options(called, tvl::message_text(QT_TRANSLATE_NOOP(
                                               "tvl::Service", "--config braucht eine Datei.")));
            }
        } else if (arg == "--ignore" && !options.status) {
            std::string pattern;
            if (!value(pattern)) {
                return bad_options(called, tvl::message_text(QT_TRANSLATE_NOOP(
                                               "tvl::Service", "--ignore braucht einen Namen.")));
            }
            options.ignore.push_back(pattern);
        } else if (arg == "--group-readable" && !options.status) {
            options.group_readable = true;
        } else if (arg == "--format" && options.status) {
            if (!value(format) || (format != "text" && format != "json")) {
                return bad_options(called, tvl::message_text(QT_TRANSLATE_NOOP(
                                               "tvl::Service", "--format ist text oder json.")));
            }
            options.json = format == "json";
        } else if (arg == "--follow" && options.status) {
            options.follow = true;
        } else {
            return bad_options(
                called, tvl::message_text(
                            QT_TRANSLATE_NOOP("tvl::Service", "Unbekannte Angabe: %1"), {arg}));
        }
    }

    const tvl::TUserFolders folders = tvl::system_user_folders();
    std::string log_file = options.log_file;
    if (log_file.empty()) {
        // The tray program's rule, as if this were "tvl" in the same folder: both find one log.
        const tvl::TSystemProgramPath self;
        const std::string program = self.program_file();
        const std::string tvl_beside = program.substr(0, program.rfind('/') + 1) + "tvl";
        const tvl::TLogLocation location = tvl::choose_log_location(
            tvl_beside, tvl::path_beside_program(tvl_beside, "log"), folders);
        log_file = tvl::path_beside_program(location.base, "log");
        if (!options.status && !location.data_folder.empty()) {
            try {
                tvl::make_data_folder(location.data_folder);
            } catch (const std::system_error& error) {
                std::cerr << "tvl-service: "
                          << tvl::message_text(
                                 QT_TRANSLATE_NOOP("tvl::Service",
                                                   "Kein Ort für Log und Prüfpunkt: %1"),
                                 {error.what()})
                          << '\n';
                return 1;
            }
        }
    }
    // The log is a regular file: a folder in its place would fail every session's write, and a
    // device would be read without end.
    struct stat log_info {};
    if (::stat(log_file.c_str(), &log_info) == 0 && !S_ISREG(log_info.st_mode)) {
        std::cerr << called << ": "
                  << tvl::message_text(QT_TRANSLATE_NOOP("tvl::Service", "'%1' ist keine Datei."),
                                       {log_file})
                  << '\n';
        return 1;
    }
    if (options.config_file.empty()) {
        options.config_file = tvl::settings_file_of(folders);
    }
    // Shared with the tray program, which tells the same notices.
    const std::string notice_record = tvl::budget_record_file_of(folders);
    const tvl::TRegionalSettings settings = tvl::read_system_regional_settings();
    const tvl::TSystemClock clock;
    if (options.status) {
        ::signal(SIGPIPE, SIG_IGN);
        return tvl::run_status(log_file, options.config_file, options.json, options.follow,
                               settings, clock, std::cout, STDOUT_FILENO, called);
    }
    if (!catch_quit_signals()) {
        std::cerr << "tvl-service: " << std::strerror(errno) << '\n';
        return 1;
    }
    return run_service(options, log_file, notice_record, settings, clock);
}
