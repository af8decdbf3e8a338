// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's StatusNotifierItem hosts on a bus of the test's own, with a watcher stand-in that
// comes, goes and hangs. (The XEmbed side needs a display and a tray: the end-to-end tests.)
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTimer>
#include <memory>
#include <string>

#include "GuiWait.h"
#include "NetNamespace.h"
#include "PrivateBus.h"
#include "platform/qt/DesktopTrayHosts.h"

namespace tvl {
namespace {

using test::TStatusNotifierWatcher;
using test::wait_until;

class TrayHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty reason means the bus can run. FAIL and GTEST_SKIP both return from SetUp,
        // leaving bus_ and connection_ null; the test body is then not run, but TearDown is.
        const std::string reason = test::private_bus_unavailable_reason("gi.repository.Gio");
        if (!reason.empty()) {
            if (test::running_under_ci()) {
                FAIL() << "CI installs what this needs, so it must run there: " << reason
                       << " (packages python3-gi, gir1.2-glib-2.0)";
            }
            GTEST_SKIP() << reason;
        }
        bus_ = std::make_unique<test::TPrivateBus>();
        connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(bus_->address()), QStringLiteral("tray-hosts-test")));
        ASSERT_TRUE(connection_->isConnected());
    }
    void TearDown() override {
        // Resetting drops only this handle, as Qt keeps the connection under its name. Without
        // disconnectFromBus the next test's connectToBus would get this old connection back under
        // the same name, not one to its own new bus.
        connection_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tray-hosts-test"));
    }

    // Hosts that have heard the bus's first answers.
    std::unique_ptr<TDesktopTrayHosts> settled_hosts() {
        auto hosts = std::make_unique<TDesktopTrayHosts>(*connection_);
        // EXPECT, as an ASSERT cannot be used in a function that returns a value. After a timeout
        // the caller still gets its hosts, with the failure recorded.
        EXPECT_TRUE(wait_until([&] { return hosts->settled(); }));
        return hosts;
    }

    std::unique_ptr<test::TPrivateBus> bus_;
    std::unique_ptr<QDBusConnection> connection_;
};

TEST_F(TrayHostsTest, AStatusNotifierHostIsAWatcherWithAHostRegistered) {
    struct Case {
        const char* what;
        bool watcher;
        bool with_host;
        bool status_notifier;
    };
    const Case cases[] = {
        {"no watcher", false, false, false},
        {"a watcher whose panel has not registered yet", true, false, false},
        {"a watcher with its host", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TStatusNotifierWatcher> watcher;
        if (c.watcher) {
            watcher = std::make_unique<TStatusNotifierWatcher>(*bus_, c.with_host);
        }
        // Made after the watcher, so that the first answers already describe this case.
        const auto hosts = settled_hosts();
        EXPECT_EQ(hosts->status_notifier(), c.status_notifier);
        EXPECT_FALSE(hosts->xembed()) << "no display here";
    }
}

TEST_F(TrayHostsTest, FollowsAWatcherThatGoesAndComesBack) {
    auto watcher = std::make_unique<TStatusNotifierWatcher>(*bus_);
    const auto hosts = settled_hosts();
    ASSERT_TRUE(hosts->status_notifier());
    // Watching starts once the hosts have settled, so the changes counted are those the watcher
    // causes below: one when it goes, a second when it is back.
    QSignalSpy changes(hosts.get(), &TTrayHosts::changed);

    watcher.reset();
    EXPECT_TRUE(wait_until([&] { return !hosts->status_notifier(); }));
    EXPECT_EQ(changes.size(), 1);

    watcher = std::make_unique<TStatusNotifierWatcher>(*bus_);
    EXPECT_TRUE(wait_until([&] { return hosts->status_notifier(); }));
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(TrayHostsTest, APanelThatRegistersItsHostLaterCounts) {
    const TStatusNotifierWatcher watcher(*bus_, false);
    const auto hosts = settled_hosts();
    ASSERT_FALSE(hosts->status_notifier());

    QDBusMessage registration = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.kde.StatusNotifierWatcher"),
        QStringLiteral("RegisterStatusNotifierHost"));
    registration << QStringLiteral("org.kde.StatusNotifierHost-1");
    // The blocking call shows that the watcher has accepted the registration. The hosts hear of it
    // separately, through the event loop, hence the wait that follows.
    ASSERT_EQ(connection_->call(registration).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(wait_until([&] { return hosts->status_notifier(); }));
}

// Whoever waited for the watcher's answer would still be waiting here (for 25 s, D-Bus's own
// limit): the hosts are made, a clock goes on ticking, and they are merely not settled until
// the watcher answers.
TEST_F(TrayHostsTest, AHungWatcherHoldsUpNothingAndCountsOnceItAnswers) {
    TStatusNotifierWatcher watcher(*bus_);
    // Hung before the hosts exist, so that even their first question gets no answer.
    watcher.hang();
    const TDesktopTrayHosts hosts(*connection_);
    EXPECT_FALSE(hosts.settled());
    QTimer clock;
    int ticks = 0;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(100);
    // Twenty ticks of 100 ms are about two seconds of running event loop. Ticks missed while the
    // loop is blocked are not made up, so a blocking call would show as a shortfall.
    EXPECT_TRUE(wait_until([&] { return ticks >= 20; }, 10000)) << "the clock was held up";
    EXPECT_FALSE(hosts.settled());
    EXPECT_FALSE(hosts.status_notifier());

    watcher.resume();
    EXPECT_TRUE(wait_until([&] { return hosts.settled() && hosts.status_notifier(); }));
}

// A question asked and not answered within the call's timeout is asked again: a watcher that
// answers only after it is still found.
TEST_F(TrayHostsTest, AWatcherThatAnswersAfterTheCallTimeoutIsStillFound) {
    TStatusNotifierWatcher watcher(*bus_);
    watcher.hang();
    const TDesktopTrayHosts hosts(*connection_, nullptr, 100);
    // Long enough for several questions to run out of time.
    QTimer clock;
    int ticks = 0;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(100);
    EXPECT_TRUE(wait_until([&] { return ticks >= 10; }, 10000));
    EXPECT_FALSE(hosts.settled());

    watcher.resume();
    EXPECT_TRUE(wait_until([&] { return hosts.settled() && hosts.status_notifier(); }));
}

// Counts the watcher's StatusNotifierItemRegistered signals, by which the stand-in tells what it
// did with the questions it holds.
class TItemSignals : public QObject {
    Q_OBJECT
public:
    int count = 0;
public slots:
    void registered(const QString&) { ++count; }
};

// The answer "a host is registered" that a watcher gives after it left the bus is stale: the
// watcher's going was the last word.
TEST_F(TrayHostsTest, AHostAnswerThatComesAfterTheWatcherWentCountsForNothing) {
    TStatusNotifierWatcher watcher(*bus_, true, true);
    TItemSignals items;
    ASSERT_TRUE(connection_->connect(QString(), QStringLiteral("/StatusNotifierWatcher"),
                                     QStringLiteral("org.kde.StatusNotifierWatcher"),
                                     QStringLiteral("StatusNotifierItemRegistered"), &items,
                                     SLOT(registered(QString))));
    const TDesktopTrayHosts hosts(*connection_);
    QSignalSpy changes(&hosts, &TTrayHosts::changed);
    ASSERT_TRUE(wait_until([&] { return items.count == 1; })) << "no question held";
    EXPECT_FALSE(hosts.settled());

    watcher.give_held_answers();
    EXPECT_TRUE(wait_until([&] { return items.count == 2; }));
    test::settle();
    EXPECT_TRUE(hosts.settled());
    EXPECT_FALSE(hosts.status_notifier());
    EXPECT_EQ(changes.size(), 1);
}

}  // namespace
}  // namespace tvl

#include "TrayHostsTest.moc"
