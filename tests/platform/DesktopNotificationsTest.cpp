// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopNotifications.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Eventually.h"
#include "IconFile.h"
#include "NetNamespace.h"
#include "NotificationDaemon.h"
#include "PrivateBus.h"
#include "TempDir.h"

namespace tvl {
namespace {

using namespace std::chrono_literals;
using test::TNotificationDaemon;
using test::TPrivateBus;

// The summary and body in Windows-1252, and as the daemon gets them.
const std::string kSummary = "80 % des Stundenbudgets verbraucht";
const std::string kBody = "0:48 von 1:00 h, noch 0:12 h bis 14.01. \xDC\xE4";
const std::string kCall = "Notify \"Tarvelo\" 0 \"io.github.tarvelo.Tarvelo\" \"" + kSummary +
                          "\" \"0:48 von 1:00 h, noch 0:12 h bis 14.01. \xC3\x9C\xC3\xA4\" [] "
                          "{\"image-data\": <image>} -1";

// An environment variable set (or unset, with nullopt) for one test, as it was afterwards.
class TEnvironment {
public:
    TEnvironment(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~TEnvironment() { set(old_); }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

class DesktopNotifications : public testing::Test {
protected:
    void SetUp() override {
        const std::string reason = test::notification_daemon_unavailable_reason();
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI installs what this needs, so it must run there: " << reason;
            }
            GTEST_SKIP() << reason;
        }
        bus_ = std::make_unique<TPrivateBus>();
    }

    std::unique_ptr<TPrivateBus> bus_;
};

TEST_F(DesktopNotifications, NotifyReachesTheDaemonWithTheTextsInUtf8) {
    const TNotificationDaemon daemon(*bus_);
    TDesktopNotifications notifications(bus_->address());
    EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::sent);
    EXPECT_EQ(daemon.notify_calls(), std::vector<std::string>{kCall});
}

// The icon goes as pixels beside its theme name, so that a daemon without the theme's icon shows
// it: the active icon's 32 x 32, RGBA rows top down, not Qt's BGRA.
TEST_F(DesktopNotifications, ANoticeCarriesTheActiveIconsPixels) {
    const TNotificationDaemon daemon(*bus_);
    TDesktopNotifications notifications(bus_->address());
    ASSERT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::sent);
    const auto images = daemon.notice_images();
    ASSERT_EQ(images.size(), 1u);
    ASSERT_TRUE(images[0]) << "no image-data hint";
    const TNotificationDaemon::TImage& image = *images[0];
    EXPECT_EQ(image.signature, "iiibiiay");
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 32);
    EXPECT_EQ(image.rowstride, 128);
    EXPECT_TRUE(image.has_alpha);
    EXPECT_EQ(image.bits_per_sample, 8);
    EXPECT_EQ(image.channels, 4);
    EXPECT_TRUE(image.bytes == test::ico_rgba(test::icons_dir() + "/Z_AKTIV.ico", 32))
        << "the pixels are not the active icon's";
}

// A daemon that answers only after the deadline costs that notice; the next one reaches it.
TEST_F(DesktopNotifications, ADaemonThatAnsweredLateGetsTheNextNotice) {
    const TNotificationDaemon daemon(*bus_);
    TDesktopNotifications notifications(bus_->address(), std::chrono::milliseconds(200));
    daemon.hold_answers();
    EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::failed);
    ASSERT_TRUE(test::eventually([&] { return daemon.notify_calls().size() == 1; }, 20s));
    daemon.release_answers();
    ASSERT_TRUE(test::eventually([&] { return daemon.answers_since_hold() == 1; }, 20s));
    EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::sent);
    EXPECT_EQ(daemon.notify_calls(), (std::vector<std::string>{kCall, kCall}));
}

// A socket whose queue of connections is full, so that a connect to it waits until it closes:
// a bus that hangs before it even takes the call.
class TFullSocket {
public:
    explicit TFullSocket(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const auto* at = reinterpret_cast<const sockaddr*>(&address);
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        queued_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A queue of none takes one connection: ours, so the next one waits.
        if (listening_ < 0 || queued_ < 0 || ::bind(listening_, at, sizeof address) != 0 ||
            ::listen(listening_, 0) != 0 || ::connect(queued_, at, sizeof address) != 0) {
            throw std::runtime_error(std::string("cannot listen: ") + std::strerror(errno));
        }
    }
    ~TFullSocket() { close(); }
    TFullSocket(const TFullSocket&) = delete;
    TFullSocket& operator=(const TFullSocket&) = delete;
    // A connect still waiting fails now.
    void close() {
        if (listening_ >= 0) {
            ::close(listening_);
            ::close(queued_);
        }
        listening_ = queued_ = -1;
    }

private:
    int listening_ = -1;
    int queued_ = -1;
};

// A notice still hanging past its deadline holds up the ones after it only while it hangs: once
// it has ended, the next notice goes out.
TEST_F(DesktopNotifications, ANoticeThatHungPastItsDeadlineHoldsUpNoLaterOne) {
    const TNotificationDaemon daemon(*bus_);
    const test::TTempDir dir;
    TFullSocket hanging(dir.file("bus"));
    const TEnvironment address("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + dir.file("bus"));
    TDesktopNotifications notifications({}, std::chrono::milliseconds(200));
    EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::failed);
    EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::failed) << "still hanging";
    hanging.close();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    EXPECT_TRUE(test::eventually(
        [&] { return notifications.notify(kSummary, kBody) == TNotifyResult::sent; }, 20s));
    EXPECT_EQ(daemon.notify_calls(), std::vector<std::string>{kCall});
}

// Nothing is sent to a name nobody owns (no daemon is started for it); a daemon that comes
// later gets the next notice, as does one that came back after it went.
TEST_F(DesktopNotifications, WithoutADaemonNothingIsSentAndALaterDaemonGetsTheNextNotice) {
    TDesktopNotifications notifications(bus_->address());
    EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::no_owner);
    {
        const TNotificationDaemon daemon(*bus_);
        EXPECT_TRUE(daemon.notify_calls().empty());
        EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::sent);
        EXPECT_EQ(daemon.notify_calls().size(), 1u);
    }
    EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::no_owner);
    const TNotificationDaemon again(*bus_);
    EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::sent);
    EXPECT_EQ(again.notify_calls(), std::vector<std::string>{kCall});
}

// Without an address the environment's session bus is used: DBUS_SESSION_BUS_ADDRESS, else the
// socket "bus" in XDG_RUNTIME_DIR (where the private bus happens to listen), else none.
TEST_F(DesktopNotifications, TheSessionBusIsFoundInTheEnvironment) {
    const TNotificationDaemon daemon(*bus_);
    const std::string runtime = bus_->file("");
    const test::TTempDir empty_runtime;
    const test::TTempDir file_runtime;
    test::write_bytes(file_runtime.file("bus"), "");
    struct Case {
        std::optional<std::string> address;
        std::optional<std::string> runtime_dir;
        TNotifyResult result;
    };
    const Case cases[] = {
        {bus_->address(), std::nullopt, TNotifyResult::sent},
        {std::nullopt, runtime, TNotifyResult::sent},
        {"", runtime, TNotifyResult::sent},
        {std::nullopt, empty_runtime.path(), TNotifyResult::no_bus},
        // A plain file where the socket would be is no bus.
        {std::nullopt, file_runtime.path(), TNotifyResult::no_bus},
        {std::nullopt, std::nullopt, TNotifyResult::no_bus},
        {"unix:path=" + empty_runtime.file("bus"), runtime, TNotifyResult::failed},
    };
    size_t sent = 0;
    for (const Case& c : cases) {
        const TEnvironment address("DBUS_SESSION_BUS_ADDRESS", c.address);
        const TEnvironment runtime_dir("XDG_RUNTIME_DIR", c.runtime_dir);
        TDesktopNotifications notifications;
        EXPECT_EQ(notifications.notify(kSummary, kBody), c.result)
            << c.address.value_or("(unset)") << ", " << c.runtime_dir.value_or("(unset)");
        sent += c.result == TNotifyResult::sent ? 1 : 0;
    }
    EXPECT_EQ(daemon.notify_calls().size(), sent);
}

// A bus that never answers costs the caller the timeout, not more; the notice is lost.
TEST(DesktopNotificationsDeadline, ABusThatNeverAnswersDoesNotHoldUpTheCaller) {
    const test::TTempDir dir;
    const test::TSilentSocket silent(dir.file("bus"));
    TDesktopNotifications notifications("unix:path=" + dir.file("bus"),
                                        std::chrono::milliseconds(200));
    for (int k = 0; k < 2; ++k) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(notifications.notify(kSummary, kBody), TNotifyResult::failed);
        // Bound generously: this guards against a hang, it does not measure speed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    }
}

}  // namespace
}  // namespace tvl
