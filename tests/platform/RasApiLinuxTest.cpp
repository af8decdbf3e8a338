// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Fakes.h"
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

// Polls until the answer is the expected one, for a few seconds at most; the last answer.
template <typename TPollOnce, typename TAnswer>
TAnswer eventually_equal(TPollOnce poll_once, const TAnswer& expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    TAnswer answer = poll_once();
    while (!(answer == expected) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        answer = poll_once();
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

// Answers from a table and notes every question; the interfaces in late have a name that has
// not come yet.
class TTableNamer final : public TConnectionNamer {
public:
    std::vector<std::pair<std::string, std::string>> names;
    std::set<std::string> late;
    std::vector<std::string> asked;
    int asked_again = 0;

    TConnectionName connection_name(const std::string& interface_name, bool again) override {
        if (again) {
            ++asked_again;
        } else {
            asked.push_back(interface_name);
        }
        if (late.count(interface_name) > 0) {
            return {true, {}};
        }
        for (const auto& [interface, name] : names) {
            if (interface == interface_name) {
                return {false, name};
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

// What the tick reads of a poll while links wait for their names.
struct TWaitPoll {
    uint32_t result;
    uint32_t connections;
    std::string name;  // the record's, when it is filled in
    std::optional<TClockReading> first_sighting;
};

bool same_time(const std::optional<TClockReading>& a, const std::optional<TClockReading>& b) {
    if (!a || !b) {
        return a.has_value() == b.has_value();
    }
    const TSystemTime& x = a->local;
    const TSystemTime& y = b->local;
    return x.year == y.year && x.month == y.month && x.day == y.day && x.hour == y.hour &&
           x.minute == y.minute && x.second == y.second && x.millisecond == y.millisecond &&
           a->monotonic == b->monotonic;
}
bool operator==(const TWaitPoll& a, const TWaitPoll& b) {
    return a.result == b.result && a.connections == b.connections && a.name == b.name &&
           same_time(a.first_sighting, b.first_sighting);
}
std::ostream& operator<<(std::ostream& out, const TWaitPoll& poll) {
    out << "{" << poll.result << ", " << poll.connections << ", '" << poll.name << "', ";
    if (poll.first_sighting) {
        const TSystemTime& local = poll.first_sighting->local;
        out << local.hour << ":" << local.minute << ":" << local.second << " at "
            << poll.first_sighting->monotonic.count() << " ms";
    } else {
        out << "-";
    }
    return out << "}";
}

TWaitPoll wait_poll(TRasApi& ras, TNetNamespace& space) {
    TInside inside(space);
    const TRasPoll poll = poll_connections(ras);
    const bool filled = poll.connections > 0 || poll.first_sighting;
    return {poll.result, poll.connections,
            (poll.result == 0 || poll.result == kRasNamePending) && filled ? entry_name(poll.record)
                                                                           : std::string(),
            poll.first_sighting};
}

// A link whose name is pending: held back while the clock goes on, until the name comes or the
// wait ends; the ignore patterns meet the name it then has. The wait is on the monotonic clock:
// a wall clock set meanwhile changes nothing.
TEST_F(LinuxEnumeration, ALinkWaitsForItsNameUntilItComesOrTheWaitEnds) {
    const TClockReading sighting{{2000, 12, 25, 10, 0, 0, 0}, test::TFakeClock().monotonic};
    const TWaitPoll waiting{kRasNamePending, 1, "tvlppp0", sighting};
    struct TCase {
        const char* what;
        int name_comes;  // seconds after the sighting; -1: never
        std::vector<std::string> ignore;
        TWaitPoll then;          // once the name came or the wait ended
        int settles;             // seconds after the sighting
        int wall_clock_set = 0;  // hours the wall clock is set on by, in the first second
    };
    const int wait = TLinuxRasApi::kNameWaitSeconds;
    const TCase cases[] = {
        {"comes", 2, {}, {0, 1, "Mobilfunk", sighting}, 2},
        {"comes in the last second", wait - 1, {}, {0, 1, "Mobilfunk", sighting}, wait - 1},
        {"never comes", -1, {}, {0, 1, "tvlppp0", sighting}, wait},
        {"comes and is left out", 3, {"Mobil*"}, {0, 0, "", std::nullopt}, 3},
        {"comes after the wall clock was set on", 2, {}, {0, 1, "Mobilfunk", sighting}, 2, 1},
        {"comes after the wall clock was set back", 2, {}, {0, 1, "Mobilfunk", sighting}, 2, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        test::TFakeClock clock;
        clock.time = sighting.local;
        TTableNamer namer;
        namer.names = {{"tvlppp0", "Mobilfunk"}};
        namer.late = {"tvlppp0"};
        TLinuxRasApi ras(&namer, c.ignore, nullptr, &clock);
        auto link = make_tun("tvlppp0");
        EXPECT_EQ(tvl::eventually_equal([&] { return wait_poll(ras, *space_); }, waiting), waiting);
        for (int second = 1; second <= wait + 1; ++second) {
            clock.pass(std::chrono::seconds(1));
            if (second == 1) {
                clock.time.hour += c.wall_clock_set;
            }
            if (second == c.name_comes) {
                namer.late.clear();
            }
            EXPECT_EQ(wait_poll(ras, *space_), second < c.settles ? waiting : c.then)
                << "second " << second;
        }
        EXPECT_EQ(namer.asked, std::vector<std::string>{"tvlppp0"}) << "asked anew";
        EXPECT_EQ(namer.asked_again, c.settles) << "asked again after the wait";
    }
}

TEST_F(LinuxEnumeration, ALinkThatGoesWhileItWaitsIsToldOfOnceUnderItsInterfaceName) {
    test::TFakeClock clock;
    clock.set(2000, 12, 25, 10, 0, 0);
    const TClockReading sighting = clock.read();
    TTableNamer namer;
    namer.late = {"tvlppp0"};
    TLinuxRasApi ras(&namer, {}, nullptr, &clock);
    auto link = make_tun("tvlppp0");
    const TWaitPoll waiting{kRasNamePending, 1, "tvlppp0", sighting};
    EXPECT_EQ(tvl::eventually_equal([&] { return wait_poll(ras, *space_); }, waiting), waiting);

    clock.pass(std::chrono::seconds(2));
    link->close_file();
    const TWaitPoll went{0, 0, "tvlppp0", sighting};
    EXPECT_EQ(tvl::eventually_equal([&] { return wait_poll(ras, *space_); }, went), went);
    EXPECT_EQ(wait_poll(ras, *space_), (TWaitPoll{0, 0, "", std::nullopt}));
}

// A name known at once, or none to wait for, holds nothing back and dates nothing.
TEST_F(LinuxEnumeration, ANameKnownAtOnceHoldsNothingBack) {
    test::TFakeClock clock;
    TTableNamer namer;
    namer.names = {{"tvlppp0", "Mobilfunk"}};
    TLinuxRasApi ras(&namer, {}, nullptr, &clock);
    auto named = make_tun("tvlppp0");
    const TWaitPoll up{0, 1, "Mobilfunk", std::nullopt};
    EXPECT_EQ(tvl::eventually_equal([&] { return wait_poll(ras, *space_); }, up), up);
    named->close_file();
    auto unnamed = make_tun("tvlvpn0");
    const TWaitPoll unnamed_up{0, 1, "tvlvpn0", std::nullopt};
    EXPECT_EQ(tvl::eventually_equal([&] { return wait_poll(ras, *space_); }, unnamed_up),
              unnamed_up);
    EXPECT_EQ(namer.asked_again, 0);
}

// The kernel's answers to link dumps, from a script: each question gets the next dump, as two
// datagrams, every message under the question's sequence number.
class TScriptedNetlink final : public TRouteNetlink {
public:
    struct TDump {
        std::vector<std::string> running_links;  // point-to-point, up and running
        bool interrupted = false;                // the table changed while it was dumped
    };
    std::vector<TDump> dumps;
    int questions = 0;
    int open_questions = 0;

    int ask(const void* request, size_t length) override {
        if (length < sizeof(nlmsghdr) || questions >= static_cast<int>(dumps.size())) {
            return EIO;
        }
        ++open_questions;
        nlmsghdr header;
        std::memcpy(&header, request, sizeof header);
        const TDump& dump = dumps[static_cast<size_t>(questions++)];
        datagrams_.clear();
        std::string links;
        int index = 1;
        for (const std::string& name : dump.running_links) {
            // The change shows on the last link's message, the rest look whole.
            const bool last = index == static_cast<int>(dump.running_links.size());
            links += link_message(header.nlmsg_seq, ++index, name, dump.interrupted && last);
        }
        if (!links.empty()) {
            datagrams_.push_back(links);
        }
        datagrams_.push_back(done_message(header.nlmsg_seq));
        return 0;
    }

    long receive(char* buffer, size_t size, bool& truncated) override {
        if (datagrams_.empty()) {
            return 0;
        }
        const std::string datagram = datagrams_.front();
        datagrams_.erase(datagrams_.begin());
        truncated = datagram.size() > size;
        std::memcpy(buffer, datagram.data(), std::min(size, datagram.size()));
        return static_cast<long>(std::min(size, datagram.size()));
    }

    void finish() override {
        if (open_questions > 0) {
            --open_questions;
        }
        datagrams_.clear();
    }

private:
    static std::string message(uint16_t type, uint16_t flags, uint32_t sequence,
                               const std::string& payload) {
        nlmsghdr header{};
        header.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(payload.size()));
        header.nlmsg_type = type;
        header.nlmsg_flags = flags;
        header.nlmsg_seq = sequence;
        std::string bytes(NLMSG_SPACE(payload.size()), '\0');
        std::memcpy(bytes.data(), &header, sizeof header);
        std::memcpy(bytes.data() + NLMSG_HDRLEN, payload.data(), payload.size());
        return bytes;
    }
    static std::string link_message(uint32_t sequence, int index, const std::string& name,
                                    bool interrupted) {
        ifinfomsg info{};
        info.ifi_family = AF_UNSPEC;
        info.ifi_index = index;
        info.ifi_flags = IFF_POINTOPOINT | IFF_UP | IFF_RUNNING;
        std::string payload(NLMSG_ALIGN(sizeof info), '\0');
        std::memcpy(payload.data(), &info, sizeof info);
        rtattr attribute{};
        attribute.rta_type = IFLA_IFNAME;
        attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(name.size() + 1));
        std::string attribute_bytes(RTA_SPACE(name.size() + 1), '\0');
        std::memcpy(attribute_bytes.data(), &attribute, sizeof attribute);
        std::memcpy(attribute_bytes.data() + RTA_LENGTH(0), name.c_str(), name.size() + 1);
        payload += attribute_bytes;
        const auto flags = static_cast<uint16_t>(NLM_F_MULTI | (interrupted ? NLM_F_DUMP_INTR : 0));
        return message(RTM_NEWLINK, flags, sequence, payload);
    }
    static std::string done_message(uint32_t sequence) {
        return message(NLMSG_DONE, NLM_F_MULTI, sequence, std::string(sizeof(int), '\0'));
    }

    std::vector<std::string> datagrams_;
};

TEST(LinuxEnumerationDump, AnInterruptedDumpIsAskedAgainWithinTheSamePoll) {
    using TDump = TScriptedNetlink::TDump;
    const int tries = TLinuxRasApi::kDumpTries;
    std::vector<TDump> whole_at_the_last_try(static_cast<size_t>(tries - 1),
                                             TDump{{"tvlppp0"}, true});
    whole_at_the_last_try.push_back({{"tvlvpn0"}, false});
    struct TCase {
        const char* what;
        std::vector<TDump> dumps;
        TPoll expected;
        int questions;
    };
    const TCase cases[] = {
        {"whole at once", {{{"tvlppp0"}, false}}, one("tvlppp0"), 1},
        // The links of a cut dump are not mixed into the next one's.
        {"cut once", {{{"tvlppp0", "tvlppp1"}, true}, {{"tvlppp1"}, false}}, one("tvlppp1"), 2},
        {"cut once, then none", {{{"tvlppp0"}, true}, {{}, false}}, kNone, 2},
        {"whole at the last try", whole_at_the_last_try, one("tvlvpn0"), tries},
        // A table that keeps changing fails this poll, and only after a bounded number of tries.
        {"cut every time",
         std::vector<TDump>(static_cast<size_t>(tries + 2), TDump{{"a"}, true}),
         {EAGAIN, 0, ""},
         tries},
    };
    for (const TCase& c : cases) {
        TScriptedNetlink netlink;
        netlink.dumps = c.dumps;
        TLinuxRasApi ras(nullptr, {}, &netlink);
        const TRasPoll answer = poll_connections(ras);
        TPoll got{answer.result, answer.connections, {}};
        if (answer.result == 0 && answer.connections > 0) {
            got.name = entry_name(answer.record);
        }
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(netlink.questions, c.questions) << c.what;
        EXPECT_EQ(netlink.open_questions, 0) << c.what << ": a question was left open";
    }
}

// Following the kernel's notices: the enumeration is made and subscribed inside the namespace,
// and asks the kernel only for its first dump and after notices were lost.
class LinuxEnumerationFollowing : public LinuxEnumeration {
protected:
    std::unique_ptr<TLinuxRasApi> following(int receive_buffer = 0) {
        TInside inside(*space_);
        auto ras = std::make_unique<TLinuxRasApi>();
        EXPECT_EQ(ras->follow_notices(receive_buffer), 0);
        EXPECT_GE(ras->change_fd(), 0);
        return ras;
    }
    // As an event loop does: the notices read when their socket turns readable, then the poll.
    static bool readable(const TRasApi& ras, int timeout_ms) {
        pollfd wait{ras.change_fd(), POLLIN, 0};
        return ::poll(&wait, 1, timeout_ms) > 0;
    }
    TPoll told(TRasApi& ras) {
        if (readable(ras, 0)) {
            ras.take_changes();
        }
        return poll(ras);
    }
    // The answer reaches expected, and then stands: nothing more to read, no second look due.
    testing::AssertionResult follows_to(TRasApi& ras, const TPoll& expected) {
        const TPoll answer = eventually_equal([&] { return told(ras); }, expected);
        if (!(answer == expected)) {
            return testing::AssertionFailure() << "answers " << answer << ", not " << expected;
        }
        if (ras.may_change()) {
            return testing::AssertionFailure() << "still wants a look after " << answer;
        }
        return testing::AssertionSuccess();
    }
};

TEST_F(LinuxEnumerationFollowing, TheNoticesKeepTheAnswerAsADumpWouldGiveIt) {
    const auto ras = following();
    EXPECT_TRUE(ras->may_change()) << "the first call owes its dump";
    EXPECT_TRUE(follows_to(*ras, kNone));

    set_up("lo", true);  // a change, but of no point-to-point link
    EXPECT_TRUE(follows_to(*ras, kNone));

    auto first = make_tun("tvlvpn0");
    EXPECT_TRUE(follows_to(*ras, one("tvlvpn0")));
    auto second = make_tun("tvlvpn1");
    EXPECT_TRUE(follows_to(*ras, kTwo));
    second->close_file();
    EXPECT_TRUE(follows_to(*ras, one("tvlvpn0")));
    set_up(first->name(), false);
    EXPECT_TRUE(follows_to(*ras, kNone));
    set_up(first->name(), true);
    EXPECT_TRUE(follows_to(*ras, one("tvlvpn0")));
    first->close_file();
    EXPECT_TRUE(follows_to(*ras, kNone));
}

TEST_F(LinuxEnumerationFollowing, AQuietLinkTableGivesNothingToReadAndNoLookToTake) {
    auto link = make_tun("tvlvpn0");
    const auto ras = following();
    EXPECT_TRUE(follows_to(*ras, one("tvlvpn0")));
    EXPECT_FALSE(readable(*ras, 200)) << "told of a change that did not happen";
    EXPECT_EQ(poll(*ras), one("tvlvpn0"));
    EXPECT_FALSE(ras->may_change());
}

TEST_F(LinuxEnumerationFollowing, ARenamedLinkIsANewOneUnderItsNewName) {
    auto link = make_tun("tvlvpn0");
    const auto ras = following();
    EXPECT_TRUE(follows_to(*ras, one("tvlvpn0")));
    {
        TInside inside(*space_);
        test::set_interface_up("tvlvpn0", false);
        test::rename_interface("tvlvpn0", "tvlfirma");
        test::set_interface_up("tvlfirma", true);
    }
    EXPECT_TRUE(follows_to(*ras, one("tvlfirma")));
}

TEST_F(LinuxEnumerationFollowing, LostNoticesAreMadeGoodByANewDump) {
    auto first = make_tun("tvlvpn0");
    // The smallest socket the kernel grants holds a few notices; many changes overflow it.
    const auto ras = following(1);
    EXPECT_TRUE(follows_to(*ras, one("tvlvpn0")));
    std::unique_ptr<TTunInterface> second;
    {
        TInside inside(*space_);
        for (int k = 0; k < 200; ++k) {
            test::set_interface_up("lo", k % 2 == 0);
        }
    }
    // Its notice comes after the socket is full: only a dump can know it.
    second = make_tun("tvlvpn1");
    EXPECT_TRUE(follows_to(*ras, kTwo));
    EXPECT_GT(ras->notices_lost(), 0) << "the socket never overflowed: the case is not made";
}

TEST_F(LinuxEnumerationFollowing, ANameStillAwaitedIsAskedForAgainWithoutANotice) {
    test::TFakeClock clock;
    clock.time = {2000, 12, 25, 10, 0, 0, 0};
    TTableNamer namer;
    namer.names = {{"tvlppp0", "Mobilfunk"}};
    namer.late = {"tvlppp0"};
    std::unique_ptr<TLinuxRasApi> ras;
    {
        TInside inside(*space_);
        ras = std::make_unique<TLinuxRasApi>(&namer, std::vector<std::string>{}, nullptr, &clock);
        ASSERT_EQ(ras->follow_notices(), 0);
    }
    auto link = make_tun("tvlppp0");
    const TWaitPoll waiting{kRasNamePending, 1, "tvlppp0", clock.read()};
    EXPECT_EQ(eventually_equal(
                  [&] {
                      if (readable(*ras, 0)) {
                          ras->take_changes();
                      }
                      return wait_poll(*ras, *space_);
                  },
                  waiting),
              waiting);
    EXPECT_TRUE(ras->may_change()) << "a pending name must be looked at again";
    namer.late.clear();
    EXPECT_EQ(wait_poll(*ras, *space_), (TWaitPoll{0, 1, "Mobilfunk", waiting.first_sighting}));
    EXPECT_FALSE(ras->may_change());
}

}  // namespace
}  // namespace tvl
