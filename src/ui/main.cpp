// SPDX-License-Identifier: GPL-3.0-or-later
// Tarvelo: start-up and end. The windows are created hidden in the order main window, log viewer,
// info window; only the tray icon shows. Closing the main window ends the program.
#include <QApplication>
#include <QChart>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "Language.h"
#include "ProgramIcons.h"
#include "StartUp.h"
#include "chart/ChartDrawing.h"
#include "chart/uStatistik.h"
#include "cli/CommandLine.h"
#include "cli/ProgramLayout.h"
#include "log/LogFiles.h"
#include "platform/Ansi.h"
#include "platform/Clock.h"
#include "platform/InstanceLock.h"
#include "platform/LogLocation.h"
#include "platform/ProgramPath.h"
#include "platform/RasApi.h"
#include "platform/RegionalSettings.h"
#include "platform/SettingsFile.h"
#include "platform/Texts.h"
#include "platform/Version.h"
#include "platform/qt/DesktopNotifier.h"
#include "platform/qt/NotificationIcon.h"
#include "platform/qt/QuitSignals.h"
#include "platform/qt/SingleInstance.h"
#include "platform/qt/Taskbar.h"
#include "report/Chart.h"
#include "session/ProgramFiles.h"
#include "uInfoForm.h"
#include "uMainForm.h"
#include "viewer/uLogView.h"

namespace tvl {

// The texts of the start itself.
struct TStart {
    Q_DECLARE_TR_FUNCTIONS(tvl::TStart)
};

}  // namespace tvl

namespace {

// How long the windows wait for the desktop's answer whether it has a notification area; a bus
// answers within milliseconds unless it hangs.
constexpr std::chrono::milliseconds kTrayQuestionWait{250};

void choose_platform() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const std::string platform = tvl::platform_choice(qgetenv("QT_QPA_PLATFORM").toStdString(),
                                                      qgetenv("WAYLAND_DISPLAY").toStdString(),
                                                      qgetenv("DISPLAY").toStdString());
    if (!platform.empty()) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    }
#endif
}

bool display_named() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// While the application object starts, Qt's own messages are held back: a platform plugin that
// cannot start would end in qFatal, an abort and a core dump; instead one line says why. The line
// is translated before, while a translation is at hand.
QStringList g_held_messages;
std::string g_no_platform;

void hold_start_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs(g_no_platform.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_held_messages.append(message);
}

}  // namespace

// A chart file, drawn with the widgets on the offscreen platform.
std::string draw_chart(const tvl::TChartRequest& request) {
    // Days asked for are shown whole, sessions or not.
    const tvl::report::TChartData data =
        tvl::report::make_chart_data(request.report, request.filter.from, request.filter.to);
    const std::unique_ptr<QChart> drawn =
        tvl::make_chart(data, tvl::report::chart_title(data, request.filter));
    return tvl::write_chart_file(*drawn, QFile::decodeName(QByteArray::fromStdString(request.file)),
                                 QSize(request.width, request.height));
}

int main(int argc, char* argv[]) {
    // The texts of the libraries and of the command line, as "tvl" chose them.
    tvl::use_interface_language();
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TVL_VERSION));
    // This program is started by "tvl" and its files are named after it: the log stays tvl.log
    // beside a portable tvl, and the autostart entry starts tvl. Where the log lies is decided
    // once, before anything is answered or shown.
    const tvl::TSystemProgramPath self;
    const std::string program_file =
        tvl::command_line_program_file(self.program_file(), tvl::installed_layout());
    const tvl::TUserFolders folders = tvl::system_user_folders();
    const tvl::TProgramFiles own_files = tvl::program_files(program_file, folders);
    const tvl::TLogLocation& location = own_files.location;
    const tvl::TRegionalSettings settings = tvl::read_system_regional_settings();
    const tvl::TSystemClock clock;

    // The command line is answered before any display is opened; "tvl" answers all of it but
    // the charts, and hands the rest over with its options checked already.
    std::unique_ptr<QCoreApplication> core;
    const tvl::TCommandLineAnswer answer = [&] {
        // A chart file is drawn with the widgets, on no screen at all: it must work without a
        // display, as over ssh, from cron or under env -i.
        const bool draws = tvl::command_line_draws(argc, argv);
        tvl::TCommandLineContext context{program_file, location, folders, settings, clock};
        if (draws) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            // Qt's remarks on a bare environment (no XDG_RUNTIME_DIR) are no news to a script;
            // they are told only when the chart could not be written.
            qInstallMessageHandler(hold_start_messages);
            core = std::make_unique<QApplication>(argc, argv);
            tvl::load_translations(*core);
            context.draw_chart = draw_chart;
        }
        tvl::TCommandLineAnswer given = tvl::answer_command_line(
            std::vector<std::string>(argv, argv + argc), context, std::cout, std::cerr);
        if (draws) {
            qInstallMessageHandler(nullptr);
            if (given.exit_status == 1) {
                for (const QString& message : std::as_const(g_held_messages)) {
                    std::cerr << message.toStdString() << '\n';
                }
            }
            g_held_messages.clear();
        }
        return given;
    }();
    if (answer.exit_status) {
        return *answer.exit_status;
    }
    if (!location.data_folder.empty()) {
        try {
            tvl::make_data_folder(location.data_folder);
        } catch (const std::system_error& error) {
            std::cerr << "tvl: "
                      << tvl::TStart::tr("Kein Ort für Log und Prüfpunkt: %1")
                             .arg(QString::fromUtf8(error.what()))
                             .toStdString()
                      << '\n';
            return 1;
        }
    }
    std::vector<std::string> ignore = answer.ignore;
    const std::string& settings_file = own_files.settings_file;
    for (std::string& pattern : tvl::configured_ignore(settings_file)) {
        ignore.push_back(std::move(pattern));
    }

    choose_platform();
    if (!display_named()) {
        std::cerr << "tvl: "
                  << tvl::TStart::tr(
                         "Keine Anzeige: weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt.")
                         .toStdString()
                  << '\n';
        return 1;
    }
    g_no_platform =
        "tvl: " +
        tvl::TStart::tr("Die Anzeige lässt sich nicht öffnen (Qt: keine Plattform startet).")
            .toStdString() +
        "\n";
    // One application object at a time: the one without display goes first.
    core.reset();
    qInstallMessageHandler(hold_start_messages);
    QApplication app(argc, argv);
    tvl::load_translations(app);
    qInstallMessageHandler(nullptr);
    for (const QString& message : std::as_const(g_held_messages)) {
        std::cerr << message.toStdString() << '\n';
    }
    tvl::use_program_icon_for_all_windows();
    // Read once the translation is in, since its error is shown.
    const tvl::TBudgetReading budget = tvl::configured_budget(settings_file);
    if (!budget.error.empty()) {
        std::cerr << "tvl: " << tvl::utf8_from_ansi(budget.error) << '\n';
    }
    // Closing the log viewer or the info window never ends the program; the main window's
    // close does.
    app.setQuitOnLastWindowClosed(false);

    // The log and the checkpoint are named after this path, as they would be after the program.
    const tvl::TFixedProgramPath log_base(location.base);
    // A second program on the same log would log every session twice: it asks the first to
    // show its window instead, before it touches the checkpoint. Without a private place for
    // the socket the lock still keeps the log to one program; later starts only cannot ask.
    const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR");
    tvl::TSingleInstance instance(own_files.lock_file, runtime_dir != nullptr ? runtime_dir : "");
    tvl::TSingleInstance::TClaim claim = tvl::TSingleInstance::TClaim::failed;
    try {
        claim = instance.claim();
    } catch (const std::system_error& error) {
        std::cerr << "tvl: " << error.what() << '\n';
        return 1;
    }
    switch (claim) {
        case tvl::TSingleInstance::TClaim::first:
            if (!instance.socket_error().empty()) {
                std::cerr << "tvl: "
                          << tvl::TStart::tr("Kein Socket für weitere Starts: %1")
                                 .arg(QString::fromUtf8(instance.socket_error()))
                                 .toStdString()
                          << '\n';
            }
            break;
        case tvl::TSingleInstance::TClaim::other_asked: return 0;
        case tvl::TSingleInstance::TClaim::service_holds: {
            // The service times this log; a second timer would log every session twice.
            QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(),
                            QCoreApplication::translate(
                                "main",
                                "Tarvelo läuft als Dienst für dieses Log; `tvl status` zeigt "
                                "die laufende Sitzung."),
                            QMessageBox::Ok);
            box.exec();
            return 0;
        }
        case tvl::TSingleInstance::TClaim::failed:
            std::cerr << "tvl: "
                      << tvl::TStart::tr("Ein laufendes Tarvelo mit demselben Log antwortet nicht.")
                             .toStdString()
                      << '\n';
            return 1;
    }

    // The links are followed through the kernel's notices, read as they come, so that a tick in
    // which none changed asks the system nothing.
    const std::unique_ptr<tvl::TRasApi> ras = tvl::make_system_ras_api(ignore, true);
    std::unique_ptr<QSocketNotifier> link_notices;
    if (ras->change_fd() >= 0) {
        link_notices = std::make_unique<QSocketNotifier>(ras->change_fd(), QSocketNotifier::Read);
        QObject::connect(link_notices.get(), &QSocketNotifier::activated, link_notices.get(),
                         [&ras] { ras->take_changes(); });
    }
    tvl::TFileSystem files;
    tvl::TQtNotificationIcon tray;

    tvl::TQtDesktopNotifier notifier(tray);

    tvl::TMainFormSetup setup{log_base, settings, clock, *ras, files, tray};
    setup.budget = budget.settings;
    setup.budget_record = own_files.budget_record;
    setup.notifier = &notifier;
    // The windows are built once the desktop has said whether it has a notification area, so
    // that the icon goes there first: building them loads the fonts, which takes longer than
    // the rest of the start. A request of a later start, or a bus that keeps silent, has them
    // built at once.
    std::unique_ptr<tvl::TMainForm> MainForm;
    std::unique_ptr<tvl::TLogView> LogView;
    std::unique_ptr<tvl::TAboutBox> AboutBox;
    std::unique_ptr<tvl::TStatistik> Statistik;
    const auto windows = [&]() -> tvl::TMainForm& {
        if (MainForm) {
            return *MainForm;
        }
        MainForm = std::make_unique<tvl::TMainForm>(setup);
        tvl::TMainForm& main_form = *MainForm;
        // The viewer asks the main window for the log's path and reports through its boxes.
        LogView = std::make_unique<tvl::TLogView>(
            [&main_form] { return main_form.log_file(); }, settings, clock, main_form,
            [](QWidget& window) { tvl::skip_taskbar(window); });
        AboutBox = std::make_unique<tvl::TAboutBox>();
        Statistik = std::make_unique<tvl::TStatistik>(
            [&main_form] { return main_form.log_file(); }, settings, clock, main_form,
            [](QWidget& window) { tvl::skip_taskbar(window); });
        main_form.set_windows(LogView.get(), AboutBox.get(), Statistik.get());
        QObject::connect(&main_form, &tvl::TMainForm::session_logged, Statistik.get(),
                         &tvl::TStatistik::log_changed);
        QObject::connect(&main_form, &tvl::TMainForm::program_end, &app,
                         [] { QApplication::exit(0); });
        return main_form;
    };
    if (tray.settled()) {
        windows();
    } else {
        const auto build = [&windows] { windows(); };
        QObject::connect(&tray, &tvl::TNotificationIcon::became_settled, &app, build,
                         Qt::QueuedConnection);
        QTimer::singleShot(kTrayQuestionWait, &app, build);
    }

    instance.set_state_answer([&] { return tvl::state_answer(windows().session_state()); });
    QObject::connect(&instance, &tvl::TSingleInstance::show_requested, &app,
                     [&] { windows().bring_to_front(); });
    QObject::connect(&instance, &tvl::TSingleInstance::budget_changed, &app, [&] {
        const tvl::TBudgetReading changed = tvl::configured_budget(settings_file);
        if (!changed.error.empty()) {
            std::cerr << "tvl: " << tvl::utf8_from_ansi(changed.error) << '\n';
        }
        windows().set_budget(changed.settings);
    });
    // The end of the desktop session and the quit signals end the program as "&Beenden" does,
    // but without a box that nobody would read.
    tvl::TQuitSignals quit_signals;
    QObject::connect(&quit_signals, &tvl::TQuitSignals::quit_requested, &app, [&](int) {
        QApplication::exit(!MainForm || MainForm->stop_for_shutdown() ? 0 : 1);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&](QSessionManager&) {
        if (MainForm) {
            MainForm->stop_for_shutdown();
        }
    });

    const int exit_code = app.exec();
    // However the loop ended, a session still running is logged before the program goes.
    if (MainForm && !MainForm->stop_for_shutdown()) {
        return 1;
    }
    return exit_code;
}
