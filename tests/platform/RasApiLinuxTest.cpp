#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetNamespace.h"
#include "platform/RasApi.h"

namespace tvl {
namespace {

using test::TInside;
using test::TNetNamespace;
using test::TTunInterface;

struct TPoll {
    uint32_t result;
    uint32_t connections;
    std::string name;  // as the tick reads it; empty unless result 0 with connections
};

std::ostream& operator<<(std::ostream& out, const TPoll& poll) {
    return out << "{" << poll.result << ", " << poll.connections << ", '" << poll.name << "'}";
}

bool operator==(const TPoll& a, const TPoll& b) {
    return a.result == b.result && a.connections == b.connections && a.name == b.name;
}

const TPoll kNone{0, 0, ""};
const TPoll kTwo{kRasErrorBufferTooSmall, 2, ""};
TPoll one(std::string name) {
    return {0, 1, std::move(name)};
}

// Asks the enumeration once, the way the tick does, from inside the private namespace.
TPoll poll(TRasApi& ras, TNetNamespace& space) {
    TInside inside(space);
    const TRasPoll poll = poll_connections(ras);
    TPoll answer{poll.result, poll.connections, {}};
    if (poll.result == 0 && poll.connections > 0) {
        answer.name = entry_name(poll.record);
    }
    return answer;
}

// The kernel settles a link's running state a moment after its carrier changes (up to a
// second later), so a change is awaited rather than expected at once.
TPoll poll_until(TRasApi& ras, TNetNamespace& space, const TPoll& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    TPoll answer = poll(ras, space);
    while (!(answer == expected) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        answer = poll(ras, space);
    }
    return answer;
}

// Every test here runs in a network namespace of its own, with only its own interfaces.
class LinuxEnumeration : public testing::Test {
protected:
    void SetUp() override {
        const std::string reason = test::namespace_unavailable_reason();
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI runs as root, so this must run here: " << reason;
            }
            GTEST_SKIP() << reason;
        }
        space_ = std::make_unique<TNetNamespace>();
        ASSERT_TRUE(space_->ok()) << space_->failure();
    }

    TPoll poll(TRasApi& ras) { return tvl::poll(ras, *space_); }
    // The answer reaches expected and stays there for the next poll.
    testing::AssertionResult settles_at(TRasApi& ras, const TPoll& expected) {
        const TPoll answer = tvl::poll_until(ras, *space_, expected);
        if (!(answer == expected)) {
            return testing::AssertionFailure() << "answers " << answer << ", not " << expected;
        }
        return testing::AssertionSuccess();
    }
    std::unique_ptr<TTunInterface> make_tun(const std::string& name) {
        TInside inside(*space_);
        return std::make_unique<TTunInterface>(name);
    }
    void set_up(const std::string& name, bool up) {
        TInside inside(*space_);
        test::set_interface_up(name, up);
    }

    std::unique_ptr<TNetNamespace> space_;
};

TEST_F(LinuxEnumeration, CountsPointToPointInterfacesThatAreUpAndRunning) {
    TLinuxRasApi ras;
    EXPECT_TRUE(settles_at(ras, kNone));

    set_up("lo", true);  // up and running, but no point-to-point link
    EXPECT_TRUE(settles_at(ras, kNone));

    auto first = make_tun("tvlvpn0");
    EXPECT_TRUE(settles_at(ras, one("tvlvpn0")));

    auto second = make_tun("tvlvpn1");
    EXPECT_TRUE(settles_at(ras, kTwo));

    second->close_file();
    EXPECT_TRUE(settles_at(ras, one("tvlvpn0")));

    set_up(first->name(), false);
    EXPECT_TRUE(settles_at(ras, kNone));

    set_up(first->name(), true);
    EXPECT_TRUE(settles_at(ras, one("tvlvpn0")));

    first->close_file();
    EXPECT_TRUE(settles_at(ras, kNone));
}

TEST_F(LinuxEnumeration, AnUpTunWhoseProgramHasGoneIsNoConnection) {
    TLinuxRasApi ras;
    auto left_behind = make_tun("tvlvpn0");
    left_behind->make_persistent();
    EXPECT_TRUE(settles_at(ras, one("tvlvpn0")));

    left_behind->close_file();  // still there and up, but without carrier
    EXPECT_TRUE(settles_at(ras, kNone));

    // The one that runs is counted, the one left behind still is not.
    auto running = make_tun("tvlvpn1");
    EXPECT_TRUE(settles_at(ras, one("tvlvpn1")));
}

// Answers from a table and notes every question.
class TTableNamer final : public TConnectionNamer {
public:
    std::vector<std::pair<std::string, std::string>> names;
    std::vector<std::string> asked;

    std::string connection_name(const std::string& interface_name) override {
        asked.push_back(interface_name);
        for (const auto& [interface, name] : names) {
            if (interface == interface_name) {
                return name;
            }
        }
        return {};
    }
};

TEST_F(LinuxEnumeration, AsksForTheNameOnlyWhenAnInterfaceAppears) {
    TTableNamer namer;
    namer.names = {{"tvlppp0", "Mobilfunk \xC3\x9C"}, {"tvlppp1", "\xE6\x97\xA5 VPN"}};
    TLinuxRasApi ras(&namer);

    auto modem = make_tun("tvlppp0");
    EXPECT_TRUE(settles_at(ras, one("Mobilfunk \xDC")));
    for (int tick = 0; tick < 3; ++tick) {
        EXPECT_EQ(poll(ras), (one("Mobilfunk \xDC")));
    }
    EXPECT_EQ(namer.asked, std::vector<std::string>{"tvlppp0"});

    // Gone and back: a new connection, maybe under another name, so it is asked again.
    set_up(modem->name(), false);
    EXPECT_TRUE(settles_at(ras, kNone));
    namer.names[0].second = "Mobilfunk 2";
    set_up(modem->name(), true);
    EXPECT_TRUE(settles_at(ras, one("Mobilfunk 2")));
    EXPECT_EQ(namer.asked, (std::vector<std::string>{"tvlppp0", "tvlppp0"}));

    // Two at once give no name, so nobody is asked; the second is asked once it is alone.
    auto vpn = make_tun("tvlppp1");
    EXPECT_TRUE(settles_at(ras, kTwo));
    EXPECT_EQ(namer.asked.size(), 2u);
    modem->close_file();
    EXPECT_TRUE(settles_at(ras, one("? VPN")));
    EXPECT_EQ(namer.asked.back(), "tvlppp1");

    // Without a name of its own the interface's, in Windows-1252 as well.
    vpn->close_file();
    auto unnamed = make_tun("t\xC3\xBCn0");
    EXPECT_TRUE(settles_at(ras, one("t\xFCn0")));
}

TEST_F(LinuxEnumeration, NamesCannotBreakTheLogLine) {
    TTableNamer namer;
    namer.names = {{"tvlppp0", "Firma\r\nVPN\x1A\t;x"}};
    TLinuxRasApi ras(&namer);
    auto link = make_tun("tvlppp0");
    // Line ends and the end-of-file byte would split or cut the log; ";" is fine in a comment.
    EXPECT_TRUE(settles_at(ras, one("Firma??VPN??;x")));
}

// An always-on tunnel left out, by interface name or by its connection's name, neither counts
// nor hides the next connection behind 603: that one is timed under its own name.
TEST_F(LinuxEnumeration, IgnoredLinksAreLeftOut) {
    TTableNamer namer;
    namer.names = {{"tvlwg0", "Firmen-Mesh"}, {"tvlppp0", "Mobilfunk"}};
    TLinuxRasApi ras(&namer, {"tvlmesh*", "Firmen-*", "tvl[x]*"});

    auto mesh = make_tun("tvlmesh0");
    auto tunnel = make_tun("tvlwg0");
    EXPECT_TRUE(settles_at(ras, kNone));

    auto modem = make_tun("tvlppp0");
    EXPECT_TRUE(settles_at(ras, one("Mobilfunk")));
    // Left out by its interface's name, nobody is asked for its connection's name.
    EXPECT_EQ(namer.asked, (std::vector<std::string>{"tvlwg0", "tvlppp0"}));

    auto other = make_tun("tvlother0");
    EXPECT_TRUE(settles_at(ras, kTwo)) << "only what a pattern names is left out";
}

}  // namespace
}  // namespace tvl
