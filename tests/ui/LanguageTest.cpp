// SPDX-License-Identifier: GPL-3.0-or-later
// The program's face in the user's language: German where the first interface language is
// German, English elsewhere, from the translation the build puts beside the program.
#include "ui/Language.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <QTreeView>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Fakes.h"
#include "GuiFakes.h"
#include "TempDir.h"
#include "log/DateTime.h"
#include "log/Errors.h"
#include "platform/Ansi.h"
#include "platform/Messages.h"
#include "platform/Texts.h"
#include "report/Report.h"
#include "ui/MessageCatalogue.h"
#include "ui/uInfoForm.h"
#include "ui/uMainForm.h"
#include "viewer/uLogView.h"

namespace tvl {
namespace {

// One text a person sees: the window, the object, which of its texts, German and English.
enum class TWindow { main, viewer, info };
// The kind decides where a text is read from: text from a button or label, title from a group box,
// action from a menu item, heading from a column of the viewer's list.
enum class TKind { text, title, tip, window_title, action, heading };
// For a heading, object is no object name but the column number written as a digit. The texts are
// UTF-8.
struct TFaceText {
    TWindow window;
    const char* object;
    TKind kind;
    const char* german;
    const char* english;
};

// The viewer's closing button has its German text in two literals because a hex escape takes in
// all hex digits that follow: joined, the e of "en" would become part of \x9F.
const TFaceText kFace[] = {
    {TWindow::main, "TMainForm", TKind::window_title, "tvl - Tarvelo", "tvl - Tarvelo"},
    {TWindow::main, "GroupBox1", TKind::title, "Heute", "Today"},
    {TWindow::main, "GroupBox2", TKind::title, "akt. Monat", "This month"},
    {TWindow::main, "GroupBox3", TKind::title, "Gesamt", "Total"},
    {TWindow::main, "pTag", TKind::tip, "Stoppuhr von Heute", "Online time today"},
    {TWindow::main, "pMonat", TKind::tip, "Stoppuhr von diesem Monat", "Online time this month"},
    {TWindow::main, "pGesamt", TKind::tip, "Stoppuhr gesamt", "Online time in all"},
    {TWindow::main, "pJetzt", TKind::tip, "Stoppuhr jetzt", "Online time of this session"},
    {TWindow::main, "btnStart", TKind::text, "Start", "Start"},
    {TWindow::main, "btnStopp", TKind::text, "Stopp", "Stop"},
    {TWindow::main, "Info1", TKind::action, "&Info...", "&About..."},
    {TWindow::main, "LogdateiBetrachter1", TKind::action, "&Logdatei-Betrachter", "&Log viewer"},
    {TWindow::main, "Beenden1", TKind::action, "&Beenden", "E&xit"},
    {TWindow::viewer, "LogView", TKind::window_title, "Logdatei-Betrachter", "Log viewer"},
    {TWindow::viewer, "pMark", TKind::text, "Markiert: 00:00:00, 0 Eintr\xC3\xA4ge",
     "Marked: 00:00:00, 0 entries"},
    {TWindow::viewer, "pMark", TKind::tip, "Markierte Dauer", "Marked duration"},
    {TWindow::viewer, "pMinuten", TKind::text, "angefangene Minuten: 0", "Minutes begun: 0"},
    {TWindow::viewer, "btnGesamt", TKind::text, "alles", "all"},
    {TWindow::viewer, "btnNichts", TKind::text, "nichts", "none"},
    {TWindow::viewer, "btnTag", TKind::text, "Heute", "Today"},
    {TWindow::viewer, "btnMonat", TKind::text, "akt. Monat", "This month"},
    {TWindow::viewer, "btnRefresh", TKind::text, "Neu laden", "Reload"},
    {TWindow::viewer, "btnClose", TKind::text,
     "Schlie\xC3\x9F"
     "en",
     "Close"},
    {TWindow::viewer, "0", TKind::heading, "Tag", "Day"},
    {TWindow::viewer, "1", TKind::heading, "Datum", "Date"},
    {TWindow::viewer, "2", TKind::heading, "Startzeit", "Start"},
    {TWindow::viewer, "3", TKind::heading, "Stoppzeit", "Stop"},
    {TWindow::viewer, "4", TKind::heading, "Dauer", "Duration"},
    {TWindow::viewer, "5", TKind::heading, "Kommentar", "Comment"},
    {TWindow::info, "TAboutBox", TKind::window_title, "Info", "About"},
    {TWindow::info, "ProductName", TKind::text, "Tarvelo", "Tarvelo"},
    {TWindow::info, "Copyright", TKind::text, "\xC2\xA9 2026 die Tarvelo-Autoren",
     "\xC2\xA9 2026 the Tarvelo authors"},
    {TWindow::info, "Comments", TKind::text, "Protokolliert das DF\xC3\x9C-Netzwerk von Win9x. ",
     "Logs the dial-up networking of Win9x. "},
    {TWindow::info, "OKButton", TKind::text, "OK", "OK"},
};

// A button's text keeps clear of its bevel; a group box's title of its frame's corners.
constexpr int kButtonMargin = 8;
constexpr int kTitleMargin = 16;

// Builds the three windows in the language of the test parameter, "de" or "en". The installed
// translator, the message catalogue and the switch to English texts outlive a single test, so
// TearDown has to put them back for the tests that follow.
class LanguageTest : public ::testing::TestWithParam<const char*>, protected test::TLogSetup {
protected:
    // No name is set, so this reports zero connections. It and the tray stand before the form,
    // which is handed both, so they also outlive it.
    test::TSwitchRasApi ras;
    test::TFakeTray tray;
    // May stay null in the German run; otherwise the fixture removes and deletes it.
    QTranslator* translator = nullptr;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TLogView> log_view;
    std::unique_ptr<TAboutBox> about_box;

    // The parameter is a C string, so it is turned into a std::string to compare the characters
    // and not the addresses.
    bool english() const { return std::string(GetParam()) == "en"; }

    // The translation is loaded before any window is built, so the constructors already run in the
    // chosen language.
    void SetUp() override {
        translator = load_translations(*QCoreApplication::instance(), !english(),
                                       {QStringLiteral(TVL_TRANSLATIONS_FOLDER)});
        // German needs no translation of the program's own; Qt's German is there when the
        // system has it.
        if (english()) {
            // A failure here skips the test body, but TearDown still runs; it copes with windows
            // that were never built and with a null translator.
            ASSERT_NE(translator, nullptr) << "tarvelo_en.qm in " TVL_TRANSLATIONS_FOLDER;
        }
        form = std::make_unique<TMainForm>(
            TMainFormSetup{program, settings, clock, ras, files, tray, std::chrono::seconds(5)});
        // The viewer asks the form for the log file through this lambda whenever it needs it, so
        // the form must live as long as the viewer can call it.
        log_view = std::make_unique<TLogView>([this] { return form->log_file(); }, settings, clock,
                                              boxes, [](QWidget&) {});
        about_box = std::make_unique<TAboutBox>();
        // The form gets plain pointers; the fixture keeps the ownership of both windows.
        form->set_windows(log_view.get(), about_box.get());
        // The viewer's panels are placed by its layout, as they would be when it shows.
        log_view->layout()->activate();
    }
    // The viewer goes before the form because its lambda reads the form. The catalogue is refilled
    // only after the translator is gone, otherwise it would take up the English texts again.
    void TearDown() override {
        about_box.reset();
        log_view.reset();
        form.reset();
        if (translator != nullptr) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        fill_message_catalogue();
        use_english_texts(false);
    }

    QWidget& window(TWindow which) {
        switch (which) {
            case TWindow::main: return *form;
            case TWindow::viewer: return *log_view;
            case TWindow::info: return *about_box;
        }
        // Only a value outside the enumeration would get here; the return gives every path a
        // result.
        return *form;
    }
    // findChild looks at descendants only, so a row naming the window itself is answered first.
    // The result is null if the name is missing or the object is not a T, and the callers check
    // for that.
    template <typename T>
    T* find(const TFaceText& face) {
        QWidget& top = window(face.window);
        if (top.objectName() == QLatin1String(face.object)) {
            return qobject_cast<T*>(&top);
        }
        return top.findChild<T*>(QLatin1String(face.object));
    }
    QString expected(const TFaceText& face) const {
        return QString::fromUtf8(english() ? face.english : face.german);
    }
};

// The ampersand marks the shortcut letter and takes no room when drawn, so it must not count in
// the width: "&Info..." is measured as "Info...". The text is taken by value, so the control's own
// text stays as it is.
QString without_mnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}

// Goes through kFace row by row, comparing the text and, where a control limits the room, its
// width in the control's own font. A button 75 pixels wide, for instance, leaves 75 - 8 = 67 for
// its text. A longer translation thus fails here before it is cut off on the screen.
TEST_P(LanguageTest, EveryWindowSpeaksTheLanguageAndItsTextsFitTheirControls) {
    QTreeView* list = log_view->findChild<QTreeView*>(QStringLiteral("ListView1"));
    ASSERT_NE(list, nullptr);
    for (const TFaceText& face : kFace) {
        SCOPED_TRACE(std::string(face.object) + ": " + face.german);
        const QString text = expected(face);
        switch (face.kind) {
            case TKind::window_title: EXPECT_EQ(window(face.window).windowTitle(), text); break;
            case TKind::tip: {
                QWidget* widget = find<QWidget>(face);
                ASSERT_NE(widget, nullptr);
                EXPECT_EQ(widget->toolTip(), text);
                break;
            }
            case TKind::action: {
                QAction* action = form->findChild<QAction*>(QLatin1String(face.object));
                ASSERT_NE(action, nullptr);
                EXPECT_EQ(action->text(), text);
                // The action must also hang in the popup menu; one that merely exists under the
                // form would never be seen.
                EXPECT_TRUE(form->popup_menu().actions().contains(action));
                break;
            }
            case TKind::title: {
                QGroupBox* box = find<QGroupBox>(face);
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->title(), text);
                EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(box->title()),
                          box->width() - kTitleMargin);
                break;
            }
            case TKind::text: {
                QWidget* widget = find<QWidget>(face);
                ASSERT_NE(widget, nullptr);
                const QFontMetrics metrics(widget->font());
                // QWidget has no text() of its own, so buttons and labels are told apart by cast
                // and each is measured against its own usable width.
                if (auto* button = qobject_cast<QPushButton*>(widget)) {
                    EXPECT_EQ(button->text(), text);
                    EXPECT_LE(metrics.horizontalAdvance(without_mnemonic(button->text())),
                              button->width() - kButtonMargin);
                } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                    EXPECT_EQ(label->text(), text);
                    EXPECT_LE(metrics.horizontalAdvance(label->text()),
                              label->contentsRect().width() - label->indent());
                    EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()))
                        << "the label lies inside its panel";
                } else {
                    // A row naming another sort of widget fails instead of passing unchecked.
                    ADD_FAILURE() << "no button, no label";
                }
                break;
            }
            case TKind::heading: {
                // The digit in object becomes the column: "4" is the duration. The text comes from
                // the model, the width from the view's header.
                const int column = std::stoi(face.object);
                const QString heading =
                    list->model()->headerData(column, Qt::Horizontal).toString();
                EXPECT_EQ(heading, text);
                EXPECT_LE(QFontMetrics(list->header()->font()).horizontalAdvance(heading),
                          list->header()->sectionSize(column) - kButtonMargin);
                break;
            }
        }
    }
}

// The menu's items in the tray keep their order and their separator in either language.
TEST_P(LanguageTest, TheMenuKeepsItsOrder) {
    // Index 1 is not compared: with the other four fixed, it can only be the log viewer's item,
    // which the test over kFace requires to be in this menu.
    const QList<QAction*> items = form->popup_menu().actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(),
              english() ? QStringLiteral("&About...") : QStringLiteral("&Info..."));
    EXPECT_EQ(items[2]->text(),
              english() ? QStringLiteral("&Statistics...") : QStringLiteral("&Statistik..."));
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), english() ? QStringLiteral("E&xit") : QStringLiteral("&Beenden"));
}

// What the libraries without Qt say reaches the user in the same language; what belongs to a
// file stays as the file has it.
TEST_P(LanguageTest, TheLibrariesMessagesFollowAndTheFileFormsStay) {
    struct TMessage {
        std::string shown;
        const char* german;
        const char* english;
    };
    // Turns the exception into its message. If nothing is thrown, the words "no error" make the
    // comparison fail visibly. They are wrapped in std::string because all returns of the lambda
    // must have the same type.
    const auto conversion_error = [](auto call) {
        try {
            call();
        } catch (const EConvertError& error) {
            return error.message();
        }
        return std::string("no error");
    };
    const TRegionalSettings& german_settings = settings;
    // These texts are Windows-1252, one byte per letter: \xE4 here is what kFace writes as
    // \xC3\xA4. The quotes change with the language too, and \x93 closes the German quotation but
    // opens the English one. Number 77 shows the general form with the number put in. In "Mo.;;x"
    // the date field is empty, hence the '' in the message.
    const TMessage messages[] = {
        {EInOutError(2).message(), "Datei nicht gefunden", "File not found"},
        {EInOutError(101).message(), "Kapazit\xE4t der Diskette/Festplatte ersch\xF6pft",
         "Disk full"},
        {EInOutError(77).message(), "I/O-Fehler 77", "I/O error 77"},
        {conversion_error([&] { parse_time("25:99", german_settings); }),
         "'25:99' ist keine g\xFCltige Zeit", "'25:99' is not a valid time"},
        {conversion_error([&] { parse_date("31.02.", german_settings, TDateTime{0}); }),
         "'31.02.' ist kein g\xFCltiges Datum", "'31.02.' is not a valid date"},
        {line_error_text(3, "Mo.;;x", TLineFault::date),
         "Zeile 3 \x84Mo.;;x\x93: '' ist kein g\xFCltiges Datum",
         "Line 3 \x93Mo.;;x\x94: '' is not a valid date"},
        {message_text("Markiert: %1, %2 Eintr\xE4ge", {"01:10:00", "3"}),
         "Markiert: 01:10:00, 3 Eintr\xE4ge", "Marked: 01:10:00, 3 entries"},
    };
    for (const TMessage& message : messages) {
        EXPECT_EQ(message.shown, english() ? message.english : message.german);
    }

    // A report without any rows is enough, since the heading and the total line are written all
    // the same.
    report::TReport report;
    report.grouping = report::TGrouping::month;
    const std::string table = report::format_table(report, settings);
    const std::string csv = report::format_csv(report, settings);
    // rfind with position 0 can match only at the very start, so this asks whether the table
    // begins with the word.
    EXPECT_EQ(table.rfind(english() ? "Period" : "Zeitraum", 0), 0u) << table;
    EXPECT_NE(table.find(english() ? "Total" : "Summe"), std::string::npos) << table;
    EXPECT_EQ(csv.rfind("Zeitraum,Sitzungen,Online,", 0), 0u) << csv;
    EXPECT_NE(csv.find("\r\nSumme,"), std::string::npos) << csv;
}

// Every text of the libraries has its English text in the translation.
TEST(LanguageCatalogue, EveryLibraryTextHasItsEnglishText) {
    // The false asks for the English translation, as in SetUp.
    QTranslator* translator = load_translations(*QCoreApplication::instance(), false,
                                                {QStringLiteral(TVL_TRANSLATIONS_FOLDER)});
    ASSERT_NE(translator, nullptr);
    for (const QString& german : library_messages()) {
        SCOPED_TRACE(german.toStdString());
        // The translator is asked directly, and message_text then has to give the same text by way
        // of the catalogue. Qt works with UTF-8 here and the libraries with Windows-1252, hence
        // the conversions on both sides.
        const QString english = translator->translate("tvl::Messages", german.toUtf8().constData());
        EXPECT_FALSE(english.isEmpty()) << "no English text";
        EXPECT_EQ(message_text(ansi_from_utf8(german.toStdString())),
                  ansi_from_utf8(english.toStdString()));
    }
    QCoreApplication::removeTranslator(translator);
    delete translator;
    fill_message_catalogue();
    use_english_texts(false);
    EXPECT_EQ(message_text("Datei nicht gefunden"), "Datei nicht gefunden") << "German again";
}

// The English built into the programs without Qt is the translation's, byte for byte as the
// libraries (Windows-1252) and the terminal (UTF-8) want it: each text is what lrelease made of
// tarvelo_en.ts in one of its contexts. And every library text is in it.
TEST(LanguageCatalogue, TheBuiltInEnglishIsTheTranslations) {
    // This translator is loaded but not installed; it serves only for lookups, so there is nothing
    // to put back at the end.
    QTranslator translator;
    ASSERT_TRUE(
        translator.load(QStringLiteral("tarvelo_en"), QStringLiteral(TVL_TRANSLATIONS_FOLDER)));
    std::vector<std::string> contexts;
    const std::string ts = test::read_bytes(TVL_TS_FILE);
    // Collects the context names from the XML. The 6 is the length of "<name>": with that tag at 0
    // and "tvl::Messages" after it, the text starts at 6 and is 19 - 6 = 13 long. Moving on also
    // keeps the next search from finding the same tag again.
    for (size_t at = ts.find("<name>"); at != std::string::npos; at = ts.find("<name>", at)) {
        at += 6;
        contexts.push_back(ts.substr(at, ts.find("</name>", at) - at));
    }
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(english_texts().empty());
    for (const TMessageText& text : english_texts()) {
        std::vector<std::string> found;
        // An entry does not say which context it belongs to, so each is tried and a match in one
        // of them is enough. Only the library context is in Windows-1252; its German has to become
        // UTF-8 for the lookup and its English Windows-1252 again for the comparison.
        for (const std::string& context : contexts) {
            const bool ansi = context == "tvl::Messages";
            const std::string german =
                ansi ? utf8_from_ansi(text.german) : std::string(text.german);
            const QString english = translator.translate(context.c_str(), german.c_str());
            // An empty answer means that this context does not have the text.
            if (!english.isEmpty()) {
                found.push_back(ansi ? ansi_from_utf8(english.toStdString())
                                     : english.toStdString());
            }
        }
        EXPECT_NE(std::find(found.begin(), found.end(), std::string(text.shown)), found.end())
            << text.german << " shows " << text.shown << ", the translation "
            << testing::PrintToString(found);
    }
    const auto by_german = [](const TMessageText& a, const TMessageText& b) {
        return a.german < b.german;
    };
    // The binary search below relies on this order and must use the same comparison; in an
    // unsorted table it could miss entries that are there.
    EXPECT_TRUE(std::is_sorted(english_texts().begin(), english_texts().end(), by_german));

    for (const QString& german : library_messages()) {
        const std::string ansi = ansi_from_utf8(german.toStdString());
        // The English half of the probe can stay empty because by_german looks at the German text
        // alone.
        EXPECT_TRUE(std::binary_search(english_texts().begin(), english_texts().end(),
                                       TMessageText{ansi, {}}, by_german))
            << german.toStdString();
    }
}

// Runs each TEST_P once per language. The last argument ends the test's name with the language, as
// in Languages/LanguageTest.TheMenuKeepsItsOrder/de, so a failure shows which one broke.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest, ::testing::Values("de", "en"),
                         [](const auto& language) { return std::string(language.param); });

TEST(Language, GermanWhereTheFirstLanguageIsGerman) {
    // Only the first entry counts: en-US before de-DE is not German. Hyphen and underscore both
    // end the language code, "dsb" must not pass for "de", and an empty list means English.
    const std::pair<QStringList, bool> cases[] = {
        {{QStringLiteral("de-DE")}, true},
        {{QStringLiteral("de")}, true},
        {{QStringLiteral("de-AT"), QStringLiteral("en-US")}, true},
        {{QStringLiteral("de_CH")}, true},
        {{QStringLiteral("en-US"), QStringLiteral("de-DE")}, false},
        {{QStringLiteral("dsb-DE")}, false},  // Lower Sorbian is no German
        {{QStringLiteral("C")}, false},
        {{}, false},
    };
    for (const auto& [languages, german] : cases) {
        EXPECT_EQ(german_interface(languages), german) << languages.join(',').toStdString();
    }
}

}  // namespace
}  // namespace tvl
