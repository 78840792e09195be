// The program in German, as a user whose desktop speaks German meets it: the
// language comes from the locale (LANGUAGE, or LC_MESSAGES), every window's
// texts are German, and none of them is cut in the windows' fixed sizes.
#include "app/checkreport.h"
#include "app/newmailnotice.h"
#include "app/popmenu.h"
#include "app/start.h"
#include "app/translations.h"
#include "appfixture.h"
#include "platform/helpviewer.h"
#include "settings/form1.h"
#include "settings/mailboxespage.h"
#include "settings/spinedit.h"
#include "summary/summary.h"
#include "summary/summarymailbox.h"
#include "tray/trayicon.h"
#include "watch/failurereason.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QtTest/QTest>

namespace {

// Turns the window column of the data tables into a window of the fixture. A name other than
// "login" or "settings" falls through to the summary, so a mistyped name in a row is not reported
// but checks the summary instead. The pointer is good only while f lives.
QWidget* windowNamed(AppFixture& f, const QString& name)
{
    if (name == QLatin1String("login"))
        return &f.start();
    if (name == QLatin1String("settings"))
        return &f.form1();
    return &f.summary();
}

// What a control shows: a label's or a button's text, a window's title.
QString shownText(QWidget* window, const QString& child)
{
    if (child.isEmpty())
        return window->windowTitle();
    // The lookup goes by object name through all descendants, and reading the text as a property
    // serves labels and buttons alike without a cast. A control that is not found gives "<no
    // Label1>" or the like, so the comparison fails with the name in its message instead of
    // following a null pointer.
    QObject* control = window->findChild<QObject*>(child);
    return control ? control->property("text").toString() : QStringLiteral("<no %1>").arg(child);
}

// Builds the message for a failed size check in nothingIsCut. It reads the parent's size without a
// null check, so w must be a child widget, never a window of its own.
QString describe(const QWidget* w)
{
    // Name and text go in by one call, so a marker such as %2 inside the name is not filled with
    // the text. Each later call fills the lowest marker left, so the calls have to stay in the
    // order %3 to %10.
    return QStringLiteral("%1 '%2' at %3,%4 %5x%6 (needs %7x%8) in %9x%10")
        .arg(w->objectName(), w->property("text").toString())
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height())
        .arg(w->sizeHint().width())
        .arg(w->sizeHint().height())
        .arg(w->parentWidget()->width())
        .arg(w->parentWidget()->height());
}

// A mailbox beside the program's own, for the summary's mailbox column.
class SecondMailbox : public ISummaryMailbox
{
public:
    bool deleteUnderWay() const override { return false; }
    void holdChecks() override {}
    void resumeChecks() override {}
    // The callback is dropped, so whoever asks this mailbox to delete a mail gets no outcome. That
    // is enough for a test that only needs the mailbox to exist.
    void deleteMail(const Mail&, const std::function<void(const DeleteOutcome&)>&) override {}
    qint64 listedSize() const override { return 0; }
    QString name() const override { return QStringLiteral("privat"); }
};
} // namespace

// QTest runs the private slots in the order they are declared, with initTestCase before them all.
// Tests that need the program build their own AppFixture, so they can be run singly or in another
// order; what they share is the translations installed at the start.
class TestGerman : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void windowTexts_data();
    void windowTexts();
    void menuTexts();
    void settingsTabs();
    void mailboxesPageButtons();
    void summaryHeader();
    void nothingIsCut_data();
    void nothingIsCut();
    void trayAndBoxTexts();
    // QTest pairs a _data slot with its test by name and does not run it as a test, so it need not
    // stand beside newMailNotice.
    void newMailNotice_data();
    void clientReasons_data();
    void clientReasons();
    void newMailNotice();
    void helpIsGerman();
    void helpFollowsTheLanguage_data();
    void helpFollowsTheLanguage();
};

// A failure here makes QTest leave out all the tests, so a run under the wrong locale gives one
// clear message rather than a mismatch for every text.
void TestGerman::initTestCase()
{
    // The test runs with a German LANGUAGE, or with LANGUAGE unset and a
    // German LC_MESSAGES: either way the user's first language is German.
    QVERIFY2(QLocale().uiLanguages().value(0).startsWith(QLatin1String("de")),
             qPrintable(QLocale().uiLanguages().join(QLatin1Char(' '))));
    // tr() looks a text up when it is called, so the translations have to be in place before a
    // fixture builds its windows.
    InstallTranslations();
}

// Each row gives a window for windowNamed, a child for shownText and the exact text. The & that
// marks the access key is part of the comparison, so moving the key to another letter fails the
// row even if the words stay the same.
void TestGerman::windowTexts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("child"); // empty: the window's title
    QTest::addColumn<QString>("text");

    QTest::newRow("login: user") << "login"
                                 << "Label1" << QStringLiteral("Benutzer-ID");
    QTest::newRow("login: password") << "login"
                                     << "Label2" << QStringLiteral("Passwort");
    QTest::newRow("login: address") << "login"
                                    << "Label3" << QStringLiteral("POP-Serveradresse");
    QTest::newRow("login: cover") << "login"
                                  << "CoverPnl" << QStringLiteral("Verbindung zum Mailserver...");
    QTest::newRow("login: OK") << "login"
                               << "ok" << QStringLiteral("&OK");
    QTest::newRow("login: Cancel") << "login"
                                   << "Cancel" << QStringLiteral("&Abbrechen");
    QTest::newRow("settings: beep") << "settings"
                                    << "Sound" << QStringLiteral("&Piepton bei neuer Mail");
    QTest::newRow("settings: pop up") << "settings"
                                      << "PopUpChkBox" << QStringLiteral("&Fenster bei neuer Mail");
    QTest::newRow("settings: ask") << "settings"
                                   << "ask" << QStringLiteral("&Nachfragen vor mehr als einem Fenster");
    QTest::newRow("settings: password") << "settings"
                                        << "SavePassWd" << QStringLiteral("Mein Passwort speichern");
    QTest::newRow("settings: autostart") << "settings"
                                         << "AutoStart" << QStringLiteral("Postlark beim Anmelden starten");
    QTest::newRow("settings: browse") << "settings"
                                      << "Browse" << QStringLiteral("&Durchsuchen...");
    QTest::newRow("settings: clear") << "settings"
                                     << "ClearBtn" << QStringLiteral("&Leeren");
    QTest::newRow("settings: made by") << "settings"
                                       << "Label6" << QStringLiteral("Von den Postlark-Entwicklern, 2026");
    QTest::newRow("settings: visit") << "settings"
                                     << "Label8" << QStringLiteral("Im Netz :");
    // The blanks inside the brackets and the one at the end belong to the title and are compared
    // too.
    QTest::newRow("summary: title") << "summary"
                                    << ""
                                    << QStringLiteral(
                                           "Übersicht der Mails ( Entf LÖSCHT die gewählte Mail ) ");
    QTest::newRow("summary: OK") << "summary"
                                 << "OK" << QStringLiteral("&OK");
}

// The texts are read from the widgets' properties, so the windows are created but need not be
// shown. Each row builds a new fixture.
void TestGerman::windowTexts()
{
    QFETCH(QString, window);
    QFETCH(QString, child);
    QFETCH(QString, text);
    AppFixture f;
    f.create();
    QCOMPARE(shownText(windowNamed(f, window), child), text);
}

void TestGerman::menuTexts()
{
    AppFixture f;
    f.create();
    auto* menu = f.start().findChild<PopMenu*>();
    QVERIFY(menu);
    QStringList captions;
    for (QAction* action : menu->commands())
        captions << action->text();
    // Comparing whole lists checks the order and the number of commands as well as their words.
    // The access keys J, M, S, A, E, H and B all differ; keep it so when a caption changes, since
    // a letter used twice no longer starts a command at one key press.
    QCOMPARE(captions, (QStringList{QStringLiteral("&Jetzt prüfen"), QStringLiteral("&Mailübersicht"),
                                    QStringLiteral("Mailprogramm &starten"), QStringLiteral("&Aktiviert"),
                                    QStringLiteral("&Einstellungen..."), QStringLiteral("&Hilfe"),
                                    QStringLiteral("&Beenden")}));
}

// The tabs are checked by position, so moving or inserting a page means changing the indexes here.
void TestGerman::settingsTabs()
{
    AppFixture f;
    f.create();
    QTabWidget* tabs = f.form1().PageControl1;
    QCOMPARE(tabs->tabText(0), QStringLiteral("Einstellungen"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Postfächer"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Anbieter"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("Info"));
    // The window is shown before the tabs are measured, so that the width compared below is the
    // one a user sees.
    f.form1().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.form1()));
    // All tabs show whole, with no scroll buttons.
    QVERIFY2(
        tabs->tabBar()->sizeHint().width() <= tabs->width(),
        qPrintable(QStringLiteral("%1 > %2").arg(tabs->tabBar()->sizeHint().width()).arg(tabs->width())));
}

void TestGerman::mailboxesPageButtons()
{
    AppFixture f;
    f.create();
    TForm1& form = f.form1();
    // The page is brought to the front before the window is shown: a page that stays hidden may
    // not be laid out yet, and its buttons' widths would mean nothing.
    form.PageControl1->setCurrentWidget(form.MailboxesTab);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    MailboxesPage& page = *form.MailboxesTab;
    // The four buttons share one row: each shows its whole text.
    const std::pair<QPushButton*, const char*> buttons[] = {{page.AddBtn, "&Neu..."},
                                                            {page.ChangeBtn, "Ä&ndern..."},
                                                            {page.SwitchBtn, "A&bschalten"},
                                                            {page.RemoveBtn, "&Entfernen"}};
    for (const auto& [button, text] : buttons) {
        QCOMPARE(button->text(), QString::fromUtf8(text));
        // The & is taken out because it is not drawn: "&Neu..." is measured as "Neu...". Six
        // pixels are added, so a text 40 pixels wide needs a button of at least 46. text() returns
        // a copy, so remove() leaves the button itself unchanged.
        const int needed = button->fontMetrics().horizontalAdvance(button->text().remove(u'&')) + 6;
        QVERIFY2(
            needed <= button->width(),
            qPrintable(QStringLiteral("%1: %2 > %3").arg(button->text()).arg(needed).arg(button->width())));
    }
}

void TestGerman::summaryHeader()
{
    AppFixture f;
    f.create();
    // A second mailbox brings the mailbox column.
    SecondMailbox second;
    f.summary().addMailbox(&second);
    f.summary().show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.summary()));
    auto* list = f.summary().findChild<QTreeView*>(QStringLiteral("ListView1"));
    QVERIFY(list);
    QStringList captions;
    // Asking the model for each column, not for a fixed number of them, makes a surplus or missing
    // column show up in the comparison.
    for (int i = 0; i < list->model()->columnCount(); ++i)
        captions << list->model()->headerData(i, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{QStringLiteral("Nr."), QStringLiteral("Von"), QStringLiteral("Betreff"),
                                    QStringLiteral("Größe"), QStringLiteral("Postfach")}));
    // Each heading fits its column, beside the sort arrow's room.
    const QFontMetrics metrics(list->header()->font());
    // A heading needs the style's margin on both sides and the arrow's width. With a margin of 4
    // and an arrow of 12 the room is 20, so a caption 50 pixels wide needs a section of at least
    // 70.
    const int room = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin) +
                     list->style()->pixelMetric(QStyle::PM_HeaderMarkSize);
    // headerData() and sectionSize() both count columns by logical index, so i means the same
    // column in both.
    for (int i = 0; i < captions.size(); ++i)
        QVERIFY2(list->header()->sectionSize(i) >= metrics.horizontalAdvance(captions[i]) + room,
                 qPrintable(captions[i]));
    // The summary was given the address of a local variable that is destroyed before f, being
    // declared after it, so the mailbox is taken out again here.
    f.summary().removeMailbox(&second);
}

// An empty page means that the whole window is examined. The settings window is taken one page at
// a time, because controls on pages behind the current one are not visible and would be passed
// over.
void TestGerman::nothingIsCut_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("page"); // the settings window's page, by name

    QTest::newRow("login") << "login"
                           << "";
    QTest::newRow("settings: Settings page") << "settings"
                                             << "Options";
    QTest::newRow("settings: Sign-in page") << "settings"
                                            << "SignIn";
    QTest::newRow("settings: About page") << "settings"
                                          << "TabSheet1";
    QTest::newRow("summary") << "summary"
                             << "";
}

void TestGerman::nothingIsCut()
{
    QFETCH(QString, window);
    QFETCH(QString, page);
    AppFixture f;
    f.create();
    QWidget* shown = windowNamed(f, window);
    // The page is chosen before the window is shown and measured; otherwise its controls would be
    // skipped as hidden.
    if (!page.isEmpty())
        f.form1().PageControl1->setCurrentWidget(shown->findChild<QWidget*>(page));
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    // Controls are looked for in area, but visibility and the outer bounds are judged against
    // shown, the whole window.
    QWidget* area = page.isEmpty() ? shown : shown->findChild<QWidget*>(page);

    // Every text control is as large as its text needs in this face, and
    // lies wholly inside its parent and inside the window.
    int checked = 0;
    for (QWidget* w : area->findChildren<QWidget*>()) {
        // isVisibleTo() is false for a control that is hidden itself or sits in a hidden parent
        // below the window. The direct children of a SpinEdit are left out as well.
        if (!w->isVisibleTo(shown) || qobject_cast<SpinEdit*>(w->parentWidget()))
            continue;
        // QAbstractButton takes in push buttons, check boxes and radio buttons.
        const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
        if (!text || w->objectName() == QLatin1String("Image1") ||
            w->objectName() == QLatin1String("CoverPnl"))
            continue;
        if (w->property("text").toString().isEmpty())
            continue;
        ++checked;
        // The width is held to the full size hint, the height only to the minimum hint, so a
        // control may be lower than it would like but not narrower.
        QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(describe(w)));
        QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(describe(w)));
        // geometry() is given in the parent's coordinates, so it can be compared with the parent's
        // own rectangle, which starts at 0,0.
        QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(describe(w)));
        // Lying inside the parent is not enough, since the parent may itself stick out of the
        // window. A label at 10,20 in a page at 5,30 is checked as lying at 15,50.
        const QRect inWindow(w->mapTo(shown, QPoint(0, 0)), w->size());
        QVERIFY2(shown->rect().contains(inWindow), qPrintable(describe(w)));
    }
    // Without this, a page on which every control was skipped would pass with nothing examined.
    QVERIFY(checked > 0);

    // For the eye: the window as it was checked.
    const QString pictures = qEnvironmentVariable("POSTLARK_SCREENSHOT_DIR");
    if (!pictures.isEmpty()) {
        QVERIFY(QDir().mkpath(pictures));
        // The row's tag becomes the file name: "settings: About page" turns into
        // german-settings-About-page.png. A failed check returns earlier, so a picture is saved
        // only for a window that passed.
        QString name =
            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1String(": "), QLatin1String("-"));
        name = QStringLiteral("%1/german-%2.png")
                   .arg(pictures, name.replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY2(shown->grab().save(name), qPrintable(name));
    }
}

void TestGerman::trayAndBoxTexts()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(true);
    // The answer is laid in before the login, because the question about the two waiting mails
    // comes up during it.
    f.dialogs.confirmAnswers = {true};
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));

    // The whole list is compared, so a second question would fail the test too. The line break and
    // the blanks around it count.
    QCOMPARE(f.dialogs.questions, QStringList{QStringLiteral("Es warten [ 2 ] Mails auf ihre Anzeige \r\n"
                                                             " Sollen alle Mails angezeigt werden ?")});
    QCOMPARE(f.dialogs.messages.size(), 2);
    QVERIFY2(f.dialogs.messages.first().startsWith(
                 QStringLiteral("Es warten [ 2 ] Mails auf Sie\r\n\r\nEine neue Mail ist angekommen...\r\n")),
             qPrintable(f.dialogs.messages.first()));
    QCOMPARE(f.start().Tray->Hint(), QStringLiteral("Es warten [ 2 ] Mails auf Sie"));

    // Sizes are written with the decimal point of the desktop's number
    // format (LC_NUMERIC, or LANG), which the run names.
    const QString point = qEnvironmentVariable("POSTLARK_TEST_DECIMAL_POINT");
    // The run has to set this variable to exactly one character. Unset, it is empty and the test
    // stops here.
    QCOMPARE(point.size(), 1);
    QCOMPARE(f.summary().RowCount(), 2);
    // Column 3 is the size, counting from 0 as in summaryHeader: Nr., Von, Betreff, Größe.
    const QString size = f.summary().cellText(0, 3);
    // The point is escaped because a bare "." in a pattern matches any character. With a comma as
    // the point, "1,25 Kb" passes while "1.25 Kb" and "1,2 Kb" do not.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d+") + QRegularExpression::escape(point) +
                                QStringLiteral("\\d\\d Kb$"))
                 .match(size)
                 .hasMatch(),
             qPrintable(size));
}

void TestGerman::newMailNotice_data()
{
    QTest::addColumn<int>("mails");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("lastLine");
    // The test numbers its mails from 0, so a single mail is from Ann 0 and the last of two is
    // from Ann 1.
    QTest::newRow("one") << 1 << "Neue Mail von Ann 0"
                         << "Betreff 0";
    QTest::newRow("two") << 2 << "2 neue Mails"
                         << "Ann 1: Betreff 1";
    // The last line counts the mails left over: "2 weitere" of five leaves three for the lines
    // above it.
    QTest::newRow("five") << 5 << "5 neue Mails"
                          << "und 2 weitere";
}

void TestGerman::newMailNotice()
{
    QFETCH(int, mails);
    QFETCH(QString, summary);
    QFETCH(QString, lastLine);
    QList<NewMailNotice::Mail> list;
    for (int i = 0; i < mails; ++i)
        list.append({QStringLiteral("Ann %1").arg(i), QStringLiteral("Betreff %1").arg(i)});
    const Notice notice = NewMailNotice::Build(list, true);
    QCOMPARE(notice.summary, summary);
    QCOMPARE(notice.body.split(u'\n').last(), lastLine);
    // value() gives an empty pair when the action is missing, so the comparison fails instead of
    // reading past the end. The order of the two actions is checked as well.
    QCOMPARE(notice.actions.value(0).second, QStringLiteral("Übersicht zeigen"));
    QCOMPARE(notice.actions.value(1).second, QStringLiteral("Mailprogramm öffnen"));
}

// The rows come in two kinds. In the first, the client reports an error of its own and there is no
// server line; in the second, errorMessage is empty and the reason must come from the server's
// last line, or from its absence.
void TestGerman::clientReasons_data()
{
    QTest::addColumn<QString>("lastResponse");
    QTest::addColumn<QString>("errorMessage");
    QTest::addColumn<QString>("reason");
    const QList<std::pair<const char*, const char*>> clientReasons{
        {"-ERR Receive Timeout", "keine Antwort vom Server"},
        {"-ERR Disconneced unexpectedly", "die Verbindung brach ab"},
        {"-ERR Reply too long", "Antwort des Servers zu lang"},
        {"-ERR No host specified", "keine Serveradresse angegeben"},
        {"-ERR Invalid character in user name", "ungültiges Zeichen in Benutzer-ID"},
        {"-ERR Invalid character in password", "ungültiges Zeichen im Passwort"},
        {"-ERR Invalid character in token", "ungültiges Zeichen im Token"},
        {"-ERR The server offers no token login (SASL XOAUTH2 or OAUTHBEARER)",
         "keine Token-Anmeldung am Server"},
        {"-ERR The token is sent only over an encrypted connection (STLS or TLS)",
         "Token nur mit Verschlüsselung"},
        {"-ERR AUTH: the server sent no challenge", "Server brach die Anmeldung ab"},
        {"-ERR Can't connect to host '127.0.0.1:40000'", "Server nicht erreichbar"},
        {"-ERR SetAddr: Cannot convert host address 'pop.example.de'", "Servername nicht gefunden"},
        {"-ERR STAT command invalid now", "Verbindung fehlgeschlagen"},
    };
    // The client's text serves as the row's tag too, so a failure names the message concerned. The
    // words are UTF-8 bytes and are converted for the sake of the umlauts.
    for (const auto& [clientText, words] : clientReasons)
        QTest::newRow(clientText) << "" << clientText << QString::fromUtf8(words);
    QTest::newRow("the server's refusal") << "-ERR [AUTH] Authentication failed."
                                          << ""
                                          << "Server lehnte die Anfrage ab";
    // With neither a server line nor a client error, the outcome is the same wording as for the
    // client's timeout.
    QTest::newRow("silence") << ""
                             << ""
                             << "keine Antwort vom Server";
    // A reply that begins with +OK is no refusal, so it gets a reason different from that of the
    // -ERR row above.
    QTest::newRow("odd answer") << "+OK 5"
                                << ""
                                << "unerwartete Antwort vom Server";
}

// The failures are German too, and fit the tooltip whole after its German words.
void TestGerman::clientReasons()
{
    QFETCH(QString, lastResponse);
    QFETCH(QString, errorMessage);
    QFETCH(QString, reason);
    // The last argument is true exactly when the row has a client error: true for "-ERR Receive
    // Timeout", false for the three rows below the list.
    const FailureReason found = FailureReason::of(lastResponse, errorMessage, false, !errorMessage.isEmpty());
    QCOMPARE(found.text(), reason);
    // The expected hint is the prefix with the full reason after it, so a reason shortened to fit
    // would fail here. A longer translation has to pass with both prefixes.
    QCOMPARE(CheckReport::FailedHint(found.text()), QStringLiteral("Mailprüfung fehlgeschlagen : ") + reason);
    QCOMPARE(CheckReport::PassFailedHint(found.text()), QStringLiteral("Neue Mail nicht lesbar : ") + reason);
}

void TestGerman::helpIsGerman()
{
    HelpViewer viewer;
    // No language is passed here, unlike in helpFollowsTheLanguage: the viewer has to arrive at
    // the German text under the locale that initTestCase checked.
    viewer.showTopic(QStringLiteral("Postlark.hlp"), 1);
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Postlark-Hilfe"));
    const QString text = viewer.findChild<QTextBrowser*>()->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Anmeldefenster")), qPrintable(text.left(200)));
}

void TestGerman::helpFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("resource");

    QTest::newRow("German") << "de"
                            << ":/help/postlark_de.html";
    // The region must not matter: Austrian German gets the same document as plain German.
    QTest::newRow("Austrian German") << "de_AT"
                                     << ":/help/postlark_de.html";
    QTest::newRow("English") << "en_US"
                             << ":/help/postlark.html";
    // A language without a help document falls back to the English one.
    QTest::newRow("no document of its own") << "fr_FR"
                                            << ":/help/postlark.html";
}

// The locale is passed in, so these rows do not depend on the language of the run. Only the
// resource's name is compared; the document is not opened.
void TestGerman::helpFollowsTheLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, resource);
    QCOMPARE(HelpViewer::resourceFor(QStringLiteral("Postlark.hlp"), QLocale(locale)), resource);
}

// QTEST_MAIN supplies main() and the application object, which has to exist before any widget is
// made.
QTEST_MAIN(TestGerman)
#include "tst_german.moc"
