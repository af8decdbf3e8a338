#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <csignal>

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

TEST(NotificationIconTest, QtsReasonsMapToThePressesOfTheirButtons) {
    const std::pair<QSystemTrayIcon::ActivationReason, TTrayMouse> cases[] = {
        {QSystemTrayIcon::Trigger, TTrayMouse::left_press},
        {QSystemTrayIcon::Context, TTrayMouse::right_press},
        {QSystemTrayIcon::DoubleClick, TTrayMouse::other},
        {QSystemTrayIcon::MiddleClick, TTrayMouse::other},
        {QSystemTrayIcon::Unknown, TTrayMouse::other},
    };
    TQtNotificationIcon icon;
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

TEST(NotificationIconTest, CarriesTheIconAndTipItIsGiven) {
    TQtNotificationIcon icon;
    auto* inner = icon.findChild<QSystemTrayIcon*>();
    QPixmap picture(16, 16);
    picture.fill(Qt::green);
    icon.add(QIcon(picture), QStringLiteral(" Tarvelo "));
    EXPECT_EQ(inner->toolTip(), QStringLiteral(" Tarvelo "));
    EXPECT_TRUE(inner->isVisible());
    icon.remove();
    EXPECT_FALSE(inner->isVisible());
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

class SingleInstanceTest : public ::testing::Test {
protected:
    test::TTempDir dir;
    std::string log = dir.file("tvl.log");

    QString socket_of(const std::string& log_file) {
        return QString::fromStdString(instance_socket_path(log_file, dir.path()));
    }
};

TEST_F(SingleInstanceTest, ALaterStartAsksTheFirstToShowItsWindow) {
    TSingleInstance first(lock_file_of(log), socket_of(log));
    ASSERT_EQ(first.claim(), TSingleInstance::TClaim::first);
    QSignalSpy shows(&first, &TSingleInstance::show_requested);

    TSingleInstance second(lock_file_of(log), socket_of(log));
    EXPECT_EQ(second.claim(), TSingleInstance::TClaim::other_asked);
    EXPECT_TRUE(wait_until([&] { return shows.count() == 1; }));

    const std::string other = dir.file("other.log");
    TSingleInstance other_log(lock_file_of(other), socket_of(other));
    EXPECT_EQ(other_log.claim(), TSingleInstance::TClaim::first) << "another log runs on its own";
}

// One request a line: a line the program does not know does nothing, a request sent in pieces
// counts once it is whole.
TEST_F(SingleInstanceTest, RequestsAreLines) {
    TSingleInstance first(lock_file_of(log), socket_of(log));
    ASSERT_EQ(first.claim(), TSingleInstance::TClaim::first);
    QSignalSpy shows(&first, &TSingleInstance::show_requested);
    QLocalSocket socket;
    socket.connectToServer(socket_of(log));
    ASSERT_TRUE(socket.waitForConnected(1000));
    socket.write("status\nsh");
    socket.flush();
    EXPECT_FALSE(wait_until([&] { return shows.count() > 0; }, 300));
    socket.write("ow\n");
    socket.flush();
    EXPECT_TRUE(wait_until([&] { return shows.count() == 1; }));
}

TEST_F(SingleInstanceTest, AHolderThatCannotBeAskedFailsTheLaterStart) {
    TLogLock holder(lock_file_of(log));  // another program's lock, and nobody listening
    ASSERT_TRUE(holder.try_take());
    for (const QString& socket : {socket_of(log), QString()}) {
        TSingleInstance later(lock_file_of(log), socket);
        EXPECT_EQ(later.claim(), TSingleInstance::TClaim::failed) << socket.toStdString();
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

    TSingleInstance next(lock_file_of(log), socket_of(log));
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
