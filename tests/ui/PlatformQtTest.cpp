// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QWindow>
#include <csignal>
#include <filesystem>
#include <memory>

#include "GuiFakes.h"
#include "GuiWait.h"
#include "TempDir.h"
#include "platform/qt/NotificationIcon.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/QuitSignals.h"
#include "platform/qt/SingleInstance.h"

namespace tvl {
namespace {

using test::open_boxes;
using test::wait_until;

// A notification area of each kind, or none, as the hosts report them.
constexpr test::TFakeTrayHosts::TState kNone{true, false, false};
constexpr test::TFakeTrayHosts::TState kStatusNotifier{true, true, false};
constexpr test::TFakeTrayHosts::TState kXEmbed{true, false, true};
constexpr test::TFakeTrayHosts::TState kBoth{true, true, true};

QPixmap green_picture() {
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    return picture;
}

TEST(NotificationIconTest, QtsReasonsMapToThePressesOfTheirButtons) {
    const std::pair<QSystemTrayIcon::ActivationReason, TTrayMouse> cases[] = {
        {QSystemTrayIcon::Trigger, TTrayMouse::left_press},
        {QSystemTrayIcon::Context, TTrayMouse::right_press},
        {QSystemTrayIcon::DoubleClick, TTrayMouse::other},
        {QSystemTrayIcon::MiddleClick, TTrayMouse::other},
        {QSystemTrayIcon::Unknown, TTrayMouse::other},
    };
    test::TFakeTrayHosts hosts;
    hosts.state = kXEmbed;
    TQtNotificationIcon icon(hosts);
    icon.add(QIcon(green_picture()), QStringLiteral(" Tarvelo "));
    auto* inner = icon.findChild<QSystemTrayIcon*>();
    ASSERT_NE(inner, nullptr);
    QSignalSpy spy(&icon, &TNotificationIcon::mouse);
    for (const auto& [reason, expected] : cases) {
        EXPECT_EQ(tray_mouse(reason), expected) << reason;
        emit inner->activated(reason);
        ASSERT_FALSE(spy.isEmpty());
        EXPECT_EQ(spy.takeLast().at(0).value<TTrayMouse>(), expected) << reason;
    }
}

TEST(NotificationIconTest, CarriesTheIconTipAndMenuItIsGiven) {
    test::TFakeTrayHosts hosts;
    hosts.state = kStatusNotifier;
    TQtNotificationIcon icon(hosts);
    QMenu menu;
    icon.set_menu(&menu);
    icon.add(QIcon(green_picture()), QStringLiteral(" Tarvelo "));
    auto* inner = icon.findChild<QSystemTrayIcon*>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->toolTip(), QStringLiteral(" Tarvelo "));
    EXPECT_EQ(inner->contextMenu(), &menu) << "Qt shows it, or hands it to the host";
    EXPECT_TRUE(inner->isVisible());

    QPixmap red(16, 16);
    red.fill(Qt::red);
    icon.modify(QIcon(red), QStringLiteral(" Tarvelo "));
    EXPECT_EQ(inner->icon().pixmap(16).toImage(), red.toImage());

    icon.remove();
    EXPECT_EQ(icon.findChild<QSystemTrayIcon*>(), nullptr) << "gone from the notification area";
}

// Making the icon fixes Qt's choice of kind for good: not before the bus has answered, and
// only where a notification area is; made anew at every add, so it lands in the one there is.
TEST(NotificationIconTest, IsMadeOnlyWhereANotificationAreaIsAndAnewAtEachAdd) {
    test::TFakeTrayHosts hosts;
    hosts.state = {false, false, true};  // an XEmbed tray, the bus not heard yet
    TQtNotificationIcon icon(hosts);
    QSignalSpy changes(&icon, &TNotificationIcon::availability_changed);
    QSignalSpy settled(&icon, &TNotificationIcon::became_settled);
    EXPECT_FALSE(icon.available());
    EXPECT_FALSE(icon.settled());
    icon.add(QIcon(green_picture()), QStringLiteral(" Tarvelo "));
    EXPECT_EQ(icon.findChild<QSystemTrayIcon*>(), nullptr);

    // The answer that there is none settles it without a change of availability.
    hosts.set(kNone);
    EXPECT_FALSE(icon.available());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(icon.settled());
    EXPECT_EQ(settled.size(), 1);
    icon.add(QIcon(green_picture()), QStringLiteral(" Tarvelo "));
    EXPECT_EQ(icon.findChild<QSystemTrayIcon*>(), nullptr);

    hosts.set(kXEmbed);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes.takeFirst().at(0).toBool());
    icon.add(QIcon(green_picture()), QStringLiteral(" Tarvelo "));
    const QPointer<QSystemTrayIcon> first = icon.findChild<QSystemTrayIcon*>();
    ASSERT_FALSE(first.isNull());
    icon.add(QIcon(green_picture()), QStringLiteral(" Tarvelo "));
    EXPECT_TRUE(first.isNull()) << "the old one goes";
    EXPECT_EQ(icon.findChildren<QSystemTrayIcon*>().size(), 1);
    EXPECT_EQ(settled.size(), 1) << "settled once";
}

// Qt keeps the kind it chose first; a notification area of the other kind cannot take the
// icon, so it does not count.
TEST(NotificationIconTest, OnlyANotificationAreaOfTheKindMadeFirstCounts) {
    struct Case {
        const char* what;
        test::TFakeTrayHosts::TState when_made;
        test::TFakeTrayHosts::TState later;
        bool available;
    };
    const Case cases[] = {
        {"made for a StatusNotifier host, XEmbed left", kStatusNotifier, kXEmbed, false},
        {"made for XEmbed, a StatusNotifier host left", kXEmbed, kStatusNotifier, false},
        {"both there: Qt takes the StatusNotifier host", kBoth, kXEmbed, false},
        {"both there, the StatusNotifier host stays", kBoth, kStatusNotifier, true},
        {"made for XEmbed, another kind joins", kXEmbed, kBoth, true},
        {"made for a StatusNotifier host, the bus not heard",
         kStatusNotifier,
         {false, true, false},
         false},
        {"made for XEmbed, the bus not heard", kXEmbed, {false, false, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TFakeTrayHosts hosts;
        hosts.state = c.when_made;
        TQtNotificationIcon icon(hosts);
        ASSERT_TRUE(icon.available());
        icon.add(QIcon(green_picture()), QStringLiteral(" Tarvelo "));
        QSignalSpy changes(&icon, &TNotificationIcon::availability_changed);
        hosts.set(c.later);
        EXPECT_EQ(icon.available(), c.available);
        EXPECT_EQ(changes.size(), c.available ? 0 : 1);
    }
}

TEST(QtMessageBoxTest, OpensWithoutBlockingAndDoesNotStackTheSameText) {
    TQtMessageBox boxes;
    boxes.show_error("Fehler A.");  // returns at once: the box waits on its own
    boxes.show_error("Fehler A.");
    boxes.show_message("Fehler A.");  // a notice is another box
    auto open = open_boxes();
    ASSERT_EQ(open.size(), 2u);
    for (QMessageBox* box : open) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Tarvelo"));
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    }
    // Windows-1252 texts reach the box as their characters.
    boxes.show_message("Konnte C:\\tvl.tmp nicht l\xF6schen!");
    open = open_boxes();
    ASSERT_EQ(open.size(), 3u);
    EXPECT_TRUE(std::any_of(open.begin(), open.end(), [](QMessageBox* box) {
        return box->text() == QStringLiteral("Konnte C:\\tvl.tmp nicht löschen!") &&
               box->icon() == QMessageBox::NoIcon;
    }));
    for (QMessageBox* box : open) {
        box->accept();
    }
    ASSERT_TRUE(wait_until([] { return open_boxes().empty(); }));
    boxes.show_error("Fehler A.");
    EXPECT_EQ(open_boxes().size(), 1u) << "a closed box's text opens again";
}

// Window managers minimise a box whatever Qt's hints say; a minimised application-modal box
// has no taskbar button and blocks every other window, so the program could not be reached.
TEST(QtMessageBoxTest, AMinimisedBoxComesBackAtOnce) {
    TQtMessageBox boxes;
    boxes.show_error("Fehler A.");
    ASSERT_EQ(open_boxes().size(), 1u);
    QMessageBox* box = open_boxes()[0];
    ASSERT_TRUE(wait_until([&] { return box->windowHandle()->isExposed(); }));
    // As the window manager does it: the system window's state changes, not the widget's.
    box->windowHandle()->showMinimized();
    test::settle();
    EXPECT_FALSE(box->isMinimized());
    EXPECT_FALSE(box->windowHandle()->windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(box->windowHandle()->isVisible());
    EXPECT_EQ(open_boxes(), std::vector<QMessageBox*>{box}) << "the same box, not another";

    // Minimised once more, it comes back once more.
    box->setWindowState(Qt::WindowMinimized);
    test::settle();
    EXPECT_FALSE(box->isMinimized());
    box->accept();
}

// A box is transient for a shown window of the program, the active one where there is one, so
// window managers keep it above that window; never for another box, which would take it along
// when it closes, nor for a window the window manager does not manage (the tray icon's).
TEST(QtMessageBoxTest, ABoxBelongsToAShownWindowOfTheProgram) {
    QWidget hidden;
    QWidget tray_icon(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    QWidget other;
    QWidget active;
    tray_icon.show();
    other.show();
    active.show();
    QApplication::setActiveWindow(&active);
    ASSERT_TRUE(wait_until([&] { return active.windowHandle()->isExposed(); }));
    TQtMessageBox boxes;
    boxes.show_error("Fehler A.");
    ASSERT_EQ(open_boxes().size(), 1u);
    QMessageBox* first = open_boxes()[0];
    EXPECT_EQ(first->parentWidget(), &active);
    EXPECT_EQ(first->windowHandle()->transientParent(), active.windowHandle());

    QApplication::setActiveWindow(first);
    boxes.show_error("Fehler B.");
    ASSERT_EQ(open_boxes().size(), 2u);
    QMessageBox* second = open_boxes()[0] == first ? open_boxes()[1] : open_boxes()[0];
    EXPECT_NE(second->parentWidget(), first);
    EXPECT_TRUE(second->parentWidget() == &active || second->parentWidget() == &other);
    first->accept();
    ASSERT_TRUE(wait_until([&] { return open_boxes().size() == 1u; }));
    EXPECT_EQ(open_boxes()[0], second) << "the other box stays open";
    second->accept();
    ASSERT_TRUE(wait_until([] { return open_boxes().empty(); }));

    // With no window of the program shown, the box stands alone.
    QApplication::setActiveWindow(&tray_icon);
    other.hide();
    active.hide();
    boxes.show_message("Es existiert keine Logdate.");
    ASSERT_EQ(open_boxes().size(), 1u);
    EXPECT_EQ(open_boxes()[0]->parentWidget(), nullptr);
    open_boxes()[0]->accept();
}

class SingleInstanceTest : public ::testing::Test {
protected:
    test::TTempDir dir;
    std::string log = dir.file("tvl.log");

    // Connected to the holder's socket.
    static std::unique_ptr<QLocalSocket> caller_of(const TSingleInstance& holder) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(QString::fromStdString(holder.socket_path()));
        EXPECT_TRUE(socket->waitForConnected(1000)) << holder.socket_path();
        return socket;
    }
};

TEST_F(SingleInstanceTest, ALaterStartAsksTheFirstToShowItsWindow) {
    TSingleInstance first(lock_file_of(log), dir.path());
    ASSERT_EQ(first.claim(), TSingleInstance::TClaim::first);
    EXPECT_TRUE(first.socket_error().empty()) << first.socket_error();
    QSignalSpy shows(&first, &TSingleInstance::show_requested);

    // Found through the lock file, wherever a later start would make its own socket.
    TSingleInstance second(lock_file_of(log), "");
    EXPECT_EQ(second.claim(), TSingleInstance::TClaim::other_asked);
    EXPECT_TRUE(wait_until([&] { return shows.count() == 1; }));

    const std::string other = dir.file("other.log");
    TSingleInstance other_log(lock_file_of(other), dir.path());
    EXPECT_EQ(other_log.claim(), TSingleInstance::TClaim::first) << "another log runs on its own";
    EXPECT_NE(other_log.socket_path(), first.socket_path());
}

// The socket lies in a folder of its own, made at the start and gone with the program.
TEST_F(SingleInstanceTest, TheSocketsFolderIsNewAndGoesWithTheProgram) {
    std::string folder;
    {
        TSingleInstance first(lock_file_of(log), dir.path());
        ASSERT_EQ(first.claim(), TSingleInstance::TClaim::first);
        folder = first.socket_path().substr(0, first.socket_path().rfind('/'));
        EXPECT_EQ(folder.rfind(dir.path() + "/tarvelo-", 0), 0u) << folder;
        struct stat info {};
        ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// One request a line: a line the program does not know does nothing, a request sent in pieces
// counts once it is whole.
TEST_F(SingleInstanceTest, RequestsAreLines) {
    TSingleInstance first(lock_file_of(log), dir.path());
    ASSERT_EQ(first.claim(), TSingleInstance::TClaim::first);
    QSignalSpy shows(&first, &TSingleInstance::show_requested);
    const std::unique_ptr<QLocalSocket> socket = caller_of(first);
    socket->write("status\nsh");
    socket->flush();
    EXPECT_FALSE(wait_until([&] { return shows.count() > 0; }, 300));
    socket->write("ow\n");
    socket->flush();
    EXPECT_TRUE(wait_until([&] { return shows.count() == 1; }));
}

// A caller that sends nothing, or a line longer than any request, is dropped; one that sends a
// byte at a time goes on being heard while it sends, and another is answered meanwhile.
TEST_F(SingleInstanceTest, CallersThatHoldTheirConnectionAreDropped) {
    TSingleInstance first(lock_file_of(log), dir.path());
    ASSERT_EQ(first.claim(), TSingleInstance::TClaim::first);
    first.set_state_answer([] { return std::string("state 0 0 0 0 0 \n"); });
    QSignalSpy shows(&first, &TSingleInstance::show_requested);
    const std::unique_ptr<QLocalSocket> silent = caller_of(first);
    const std::unique_ptr<QLocalSocket> endless = caller_of(first);
    const std::unique_ptr<QLocalSocket> dripping = caller_of(first);
    endless->write(QByteArray(5000, 'x'));
    endless->flush();
    const auto dropped = [](QLocalSocket& socket) {
        return socket.state() == QLocalSocket::UnconnectedState;
    };
    EXPECT_TRUE(wait_until([&] { return dropped(*endless); }));
    const std::unique_ptr<QLocalSocket> asking = caller_of(first);
    asking->write("state\n");
    asking->flush();
    ASSERT_TRUE(wait_until([&] { return asking->canReadLine(); }));
    EXPECT_EQ(asking->readLine().toStdString(), "state 0 0 0 0 0 \n");

    // A byte every 0.4 s, longer than a silent caller is kept: it is still heard.
    for (const char c : std::string("xx\nshow\n")) {
        dripping->write(&c, 1);
        dripping->flush();
        wait_until([] { return false; }, 400);  // the caller's pace, not a wait for the holder
    }
    EXPECT_TRUE(wait_until([&] { return shows.count() == 1; })) << "dropped while it sent";
    EXPECT_TRUE(wait_until([&] { return dropped(*silent); }, 5000)) << "silent for 2 s";
}

// The holder writes itself into the lock file, for the service and the status calls, and answers
// a state request with one line; a log the service holds is left to it at once.
TEST_F(SingleInstanceTest, TheHolderIsRecordedAndAnswersTheStateAndTheServiceKeepsItsLog) {
    {
        TSingleInstance first(lock_file_of(log), dir.path());
        ASSERT_EQ(first.claim(), TSingleInstance::TClaim::first);
        EXPECT_EQ(read_lock_holder(lock_file_of(log)),
                  (TLockHolder{"tray", static_cast<long>(::getpid()), first.socket_path()}));
        const std::unique_ptr<QLocalSocket> socket = caller_of(first);
        socket->write("state\n");
        socket->flush();
        EXPECT_FALSE(wait_until([&] { return socket->canReadLine(); }, 300))
            << "nothing to answer with yet";
        socket->disconnectFromServer();

        first.set_state_answer([] { return std::string("state 1 5 65 65 65 DF\xC3\x9C: x\n"); });
        const std::unique_ptr<QLocalSocket> asking = caller_of(first);
        asking->write("state\n");
        asking->flush();
        ASSERT_TRUE(wait_until([&] { return asking->canReadLine(); }));
        EXPECT_EQ(asking->readLine().toStdString(), "state 1 5 65 65 65 DF\xC3\x9C: x\n");
        EXPECT_TRUE(wait_until([&] { return asking->state() == QLocalSocket::UnconnectedState; }))
            << "one answer a call";
    }
    TLogLock service(lock_file_of(log));
    ASSERT_TRUE(service.try_take());
    service.record_holder({"service", 4711, ""});
    TSingleInstance later(lock_file_of(log), dir.path());
    // Nobody listens: any other holder would fail the start.
    EXPECT_EQ(later.claim(), TSingleInstance::TClaim::service_holds);
}

TEST_F(SingleInstanceTest, AHolderThatCannotBeAskedFailsTheLaterStart) {
    TLogLock holder(lock_file_of(log));  // another program's lock, and nobody listening
    ASSERT_TRUE(holder.try_take());
    const std::string nobody = make_instance_socket(dir.path(), dir.path());
    for (const std::string& socket : {nobody, std::string()}) {
        holder.record_holder({"tray", 4711, socket});
        TSingleInstance later(lock_file_of(log), dir.path());
        EXPECT_EQ(later.claim(), TSingleInstance::TClaim::failed) << socket;
    }
}

TEST_F(SingleInstanceTest, ALockHeldByAKilledProgramDoesNotBlock) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Takes the lock and holds it until kill -9 ends it.
        TLogLock lock(lock_file_of(log));
        const char taken = lock.try_take() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &taken, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(taken, 'y');
    EXPECT_TRUE(lock_is_held(lock_file_of(log)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    TSingleInstance next(lock_file_of(log), dir.path());
    EXPECT_EQ(next.claim(), TSingleInstance::TClaim::first);
}

TEST(QuitSignalsTest, EachQuitSignalArrivesInTheEventLoop) {
    TQuitSignals quit_signals;
    QSignalSpy spy(&quit_signals, &TQuitSignals::quit_requested);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(wait_until([&] { return !spy.isEmpty(); })) << signal;
        EXPECT_EQ(spy.takeFirst().at(0).toInt(), signal);
    }
}

}  // namespace
}  // namespace tvl
