// SPDX-License-Identifier: GPL-3.0-or-later
#include "Status.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <system_error>
#include <thread>

#include "log/DateTime.h"
#include "log/Errors.h"
#include "platform/Ansi.h"
#include "platform/InstanceLock.h"

namespace tvl {
namespace {

constexpr int kAnswerTimeoutMs = 1000;
constexpr size_t kLongestAnswer = 4096;
constexpr int kFollowIntervalMs = 1000;

// The connection to the holder, closed when it goes.
class TSocket {
public:
    explicit TSocket(int fd) : fd_(fd) {}
    ~TSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

std::optional<std::string> request(const std::string& lock_file, const TLockHolder& holder,
                                   std::string_view line) {
    const TSocket socket(connect_to_holder(lock_file, holder));
    if (socket.fd() < 0 || ::send(socket.fd(), line.data(), line.size(), MSG_NOSIGNAL) !=
                               static_cast<ssize_t>(line.size())) {
        return std::nullopt;
    }
    std::string answer;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
    while (answer.find('\n') == std::string::npos && answer.size() < kLongestAnswer) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd wait{socket.fd(), POLLIN, 0};
        if (left <= 0 || ::poll(&wait, 1, static_cast<int>(left)) <= 0) {
            return std::nullopt;
        }
        char buffer[512];
        const ssize_t got = ::recv(socket.fd(), buffer, sizeof buffer, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        answer.append(buffer, static_cast<size_t>(got));
    }
    return answer.substr(0, answer.find('\n') + 1);
}

// The answer of the program that holds the log's lock to one request line.
std::optional<std::string> ask_holder_line(const std::string& log_file, std::string_view line) {
    const std::string lock = lock_file_of(log_file);
    try {
        if (!lock_is_held(lock)) {
            return std::nullopt;
        }
    } catch (const std::system_error&) {
        return std::nullopt;  // a lock file we may not read: the log may still be readable
    }
    const std::optional<TLockHolder> holder = read_lock_holder(lock);
    if (!holder) {
        return std::nullopt;
    }
    return request(lock, *holder, line);
}

// Waits up to timeout_ms; true as soon as the reader of out_fd has gone (its pipe's other end
// closed, the terminal hung up), which a line written would learn only once the line changes,
// and a status bar's line may stay the same for hours.
bool reader_went_away(int out_fd, int timeout_ms) {
    if (out_fd < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return false;
    }
    // No events asked for: poll reports only POLLERR, POLLHUP and POLLNVAL, which it always does.
    pollfd wait{out_fd, 0, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        const int ready = ::poll(&wait, 1, static_cast<int>(left));
        if (ready > 0) {
            return (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        }
        if (ready < 0 && errno != EINTR) {
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
            return false;
        }
    }
}

}  // namespace

std::optional<TSessionState> ask_holder(const std::string& log_file) {
    const std::optional<std::string> answer = ask_holder_line(log_file, kStateRequest);
    return answer ? read_state_answer(*answer) : std::nullopt;
}

bool tell_holder_budget_changed(const std::string& log_file) {
    // An empty optional equals no string, so a missing answer gives false without a test of its
    // own.
    return ask_holder_line(log_file, kBudgetRequest) == std::string(kBudgetAnswer);
}

int run_status(const std::string& log_file, const std::string& config_file, bool json, bool follow,
               const TRegionalSettings& settings, const TClock& clock, std::ostream& out,
               int out_fd, std::string_view program) {
    // Made once, so that --follow reads only what the log gained since its last look.
    TPeriodTotals totals([&log_file] { return log_file; }, settings, clock);
    // Only a JSON status with a budget set reads the log while a holder answers.
    TBudgetSettings budget;
    if (json) {
        const TBudgetReading reading = configured_budget(config_file);
        if (reading.error.empty()) {
            budget = reading.settings;
        }
    }
    if (budget.seconds > 0) {
        totals.set_billing_cycle(budget.cycle_start, comment_patterns(budget.connections));
    }
    std::string last;
    while (true) {
        const std::optional<TSessionState> asked = ask_holder(log_file);
        const TSessionState state = asked ? *asked : idle_state(totals);
        std::string line = json ? status_json(state) : status_text(state, settings);
        if (json) {
            std::string budget_part = "null";
            if (budget.seconds > 0) {
                try {
                    budget_part = budget_json(budget_use_of(budget, state, totals, clock));
                } catch (const std::exception&) {
                    // A log line that does not read: the totals say so with -1, the budget
                    // with null.
                }
            }
            line.insert(line.size() - 1, ",\"budget\":" + budget_part);
        }
        // A log that cannot be read is said, not shown as nothing logged.
        std::string problem;
        if (!asked) {
            try {
                totals.sum_total();
            } catch (const EInOutError& error) {
                problem = error.message();
            } catch (const std::exception&) {
            }
        }
        if (!follow) {
            out << line << '\n' << std::flush;
            if (!problem.empty()) {
                std::cerr << program << ": " << utf8_from_ansi(visible_text(problem)) << '\n';
                return 1;
            }
            return out ? 0 : 1;
        }
        if (line != last) {
            out << line << '\n' << std::flush;
            if (!out) {
                return 0;  // the status bar went away
            }
            last = line;
        }
        if (reader_went_away(out_fd, kFollowIntervalMs)) {
            return 0;
        }
    }
}

}  // namespace tvl
