// The login window: start-up, the login attempt, the server error reports
// and the failures they do not know.
#include "appfixture.h"
#include "loginscripts.h"
#include "watch/mailboxwatch.h"

#include "app/start.h"
#include "app/startup.h"
#include "platform/application.h"
#include "platform/programicons.h"
#include "platform/wait.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "tray/trayicon.h"
#include "watch/mailboxexchange.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QtTest>
#include <stdexcept>

// Drives the login window through AppFixture against a test server that either serves a mailbox or
// plays back scripted lines. The checks cover what the user sees (boxes, focus, fields, tray
// icon), what is stored, and which commands reached the server. A test prepares the server first,
// then calls create(), shows the window, fills the fields and presses a button, because the window
// needs an address to log in to. Each test builds its own fixture, so connection 0 is the first
// one that test made. Slots ending in _data supply the rows for the slot of the same name, which
// Qt Test runs once for each row.
class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void startUpShowsTheLoginWindow();
    void successfulLoginGoesToTheTray();
    void capabilityLinesAreNoReplies();
    void serverErrorRows_data();
    void serverErrorRows();
    void failuresTheReportsDoNotKnow_data();
    void failuresTheReportsDoNotKnow();
    void triggerWord_data();
    void triggerWord();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void cancelEndsAWaitingLogin_data();
    void cancelEndsAWaitingLogin();
    void badAddressThenCorrected();
    void cancelContactsNoServer_data();
    void cancelContactsNoServer();
    void savedPasswordLogsInByItself();
    void failedAutomaticLoginIsNotRepeated();
    void reportDuringTrayCheckLeavesHiddenWindowAlone();
    void errorDuringLoginLeavesTheWindowReady();
    void activationDuringFirstCheckKeepsTheCounts();
};

namespace {
using namespace LoginScripts;

// The login field a table row names by its object name.
QWidget* loginField(const TStart& start, const QString& name)
{
    if (name == QLatin1String("userid"))
        return start.userid;
    if (name == QLatin1String("password"))
        return start.password;
    // Any name other than the two above ends here, so a misspelt focus value in a row is compared
    // with the address box. The box itself is returned, not its line edit: an editable QComboBox
    // is the focus proxy of its line edit, so hasFocus() is asked of the box.
    return start.Addressc;
}
} // namespace

void TestLogin::startUpShowsTheLoginWindow()
{
    AppFixture f;
    // create() builds the forms without showing them, so the checks up to show() see the state
    // before the first activation.
    f.create();
    TStart& start = f.start();
    QCOMPARE(f.app().Title(), QStringLiteral("Postlark"));
    QCOMPARE(f.app().HelpFile(), QStringLiteral("Postlark.hlp"));
    // The program file's icon until the window's first activation; the tray
    // component took that one.
    QCOMPARE(f.app().Icon().cacheKey(), ProgramIcon().cacheKey());
    // Icons are compared by cacheKey() because QIcon has no equality operator; copies of one icon
    // share the key.
    QCOMPARE(start.Tray->Icon().cacheKey(), ProgramIcon().cacheKey());
    QVERIFY(!start.isVisible());
    QVERIFY(!f.form1().isVisible());
    QVERIFY(f.app().MainForm() == &start);

    QVERIFY(f.show());
    QCOMPARE(start.windowTitle(), QStringLiteral("Postlark"));
    QVERIFY(!(start.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(start.windowFlags() & Qt::WindowSystemMenuHint));
    QVERIFY(start.width() >= 230 && start.height() >= 138);
    QVERIFY(start.userid->hasFocus());
    // The first activation has replaced ProgramIcon() with AppIcon() for the application.
    QCOMPARE(f.app().Icon().cacheKey(), AppIcon().cacheKey());
    QCOMPARE(start.watch().MailCount(), 0);
    // NextToPop() is the number of the next mail to announce, counted from 1. With no mail seen it
    // is 1; after three announced mails it is 4, as the last test checks.
    QCOMPARE(start.watch().NextToPop(), 1);
    QVERIFY(!start.CoverPnl->isVisible());
    QVERIFY(start.ok->isDefault());
    QVERIFY(!start.Cancel->isDefault());
    QCOMPARE(start.password->echoMode(), QLineEdit::Password);
    QCOMPARE(start.Addressc->maxVisibleItems(), 10);
    QVERIFY(start.Addressc->isEditable());
    // The check timer stays idle until a login succeeds, though its interval is already set:
    // 300000 ms is five minutes.
    QVERIFY(!start.Timer1->isActive());
    QCOMPARE(start.Timer1->interval(), 300000);
    QVERIFY(start.Timer2->isActive());
    QCOMPARE(start.Timer2->interval(), 750);
    QVERIFY(start.Tray->Active());
    QVERIFY(start.Tray->PopupMenu() != nullptr);
    // The countdown is no widget: nothing of it is drawn in the window.
    QVERIFY(!start.findChild<QWidget*>(QStringLiteral("Wait1")));

    // No label is cut off by the field beside it.
    for (QLabel* label : {start.Label1, start.Label2, start.Label3})
        QVERIFY2(label->geometry().right() < start.userid->geometry().left() &&
                     label->width() >= label->sizeHint().width(),
                 qPrintable(label->text()));

    // "Sign in with the provider" in a row of its own under the address,
    // whole, inside the top panel; unticked, and ticking it sets the
    // password aside.
    QCOMPARE(start.SignInBox->text(), QStringLiteral("Sign in with the provider"));
    QVERIFY(start.SignInBox->isVisible() && !start.SignInBox->isChecked());
    // A width of at least the size hint means the text is not cut off.
    QVERIFY(start.SignInBox->width() >= start.SignInBox->sizeHint().width());
    // geometry() is in the parent's coordinates and rect() in the panel's own, so this comparison
    // holds only while the box is a direct child of Panel1. The next line likewise needs the box
    // and Addressc to share a parent.
    QVERIFY(start.Panel1->rect().contains(start.SignInBox->geometry()));
    QVERIFY(start.SignInBox->geometry().top() > start.Addressc->geometry().bottom());
    QVERIFY(start.password->isEnabled());
    // Ticked and unticked again, so that the password field is seen to come back and the rest of
    // the test starts from the default state.
    start.SignInBox->setChecked(true);
    QVERIFY(!start.password->isEnabled());
    start.SignInBox->setChecked(false);
    QVERIFY(start.password->isEnabled());

    // Tab order: userid, password, Addressc, then the sign-in choice.
    QTest::keyClick(start.userid, Qt::Key_Tab);
    QVERIFY(start.password->hasFocus());
    QTest::keyClick(start.password, Qt::Key_Tab);
    QVERIFY(start.Addressc->hasFocus());
    QTest::keyClick(start.Addressc, Qt::Key_Tab);
    QVERIFY(start.SignInBox->hasFocus());

    // Escape does not end or hide the window.
    QTest::keyClick(&start, Qt::Key_Escape);
    QVERIFY(start.isVisible());
    QVERIFY(!f.app().Terminated());
}

// The server's CAPA lines are its data, not replies: words in them that the
// error table knows fail no login and show no box.
void TestLogin::capabilityLinesAreNoReplies()
{
    AppFixture f;
    // The line carries the words "Password failed for", which as a reply to PASS bring the
    // authorisation report in serverErrorRows. A search through everything the server sent,
    // instead of its replies alone, would report a failure here.
    f.server.addCapability("IMPLEMENTATION Password failed for nobody, Can't connect to host");
    f.create();
    // The test ends by asking for no box at all, so the pop-up choice is taken off before the
    // login runs its first check.
    f.form1().PopUpChkBox->setChecked(false);
    QVERIFY(f.loginToMailbox());
    QVERIFY(f.dialogs.messages.isEmpty());
}

// Follows one login from the Enter key to the tray: the exchange with the server, the first check
// with its box, the window hidden, the icon added and the account stored.
void TestLogin::successfulLoginGoesToTheTray()
{
    AppFixture f;
    f.server.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"),
                          {AppFixture::mail(QStringLiteral("Ann"), QStringLiteral("Hello"))});
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();

    // Both flags start at the opposite of what is expected, so the test also fails if the box hook
    // never runs.
    bool windowShownAtFirstCheck = false;
    bool minimisedAtFirstCheck = true;
    // Runs while the box is being shown. The window's state has to be sampled here, since by the
    // end of the login it is hidden and minimised.
    f.dialogs.onShow = [&](const QString&) {
        windowShownAtFirstCheck = start.isVisible();
        minimisedAtFirstCheck = f.app().IsMinimized();
    };

    f.typeLogin(QStringLiteral("ann"), QStringLiteral("secret"), f.server.address());
    QTest::keyClick(start.password, Qt::Key_Return); // the default button
    // The login runs from the event loop, so its result is waited for. Minimising is awaited
    // separately because LoggedIn() may turn true before it.
    QTRY_VERIFY(start.LoggedIn());
    QTRY_VERIFY(f.app().IsMinimized());

    // The first check ran, its box while the window was still up.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.first().startsWith(QStringLiteral("There is [ 1 ] mail waiting for you\r\n")));
    QVERIFY(windowShownAtFirstCheck);
    QVERIFY(!minimisedAtFirstCheck);

    QVERIFY(!start.isVisible());
    // OK stays disabled after a login, so a second one cannot be started from the hidden window.
    QVERIFY(!start.ok->isEnabled());
    QVERIFY(start.Timer1->isActive());

    // The icon shows once, with what the first check found.
    const auto adds = f.area.callsOf(FakeNotificationArea::Op::Add);
    // A single Add means the icon did not appear first with another tip and then again with the
    // mail count.
    QCOMPARE(adds.size(), 1);
    QVERIFY(f.area.shown);
    QCOMPARE(f.area.shownTip, QStringLiteral("There is [ 1 ] mail waiting for you"));

    // The account was saved at login.
    const QString stored = f.settingsText();
    QVERIFY2(stored.contains(QStringLiteral("\"MailAccountName\"=\"ann\"")), qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("\"LastIP\"=\"%1\"").arg(f.server.address())),
             qPrintable(stored));
    // Looks for the password in plain form only; a stored form that is written differently would
    // not be found by this.
    QVERIFY(!stored.contains(QStringLiteral("secret")));

    // The login's own exchange: connect, USER, PASS, STAT, QUIT.
    const QList<QByteArray> login = f.server.received(0);
    // The whole list is compared, so an extra command, a repeated one or a changed order fails.
    // received(0) holds the commands of the first connection.
    QCOMPARE(login,
             (QList<QByteArray>{"CAPA\r\n", "USER ann\r\n", "PASS secret\r\n", "STAT\r\n", "QUIT\r\n"}));
    QVERIFY(f.server.errors().isEmpty());
}

// Rows for the failures that have a report of their own. In script() the first argument is the
// reply to USER, the second the reply to PASS and the third the greeting. An empty script goes
// with an address the scripted server does not answer on.
void TestLogin::serverErrorRows_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("address"); // empty: the scripted server
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<bool>("passwordKept");

    // Nothing follows the colon and blank in this message. The user ID is what has to change here,
    // so the focus goes there and the password is cleared.
    QTest::newRow("1 no user") << script("-ERR No user specified") << QString() << "No user specified : "
                               << "userid" << false;
    // Response codes: a mailbox in use or a passing fault is no wrong
    // password, whatever words follow the code; [AUTH] is one.
    const QString inUse =
        QStringLiteral("Another program is using the mailbox just now; try again in a moment.");
    const QString passing = QStringLiteral("The mail server has a passing problem; try again in a moment.");
    // With CodedGreeting the bracketed code decides the report, not the words after it. The row
    // "IN-USE without RESP-CODES" sends the same reply under the default greeting and gets the
    // general message.
    QTest::newRow("IN-USE at PASS") << script("+OK", "-ERR [IN-USE] Mailbox is locked", CodedGreeting)
                                    << QString() << inUse << "password" << true;
    // The words after the code are those of row 4. If they were matched before the code, the user
    // would be told that the password is wrong while the mailbox is merely in use.
    QTest::newRow("IN-USE with the words of a wrong password")
        << script("+OK", "-ERR [IN-USE] Password failed for ann", CodedGreeting) << QString() << inUse
        << "password" << true;
    // The login ends at USER, so no reply to PASS is given. Compare row 2: the same kind of words
    // without the code clear the password and send the focus to the user ID, while here the
    // password is kept.
    QTest::newRow("SYS/TEMP with the words of an unknown user")
        << script("-ERR [SYS/TEMP] User unknown, or access denied", nullptr, CodedGreeting) << QString()
        << passing << "password" << true;
    // The text after [AUTH] is not in the report table, so the code alone brings this message.
    // Under the default greeting the same reply gets the general message, as
    // failuresTheReportsDoNotKnow shows.
    QTest::newRow("AUTH in the server's own words")
        << script("+OK", "-ERR [AUTH] Authentication failed.", CodedGreeting) << QString()
        << "Authorisation failed for user : ann"
        << "password" << true;
    // The greeting does not announce response codes, so the bracket counts as ordinary text and
    // the server's line is shown unchanged under the general message.
    QTest::newRow("IN-USE without RESP-CODES")
        << script("+OK", "-ERR [IN-USE] Mailbox is locked") << QString()
        << "Login failed : the server refused the login\r\n-ERR [IN-USE] Mailbox is locked"
        << "password" << true;
    QTest::newRow("2 unknown user") << script("-ERR Sorry, user unknown, or access denied") << QString()
                                    << "User unknown, or Access denied :"
                                    << "userid" << false;
    // The address is known only at run time, so the row holds %address and the test puts the real
    // one in before comparing.
    QTest::newRow("3 no connection") << QString() << AppFixture::closedAddress()
                                     << "Error connecting to the host : %address"
                                     << "Addressc" << true;
    QTest::newRow("4 password failed")
        << script("+OK", "-ERR Password failed for ann") << QString() << "Authorisation failed for user : ann"
        << "password" << true;
    QTest::newRow("4 no password") << script("+OK", "-ERR No password specified") << QString()
                                   << "Authorisation failed for user : ann"
                                   << "password" << true;
    // 70000 is above 65535, the highest TCP port, so the address is refused as unreadable and not
    // reported as a failed connection.
    QTest::newRow("5 bad address") << QString() << QStringLiteral("127.0.0.1:70000")
                                   << "Cannot convert host address : 127.0.0.1:70000"
                                   << "Addressc" << true;
}

void TestLogin::serverErrorRows()
{
    QFETCH(QString, script);
    QFETCH(QString, address);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    QFETCH(bool, passwordKept);

    AppFixture f;
    // Rows without a script aim at another address, so the server is left without one.
    if (!script.isEmpty())
        f.server.addScript(script);
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();
    const QString target = address.isEmpty() ? f.server.address() : address;
    f.typeLogin(QStringLiteral("ann"), QStringLiteral("pw"), target);
    f.pressOk();
    // Checked without waiting: pressOk() is expected to return only when the attempt is over and
    // the window is ready again.
    QVERIFY(start.ok->isEnabled());

    // Comparing the whole list also proves that there was just one box; a second report for the
    // same failure would fail the row.
    QCOMPARE(f.dialogs.messages, QStringList{QString(message).replace(QStringLiteral("%address"), target)});
    QCOMPARE(start.password->text(), passwordKept ? QStringLiteral("pw") : QString());
    // The focus is waited for because it can settle only after events have been handled.
    QTRY_VERIFY(loginField(start, focus)->hasFocus());
    QVERIFY(start.isVisible());
    QVERIFY(!start.LoggedIn());
    QVERIFY(!f.app().IsMinimized());
    QVERIFY(!start.CoverPnl->isVisible());
    // The account is written at a successful login only, so a failed attempt must leave no name
    // behind.
    QVERIFY(!f.settingsText().contains(QStringLiteral("MailAccountName")));
    QVERIFY(f.server.errors().isEmpty());
}

// Rows for failures outside the report table. They share the "Login failed : " opening, and the
// focus follows the step that failed: userid for USER, password for PASS, and Addressc for the
// host, the greeting, a timeout or an unreadable answer.
void TestLogin::failuresTheReportsDoNotKnow_data()
{
    QTest::addColumn<QStringList>("scripts"); // one per connection
    QTest::addColumn<bool>("emptyAddress");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // Dovecot's words for a wrong password or an unknown user.
    QTest::newRow("refused in other words")
        << QStringList{script("+OK", "-ERR [AUTH] Authentication failed.")} << false
        << "Login failed : the server refused the login\r\n-ERR [AUTH] Authentication failed."
        << "password";
    // The report's words with a small first letter are not its words.
    QTest::newRow("case differs")
        << QStringList{script("+OK", "-ERR password failed for ann")} << false
        << "Login failed : the server refused the login\r\n-ERR password failed for ann"
        << "password";
    // Unlike "2 unknown user" in the other table, a refusal in unknown words keeps the typed
    // password; only the focus moves to the user ID.
    QTest::newRow("user refused in other words")
        << QStringList{script("-ERR no mailbox here")} << false
        << "Login failed : the server refused the login\r\n-ERR no mailbox here"
        << "userid";
    QTest::newRow("greeting refused")
        << QStringList{QStringLiteral("S: -ERR busy, come back later\nCLOSE\n")} << false
        << "Login failed : the server refused the login\r\n-ERR busy, come back later"
        << "Addressc";
    // The empty list is also the expected connection count, so this row proves that no connection
    // is tried without an address.
    QTest::newRow("no host") << QStringList() << true << "Login failed : no server address is given"
                             << "Addressc";
    // The server falls silent after USER, so the client's own time limit has to end the attempt.
    QTest::newRow("silent server")
        << QStringList{QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: USER ann\nSTALL\n")}
        << false << "Login failed : the server did not answer in time"
        << "Addressc";
    // The login itself is accepted, but the reply to STAT lacks the mail count and size that POP3
    // requires. An attempt without a readable status counts as failed: nothing is stored and no
    // icon is added.
    QTest::newRow("status unreadable")
        << QStringList{QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: USER ann\nS: "
                                      "+OK\nC: PASS *\nS: +OK\nC: STAT\nS: +OK\nC: QUIT\nS: +OK\n")}
        << false << "Login failed : the server sent an unexpected answer"
        << "Addressc";
}

void TestLogin::failuresTheReportsDoNotKnow()
{
    QFETCH(QStringList, scripts);
    QFETCH(bool, emptyAddress);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    AppFixture f;
    for (const QString& script : scripts)
        f.server.addScript(script);
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();
    f.typeLogin(QStringLiteral("ann"), QStringLiteral("pw"), emptyAddress ? QString() : f.server.address());
    f.pressOk();
    QVERIFY(start.ok->isEnabled());

    QCOMPARE(f.dialogs.messages, QStringList{message});
    QCOMPARE(start.password->text(), QStringLiteral("pw"));
    QTRY_VERIFY(loginField(start, focus)->hasFocus());
    QVERIFY(start.isVisible());
    QVERIFY(!start.LoggedIn());
    QVERIFY(!f.app().IsMinimized());
    // No periodic checks and no tray icon may follow a login that failed.
    QVERIFY(!start.Timer1->isActive());
    QVERIFY(!f.settingsText().contains(QStringLiteral("MailAccountName")));
    QVERIFY(f.area.callsOf(FakeNotificationArea::Op::Add).isEmpty());
    // One attempt: a connection refused is not tried again for the status query.
    QCOMPARE(f.server.connectionCount(), scripts.size());
}

// The word counts only when it matches exactly. Another case, or a blank on either side, makes it
// an ordinary user ID, and the comparison therefore has to come before the trimming.
void TestLogin::triggerWord_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("credits");
    QTest::newRow("exact") << QStringLiteral("quimbelox") << true;
    QTest::newRow("capital") << QStringLiteral("Quimbelox") << false;
    QTest::newRow("blank before") << QStringLiteral(" quimbelox") << false;
    QTest::newRow("blank after") << QStringLiteral("quimbelox ") << false;
}

void TestLogin::triggerWord()
{
    QFETCH(QString, user);
    QFETCH(bool, credits);

    AppFixture f;
    // The mailbox is served for the exact word too, so the zero connection count below means that
    // none was tried, not that none was possible.
    f.server.serveMailbox(user.trimmed(), QStringLiteral("pw"));
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();
    f.typeLogin(user, QStringLiteral("pw"), f.server.address());
    QTest::mouseClick(start.ok, Qt::LeftButton);

    if (!credits) {
        // An ordinary user ID, sent (trimmed) to the server.
        QTRY_VERIFY(start.LoggedIn());
        // Index 0 is CAPA, so index 1 is the USER line. value() gives an empty array if the line
        // never came, and the comparison then fails without stopping the program.
        QCOMPARE(f.server.received(0).value(1), "USER " + user.trimmed().toUtf8() + "\r\n");
        return;
    }
    QTRY_COMPARE(start.userid->text(), QStringLiteral("Written by the Postlark team"));
    QCOMPARE(start.password->text(), QString());
    QCOMPARE(start.Addressc->currentText(), QStringLiteral("Postlark developers, 2026"));
    // Each field shows its credit from the first letter on.
    for (QLineEdit* field : {start.userid, start.Addressc->lineEdit()}) {
        // The text must be wider than its field; if it fitted, the two checks that follow would
        // hold without any scrolling back.
        QVERIFY(field->fontMetrics().horizontalAdvance(field->text()) > field->width());
        // After setText() a line edit has its cursor at the end and shows the tail of a long text.
        // Position 0, with the cursor drawn within one character of the left edge, shows that the
        // text is displayed from its start.
        QCOMPARE(field->cursorPosition(), 0);
        QVERIFY2(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().left() <
                     field->fontMetrics().averageCharWidth(),
                 qPrintable(field->text()));
    }
    QVERIFY(!start.ok->isEnabled());
    // Enter does nothing now; only Cancel is left.
    QTest::keyClick(start.userid, Qt::Key_Return);
    // Gives a login request that may have been queued by Enter the chance to run before the
    // connections are counted.
    QCoreApplication::processEvents();
    QCOMPARE(f.server.connectionCount(), 0);
    QVERIFY(f.dialogs.messages.isEmpty());
    QVERIFY(!f.settingsText().contains(QStringLiteral("MailAccountName")));
    QVERIFY(start.isVisible());
    QTest::mouseClick(start.Cancel, Qt::LeftButton);
    QVERIFY(f.app().Terminated());
    QCOMPARE(f.server.connectionCount(), 0);
}

void TestLogin::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<bool>("onCancel");
    QTest::newRow("OK") << false;
    QTest::newRow("Cancel") << true;
}

// The focused button must win over the default one: with Cancel focused, Enter has to end the
// program even though OK is the default and the fields are ready for a login.
void TestLogin::enterPressesTheFocusedButton()
{
    QFETCH(bool, onCancel);
    AppFixture f;
    f.server.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();
    f.typeLogin(QStringLiteral("ann"), QStringLiteral("secret"), f.server.address());
    QPushButton* button = onCancel ? start.Cancel : start.ok;
    button->setFocus();
    QTRY_VERIFY(button->hasFocus());
    QTest::keyClick(button, Qt::Key_Return);
    if (onCancel) {
        QVERIFY(f.app().Terminated());
        // A login queued by mistake would run here and show up in the connection count.
        QCoreApplication::processEvents();
        QCOMPARE(f.server.connectionCount(), 0);
        QVERIFY(!start.LoggedIn());
    } else {
        QTRY_VERIFY(start.LoggedIn());
        QVERIFY(!f.app().Terminated());
    }
}

void TestLogin::cancelEndsAWaitingLogin_data()
{
    QTest::addColumn<bool>("byKey"); // Space on the focused button, or a click
    QTest::addColumn<QString>("script");
    QTest::newRow("click, no greeting") << false << "STALL";
    QTest::newRow("Space, no greeting") << true << "STALL";
    // The reply keeps arriving in small portions, so Cancel must also work while data flows and
    // not only during silence.
    QTest::newRow("click, crawling reply")
        << false
        << "S: +OK ready\nC: CAPA\nS: -ERR unknown command\nC: USER ann\nSLOW 100: +OK " +
               QString(200, QLatin1Char('a')) + "\n";
}

// WMLoginRequest() returns only when the attempt is over, so the test cannot act after calling it.
// The poll timer does the pressing from within the wait, while the login is handling events.
void TestLogin::cancelEndsAWaitingLogin()
{
    QFETCH(bool, byKey);
    QFETCH(QString, script);
    AppFixture f;
    f.server.addScript(script);
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();
    // Ten seconds: far longer than Cancel may take to end the wait.
    start.watch().client().setTimeOut(1000);
    f.typeLogin(QStringLiteral("ann"), QStringLiteral("secret"), f.server.address());
    start.Cancel->setFocus();
    QString typedDuringWait;
    QTimer poll;
    poll.setInterval(AppFixture::TickMs);
    connect(&poll, &QTimer::timeout, &start, [&] {
        // The crawling server has begun its reply to USER.
        const bool crawling = script == QLatin1String("STALL") || !f.server.received(0).isEmpty();
        // Too early: the timer keeps running and tries again at its next tick.
        if (!start.Wait1->IsRunning() || !crawling)
            return;
        // Stopped before the keys are sent, so that events handled on the way cannot run this
        // block a second time.
        poll.stop();
        // Everything else is still held back while the server thinks.
        QTest::keyClick(start.userid, Qt::Key_X);
        typedDuringWait = start.userid->text();
        if (byKey)
            QTest::keyClick(start.Cancel, Qt::Key_Space);
        else
            QTest::mouseClick(start.Cancel, Qt::LeftButton);
    });
    poll.start();
    // Called directly, with the timer already started; nothing after this line runs until Cancel
    // or the time limit has ended the wait.
    start.WMLoginRequest();
    QVERIFY(f.app().Terminated());
    // The X typed during the wait must not arrive. The text stays empty if the poll never got to
    // its press, so this also proves that the block ran.
    QCOMPARE(typedDuringWait, QStringLiteral("ann"));
    QVERIFY(!start.LoggedIn());
    QVERIFY(!f.settingsText().contains(QStringLiteral("MailAccountName")));
}

void TestLogin::badAddressThenCorrected()
{
    AppFixture f;
    f.server.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();
    f.typeLogin(QStringLiteral("ann"), QStringLiteral("secret"), QStringLiteral("127.0.0.1:70000"));
    f.pressOk();
    QVERIFY(start.ok->isEnabled());
    QCOMPARE(f.dialogs.messages,
             QStringList{QStringLiteral("Cannot convert host address : 127.0.0.1:70000")});
    // The outcome is kept after the attempt, which is why the second attempt has to start with a
    // fresh one.
    QVERIFY(start.LastLoginOutcome().badAddress);

    // The first attempt's outcome does not decide the second.
    start.Addressc->lineEdit()->clear();
    QTest::keyClicks(start.Addressc->lineEdit(), f.server.address());
    // The user ID and password are not typed again: a bad address leaves both in place.
    QTest::mouseClick(start.ok, Qt::LeftButton);
    QTRY_VERIFY(start.LoggedIn());
    QVERIFY(!start.LastLoginOutcome().badAddress);
    // Still the one box from the first attempt; the mailbox is empty, so the first check adds
    // none.
    QCOMPARE(f.dialogs.messages.size(), 1);
    QTRY_VERIFY(f.app().IsMinimized());
}

void TestLogin::cancelContactsNoServer_data()
{
    QTest::addColumn<bool>("typedFirst");
    QTest::newRow("ready") << false;
    QTest::newRow("fields filled") << true;
}

void TestLogin::cancelContactsNoServer()
{
    QFETCH(bool, typedFirst);
    AppFixture f;
    f.server.serveMailbox(QStringLiteral("ann"), QStringLiteral("secret"));
    f.create();
    QVERIFY(f.show());
    // With the fields filled a login could succeed, so the zero count below shows that Cancel
    // starts none even then.
    if (typedFirst)
        f.typeLogin(QStringLiteral("ann"), QStringLiteral("secret"), f.server.address());
    QTest::mouseClick(f.start().Cancel, Qt::LeftButton);
    QVERIFY(f.app().Terminated());
    QCoreApplication::processEvents();
    QCOMPARE(f.server.connectionCount(), 0);
}

namespace {
// The store as a run with "Save my password" left it; "Dimensions" holds
// the password in the form earlier versions wrote ("abcd").
QByteArray savedPasswordSettings(const QString& address)
{
    // The address appears twice: as the last one used and as the only entry of the address list,
    // whose count is therefore 1. It is passed in because the server's address is known only while
    // the test runs.
    return "[HKEY_CURRENT_USER\\Software\\PLK_Postlark]\n"
           "\"LastIP\"=\"" +
           address.toUtf8() +
           "\"\n"
           "\"IPAddressCount\"=\"1\"\n"
           "\"IPAddress0\"=\"" +
           address.toUtf8() +
           "\"\n"
           "\"MailAccountName\"=\"ann\"\n"
           "\"Interval\"=\"5\"\n"
           "\"AskMe\"=\"True\"\n\"Beep\"=\"True\"\n\"PopUp\"=\"True\"\n"
           "\"SavePass\"=\"True\"\n"
           "\"Dimensions\"=\"0409709809910400\"\n";
}
} // namespace

void TestLogin::savedPasswordLogsInByItself()
{
    AppFixture f;
    f.server.serveMailbox(QStringLiteral("ann"), QStringLiteral("abcd"));
    // The settings go in through create() because the forms read them as they are built; the box,
    // the cover panel and the password are checked before anything is shown.
    f.create(savedPasswordSettings(f.server.address()));
    TStart& start = f.start();
    QVERIFY(f.form1().SavePassWd->isChecked());
    // isHidden() is asked because the window is not shown yet: isVisible() would be false for
    // every child, whatever its own state.
    QVERIFY(!start.CoverPnl->isHidden());
    QCOMPARE(start.password->text(), QStringLiteral("abcd"));

    // Nothing is typed or pressed from here on; showing the window has to start the login.
    f.startup->Show();
    QTRY_VERIFY(start.LoggedIn());
    QTRY_VERIFY(f.app().IsMinimized());
    QVERIFY(f.dialogs.messages.isEmpty());
    // Index 2 is the PASS line, after CAPA and USER.
    QCOMPARE(f.server.received(0).value(2), QByteArray("PASS abcd\r\n"));
}

void TestLogin::failedAutomaticLoginIsNotRepeated()
{
    AppFixture f;
    // The server expects another password than the stored one, so the automatic login is refused.
    f.server.serveMailbox(QStringLiteral("ann"), QStringLiteral("other"));
    f.create(savedPasswordSettings(f.server.address()));
    TStart& start = f.start();
    f.startup->Show();
    QTRY_VERIFY(!f.dialogs.messages.isEmpty());
    // The box appears while the attempt is still running; only when OK is enabled again has it
    // finished.
    QTRY_VERIFY(start.ok->isEnabled());

    QCOMPARE(f.dialogs.messages, QStringList{QStringLiteral("Authorisation failed for user : ann")});
    // The cover has to go after the failure, so that the user can reach the fields and correct
    // them. They still hold the stored values.
    QVERIFY(start.CoverPnl->isHidden());
    QCOMPARE(start.userid->text(), QStringLiteral("ann"));
    QCOMPARE(start.Addressc->currentText(), f.server.address());

    // Activations after the box bring no second automatic attempt.
    start.FormActivate();
    // Hiding and showing brings a real activation from the window system, besides the direct call
    // above.
    start.hide();
    start.show();
    QVERIFY(QTest::qWaitForWindowActive(&start));
    QCoreApplication::processEvents();
    // One connection in all: a repeat at each activation would keep sending a password that was
    // already refused.
    QCOMPARE(f.server.connectionCount(), 1);
    QVERIFY(!start.LoggedIn());
}

void TestLogin::reportDuringTrayCheckLeavesHiddenWindowAlone()
{
    AppFixture f;
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();
    QVERIFY(f.loginToMailbox());
    QVERIFY(!start.isVisible());

    // The password changed on the server: "&Check Now" reports it as at
    // login, and the exchange goes on to its QUIT.
    f.server.serveMailbox(QStringLiteral("ann"), QStringLiteral("changed"));
    // Connections are numbered from 0, so the count before the check is the index of the next one:
    // with 1 made so far, the check is received(1).
    const int before = f.server.connectionCount();
    start.CheckNow1Click();
    QCOMPARE(f.dialogs.messages.value(0), QStringLiteral("Authorisation failed for user : ann"));
    // At login the same report leaves the focus in a visible window; here the window must stay
    // hidden and its password unchanged.
    QVERIFY(!start.isVisible());
    QCOMPARE(start.password->text(), QStringLiteral("secret"));
    QCOMPARE(f.server.connectionCount(), before + 1);
    QCOMPARE(f.server.received(before).last(), QByteArray("QUIT\r\n"));
    QCOMPARE(start.watch().client().ProtocolState(), pop3Disconnected);
    // A failed check does not end the periodic ones.
    QVERIFY(start.Timer1->isActive());
}

// An exception thrown in the middle of an attempt must still undo its temporary state: OK enabled,
// the cover gone and the exchange no longer running. Otherwise the window could not be used for
// another try.
void TestLogin::errorDuringLoginLeavesTheWindowReady()
{
    AppFixture f;
    f.server.addScript(script("+OK", "-ERR Password failed for ann"));
    f.create();
    QVERIFY(f.show());
    TStart& start = f.start();
    f.typeLogin(QStringLiteral("ann"), QStringLiteral("pw"), f.server.address());
    // Thrown from the box that reports the refused password, so it passes through the login code
    // while the attempt is open.
    f.dialogs.onShow = [](const QString&) { throw std::runtime_error("the line broke"); };
    // Called directly and not through a click, because Qt does not support exceptions passing
    // through its event handling; this way it reaches the macro.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, start.WMLoginRequest());
    QVERIFY(start.ok->isEnabled());
    QVERIFY(!start.CoverPnl->isVisible());
    QVERIFY(!start.exchange().isRunning());
    QVERIFY(!start.LoggedIn());
}

void TestLogin::activationDuringFirstCheckKeepsTheCounts()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    // Each box of the first check hands the activation back to the login
    // window when it closes.
    f.dialogs.onShow = [&](const QString&) { f.start().FormActivate(); };
    // Three mails bring three boxes, so FormActivate() runs three times within one check. If an
    // activation set the counts back to their starting values, mails would be announced again.
    QVERIFY(f.loginToMailbox(AppFixture::mails(3)));
    QCOMPARE(f.dialogs.messages.size(), 3);
    QCOMPARE(f.start().watch().NextToPop(), 4);
    QCOMPARE(f.start().watch().MailCount(), 3);

    // A further check of the same three mails: the next to announce is number 4, so no box is
    // added and the total stays at 3.
    f.start().Timer1Timer();
    QCOMPARE(f.dialogs.messages.size(), 3);
}

// Supplies main() with the application object the widgets need. The .moc file is included after it
// because a Q_OBJECT class declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
