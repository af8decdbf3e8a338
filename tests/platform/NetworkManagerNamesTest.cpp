// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NetworkManagerNames.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Eventually.h"
#include "Fakes.h"
#include "NetNamespace.h"
#include "PrivateBus.h"
#include "TempDir.h"

namespace tvl {
namespace {

using test::kPython;
using test::TChildProcess;
using test::TPrivateBus;

// Why the stand-in cannot run here, or empty.
std::string standin_unavailable_reason() {
    const std::string reason = test::private_bus_unavailable_reason("dbusmock");
    return reason.empty() ? reason : reason + " (package python3-dbusmock)";
}

// python3-dbusmock's NetworkManager on the private bus, filled with the given devices
// ("ppp0=Mobilfunk" has an active connection of that id, "eth0" none).
class TNetworkManagerStandIn {
public:
    // With a hold file, no device question is answered until that file exists.
    TNetworkManagerStandIn(const TPrivateBus& bus, const std::vector<std::string>& devices,
                           const std::string& hold = {}) {
        TChildProcess::TOptions on_bus;
        on_bus.environment = {{"DBUS_SYSTEM_BUS_ADDRESS", bus.address()}};
        on_bus.quiet = true;
        manager_ = std::make_unique<TChildProcess>(
            std::vector<std::string>{kPython, "-m", "dbusmock", "--system", "--template",
                                     "networkmanager"},
            on_bus);
        std::vector<std::string> fill{kPython, TVL_TEST_SOURCE_DIR "/nm_standin.py", bus.address()};
        if (!hold.empty()) {
            fill.insert(fill.end(), {"--hold", hold});
        }
        fill.insert(fill.end(), devices.begin(), devices.end());
        if (test::run_program(fill, {}) != 0) {
            throw std::runtime_error("the NetworkManager stand-in could not be filled");
        }
    }

private:
    std::unique_ptr<TChildProcess> manager_;
};

size_t thread_count() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

class NetworkManagerNames : public testing::Test {
protected:
    void SetUp() override {
        const std::string reason = standin_unavailable_reason();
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

TEST_F(NetworkManagerNames, NamesTheActiveConnectionOfTheDeviceWithThatInterface) {
    const TNetworkManagerStandIn manager(
        *bus_,
        {"tvlppp0=Mobilfunk \xC3\x9C", "tvlwg0=B\xC3\xBCro; VPN", "tvleth0", "tvltun0~=Tunnel"});
    TNetworkManagerNames names(bus_->address());
    struct Case {
        std::string interface_name;
        bool pending;
        std::string connection_name;  // UTF-8, as NetworkManager says it
    };
    const Case cases[] = {
        {"tvlppp0", false, "Mobilfunk \xC3\x9C"},
        {"tvlwg0", false, "B\xC3\xBCro; VPN"},
        {"tvleth0", true, ""},    // managed, its connection not active yet
        {"tvltun0", false, ""},   // a device NetworkManager leaves alone
        {"tvlother", false, ""},  // no device of NetworkManager's
        {"tvl\xFF", false, ""},   // not UTF-8, so not a name D-Bus can carry
    };
    for (const Case& c : cases) {
        const TConnectionName answer = names.connection_name(c.interface_name, false);
        EXPECT_EQ(answer.pending, c.pending) << c.interface_name;
        EXPECT_EQ(answer.name, c.connection_name) << c.interface_name;
    }
}

// NetworkManager busy bringing the connection up: the first question waits briefly, later ones
// not at all, and the name is picked up once it comes.
TEST_F(NetworkManagerNames, ANameThatComesLateIsPickedUpOnALaterAsk) {
    const std::string release = bus_->file("release");
    const TNetworkManagerStandIn manager(*bus_, {"tvlppp0=Mobilfunk"}, release);
    TNetworkManagerNames names(bus_->address(), std::chrono::milliseconds(100));
    const TConnectionName first = names.connection_name("tvlppp0", false);
    EXPECT_TRUE(first.pending);
    EXPECT_EQ(first.name, "");
    const size_t threads = thread_count();
    for (int poll = 0; poll < 3; ++poll) {
        // Held back, so an ask that waited for the answer would never return.
        EXPECT_TRUE(names.connection_name("tvlppp0", true).pending);
    }
    EXPECT_EQ(thread_count(), threads) << "asked again beside the question on its way";

    test::write_bytes(release, "");
    EXPECT_TRUE(test::eventually(
        [&] {
            const TConnectionName again = names.connection_name("tvlppp0", true);
            return !again.pending && again.name == "Mobilfunk";
        },
        std::chrono::seconds(5)));
}

TEST_F(NetworkManagerNames, GivesNoNameWhereNoNetworkManagerAnswers) {
    const test::TSilentSocket silent(bus_->file("silent"));
    const std::string addresses[] = {
        bus_->address(),                            // a bus without NetworkManager
        "unix:path=" + bus_->file("nothing-here"),  // no bus at all
        "unix:path=" + bus_->file("silent"),        // a bus that never answers
        "no-such-transport:",
    };
    for (const std::string& address : addresses) {
        TNetworkManagerNames names(address, std::chrono::milliseconds(200));
        const TConnectionName answer = names.connection_name("tvlppp0", false);
        EXPECT_FALSE(answer.pending) << address;
        EXPECT_EQ(answer.name, "") << address;
    }
}

// A listener whose accept queue is full: a backlog of 0 and one connection already waiting in
// it, so that the next connect() waits until the listener accepts or goes away.
class TFullListener {
public:
    explicit TFullListener(const std::string& path) {
        std::strncpy(address_.sun_path, path.c_str(), sizeof address_.sun_path - 1);
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        filler_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0 || filler_ < 0 || bind(listener_, as_sockaddr(), sizeof address_) != 0 ||
            listen(listener_, 0) != 0 || connect(filler_, as_sockaddr(), sizeof address_) != 0) {
            throw std::runtime_error(std::string("cannot fill a listener: ") +
                                     std::strerror(errno));
        }
    }
    ~TFullListener() {
        close_listener();
        close(filler_);
    }
    TFullListener(const TFullListener&) = delete;
    TFullListener& operator=(const TFullListener&) = delete;

    // What a connect() that must not wait meets: EAGAIN while the queue is full.
    int try_connect() const {
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int result = connect(probe, as_sockaddr(), sizeof address_) == 0 ? 0 : errno;
        close(probe);
        return result;
    }
    // Wakes every connect() waiting for it: with nobody listening they are refused.
    void close_listener() {
        if (listener_ >= 0) {
            close(listener_);
            listener_ = -1;
        }
    }

private:
    const sockaddr* as_sockaddr() const { return reinterpret_cast<const sockaddr*>(&address_); }

    sockaddr_un address_{AF_UNIX, {}};
    int listener_ = -1;
    int filler_ = -1;
};

// A bus whose accept queue stays full holds a connect() without limit; the tick must still get
// its answer (no name) within the timeout, and must not leave a thread behind at every call.
TEST(NetworkManagerNamesDeadline, ABusThatCannotAcceptDoesNotHoldUpTheTick) {
    const test::TTempDir dir;
    TFullListener full(dir.file("bus"));
    ASSERT_EQ(full.try_connect(), EAGAIN)
        << "the queue must be full for this test to mean anything";

    TNetworkManagerNames names("unix:path=" + dir.file("bus"), std::chrono::milliseconds(500));
    // Bound generously: this guards against a hang, it does not measure speed.
    const auto answers_in_time = [&] {
        const auto start = std::chrono::steady_clock::now();
        const TConnectionName answer = names.connection_name("tvlppp0", false);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(answer.pending) << "a bus that takes no question holds up no link";
        EXPECT_EQ(answer.name, "");
        EXPECT_LT(took, std::chrono::seconds(3));
    };
    answers_in_time();
    EXPECT_TRUE(names.question_hanging()) << "the question should still wait in connect()";
    const size_t threads = thread_count();
    for (int i = 0; i < 3; ++i) {
        answers_in_time();
    }
    EXPECT_EQ(thread_count(), threads) << "a question was asked beside the one that hangs";

    // Once the bus goes away, the hanging question ends and the next one is asked again.
    full.close_listener();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (names.question_hanging() && std::chrono::steady_clock::now() < deadline) {
        usleep(10000);
    }
    EXPECT_FALSE(names.question_hanging());
    answers_in_time();
    EXPECT_FALSE(names.question_hanging()) << "a refused connection should end the question";
}

TEST_F(NetworkManagerNames, TheEnumerationNamesARunningLinkAfterItsConnection) {
    const std::string reason = test::namespace_unavailable_reason();
    if (!reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here: " << reason;
        }
        GTEST_SKIP() << reason;
    }
    const TNetworkManagerStandIn manager(*bus_, {"tvlppp0=Mobilfunk \xC3\x9C", "tvleth0"});
    TNetworkManagerNames names(bus_->address());
    TLinuxRasApi ras(&names);
    test::TNetNamespace space;
    ASSERT_TRUE(space.ok()) << space.failure();

    // The tick's view: the entry name up to its NUL.
    const auto first_entry = [&] {
        test::TInside inside(space);
        const TRasPoll poll = poll_connections(ras);
        return poll.result == 0 && poll.connections == 1
                   ? entry_name(poll.record)
                   : "(" + std::to_string(poll.result) + ", " + std::to_string(poll.connections) +
                         ")";
    };
    const auto settles_at = [&](const std::string& expected) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string entry = first_entry();
        while (entry != expected && std::chrono::steady_clock::now() < deadline) {
            usleep(10000);
            entry = first_entry();
        }
        return entry;
    };

    std::unique_ptr<test::TTunInterface> modem;
    {
        test::TInside inside(space);
        modem = std::make_unique<test::TTunInterface>("tvlppp0");
    }
    EXPECT_EQ(settles_at("Mobilfunk \xDC"), "Mobilfunk \xDC");
    modem->close_file();

    std::unique_ptr<test::TTunInterface> unnamed;
    {
        test::TInside inside(space);
        unnamed = std::make_unique<test::TTunInterface>("tvlother0");
    }
    EXPECT_EQ(settles_at("tvlother0"), "tvlother0");
}

// A real link whose NetworkManager answers late, or never: its session is held back until the
// name comes or the wait ends, and dated from the link's first sighting; where NetworkManager
// does not manage the link, or is not there, nothing waits.
TEST_F(NetworkManagerNames, TheEnumerationHoldsALinkBackUntilItsNameComes) {
    const std::string reason = test::namespace_unavailable_reason();
    if (!reason.empty()) {
        if (test::running_under_ci()) {
            FAIL() << "CI runs as root, so this must run here: " << reason;
        }
        GTEST_SKIP() << reason;
    }
    const TSystemTime sighting{2000, 12, 25, 10, 0, 0, 0};
    struct TAnswer {
        uint32_t result;
        uint32_t connections;
        std::string name;
        bool dated;  // from the first sighting
        bool operator==(const TAnswer&) const = default;
    };
    enum class TManager { answers_late, answers_never, answers_at_once, absent };
    struct TCase {
        const char* what;
        std::string device;
        TManager manager;
        std::vector<std::string> ignore;
        TAnswer then;
    };
    const TCase cases[] = {
        {"late, and named",
         "tvlppp0=Mobilfunk \xC3\x9C",
         TManager::answers_late,
         {},
         {0, 1, "Mobilfunk \xDC", true}},
        {"late, and left out by its name",
         "tvlppp0=Firmen-VPN",
         TManager::answers_late,
         {"Firmen*"},
         {0, 0, "", false}},
        {"never", "tvlppp0=Mobilfunk", TManager::answers_never, {}, {0, 1, "tvlppp0", true}},
        {"a device it does not manage",
         "tvlppp0~=Mobilfunk",
         TManager::answers_at_once,
         {},
         {0, 1, "tvlppp0", false}},
        {"no NetworkManager", "", TManager::absent, {}, {0, 1, "tvlppp0", false}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const TPrivateBus bus;
        const std::string release = bus.file("release");
        std::unique_ptr<TNetworkManagerStandIn> manager;
        if (c.manager != TManager::absent) {
            manager = std::make_unique<TNetworkManagerStandIn>(
                bus, std::vector<std::string>{c.device},
                c.manager == TManager::answers_at_once ? std::string() : release);
        }
        test::TFakeClock clock;
        clock.time = sighting;
        TNetworkManagerNames names(bus.address(), std::chrono::milliseconds(100));
        TLinuxRasApi ras(&names, c.ignore, nullptr, &clock);
        test::TNetNamespace space;
        ASSERT_TRUE(space.ok()) << space.failure();
        const auto answer = [&] {
            test::TInside inside(space);
            const TRasPoll poll = poll_connections(ras);
            const bool filled = poll.connections > 0 || poll.first_sighting;
            return TAnswer{poll.result, poll.connections, filled ? entry_name(poll.record) : "",
                           poll.first_sighting.has_value()};
        };
        const auto comes_to = [&](const TAnswer& expected) {
            return test::eventually([&] { return answer() == expected; }, std::chrono::seconds(5));
        };
        std::unique_ptr<test::TTunInterface> link;
        {
            test::TInside inside(space);
            link = std::make_unique<test::TTunInterface>("tvlppp0");
        }
        if (c.manager == TManager::answers_at_once || c.manager == TManager::absent) {
            EXPECT_TRUE(comes_to(c.then));
            continue;
        }
        const TAnswer waiting{kRasNamePending, 1, "tvlppp0", true};
        EXPECT_TRUE(comes_to(waiting));
        clock.pass(std::chrono::seconds(TLinuxRasApi::kNameWaitSeconds - 1));
        EXPECT_EQ(answer(), waiting);
        if (c.manager == TManager::answers_late) {
            test::write_bytes(release, "");
        } else {
            clock.pass(std::chrono::seconds(1));
        }
        EXPECT_TRUE(comes_to(c.then));
        EXPECT_EQ(answer(), c.then) << "it keeps the name it had when its wait ended";
    }
}

}  // namespace
}  // namespace tvl
