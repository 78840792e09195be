// The settings window's Mailboxes page and its window for adding or changing a mailbox, on a
// real settings file, with a recording probe in place of the login and a recording server
// lookup: a mailbox is kept only after the login took it, a refused one never goes out, Change
// keeps the saved password, Switch off and Remove act on the list; a mail address with no
// server address is looked up first, and a lookup that ends without a server changes nothing.
#include "fakedialogs.h"
#include "fakelauncher.h"
#include "settings/form1.h"
#include "settings/mailboxespage.h"
#include "settings/mailboxlist.h"
#include "settings/mailboxprobe.h"
#include "settings/mailboxwindow.h"
#include "settings/serverfinder.h"
#include "settings/settings.h"
#include "settings/settingsstore.h"
#include "settingsfiles.h"
#include "settingsrun.h"
#include "settingstestenv.h"

#include "platform/wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Answers each login from a script and records what it was asked.
class FakeProbe : public IMailboxProbe
{
public:
    // Nothing is contacted: the call notes its arguments and returns the scripted answer at once.
    // The lists asked, found, coverShown and coverText grow by one entry per login, so the same
    // index in each describes the same login.
    MailboxProbeResult logIn(const SavedMailbox& mailbox, const QString& password, bool addressFound) override
    {
        asked.append({mailbox, password});
        found.append(addressFound);
        // The window is read here because the cover is up only while the login runs; once the
        // click on OK has returned it is gone. Without a window the entries are false and an empty
        // text, which keeps the lists in step.
        coverShown.append(window && window->Cover->isVisible() && !window->OkBtn->isEnabled());
        coverText.append(window ? window->Cover->text() : QString());
        return answer;
    }
    // A mailbox that signs in: recorded with the index it changes.
    MailboxProbeResult signIn(const SavedMailbox& mailbox, int index, bool, QWidget&,
                              const std::function<void(const QString&)>&) override
    {
        // A sign-in goes into its own list, so a test that expects no login by password can still
        // look at asked alone.
        signedIn.append({mailbox, index});
        return signInAnswer;
    }
    // signIn() answers within its own call, so there is no sign-in left waiting that a cancel
    // could end.
    bool cancelSignIn() override { return false; }
    QList<std::pair<SavedMailbox, QString>> asked;
    QList<std::pair<SavedMailbox, int>> signedIn;
    QList<bool> coverShown;
    QStringList coverText;
    QList<bool> found; // whether each login was to a found server
    // A login succeeds unless the test replaces this. The values are taken in the order logged in,
    // field to focus, whether to clear the password.
    MailboxProbeResult answer{true};
    MailboxProbeResult signInAnswer{true};
    // Set by Fixture::open() and not owned. It is not reset when the window goes, so it is good
    // only from one opening until that window closes.
    MailboxWindow* window = nullptr;
};

// Looks servers up from a script inside the window's wait, as the program's
// lookup does, and records what it was asked and what the window showed
// meanwhile. A held lookup runs until cancel().
class FakeFinder : public IServerFinder
{
public:
    bool wanted(const QString& serverAddress, const QString& userId) const override
    {
        return serverAddress.trimmed().isEmpty() && userId.contains(QLatin1Char('@'));
    }
    // Returns only when the run it starts in the wait has been stopped, either by the timer below
    // or by cancel(). The caller is therefore held inside a turning event loop, where clicks still
    // arrive.
    FoundServer find(TWait& wait, const QString& mailAddress,
                     const std::function<void(const QString&)>& progress) override
    {
        asked.append(mailAddress);
        m_wait = &wait;
        // Cleared at each start, or a lookup after a cancelled one would come back as cancelled
        // too.
        m_cancelled = false;
        progress(QStringLiteral("Looking up %1: DNS...").arg(mailAddress.section(QLatin1Char('@'), 1)));
        wait.RunOwned(
            [this](int id) {
                // The id is kept for cancel(), which can be called from a click while find() is
                // still on the stack.
                m_runId = id;
                // The zero timer fires once the wait's event loop turns, so what follows runs in
                // the middle of the lookup and not before it. With the wait as its context, the
                // timer is dropped if the wait goes first.
                QTimer::singleShot(0, m_wait, [this] {
                    seen.append(window ? QStringList{window->Cover->isVisible() ? "covered" : "uncovered",
                                                     window->Cover->text(),
                                                     window->OkBtn->isEnabled() ? "ok" : "no ok",
                                                     window->CancelBtn->isEnabled() ? "cancel" : "no cancel"}
                                             .join(QLatin1Char('|'))
                                       : QString());
                    // Called after the window's state was recorded, so seen shows the lookup
                    // before the script interferes with it.
                    if (whileRunning)
                        whileRunning();
                    // With hold set nothing here ends the run, which leaves cancel() as the way
                    // out. A Cancel button that did not reach the finder would then be noticed.
                    if (!hold)
                        m_wait->StopRun(m_runId);
                });
            },
            TWait::Limit::Untimed);
        // From here isRunning() is false and a late cancel() has no finished run to stop.
        m_runId = 0;
        // Looked at before the scripted answer, which a cancelled lookup ignores. The result has
        // no address and no text, so the window has nothing to tell.
        if (m_cancelled)
            return {false, true, {}, {}};
        // Only a finding goes to the cover, where it stays during the login that follows. The text
        // of a failed lookup is handed back in the answer for the window to tell.
        if (answer.found)
            progress(answer.text);
        return answer;
    }
    bool isRunning() const override { return m_runId != 0; }
    void cancel() override
    {
        // The flag is set before the run is stopped, because find() reads it as soon as its wait
        // returns. Outside a lookup only the flag changes, and the next find() clears it.
        m_cancelled = true;
        if (m_runId)
            m_wait->StopRun(m_runId);
    }

    FoundServer answer;
    bool hold = false;                  // runs until cancel()
    std::function<void()> whileRunning; // once the wait turns
    QStringList asked;
    QStringList seen; // "covered|<cover text>|ok|cancel" as the lookup ran
    MailboxWindow* window = nullptr;

private:
    // Borrowed from the caller of find(). cancel() uses it only while m_runId is not 0, that is,
    // while that call is still running.
    TWait* m_wait = nullptr;
    int m_runId = 0;
    bool m_cancelled = false;
};

// The settings window over a settings file whose login window's mailbox is jo@first.example.
struct Fixture : SettingsRun
{
    explicit Fixture(const QString& file) : SettingsRun(file)
    {
        start();
        logIn("first.example", "jo");
        form1.setMailboxes(settings.mailboxList(), probe, finder);
        // The tests press the page's buttons with mouse events and ask whether its window is
        // visible, so the tab has to be in front and the form shown.
        form1.PageControl1->setCurrentWidget(form1.MailboxesTab);
        form1.show();
    }
    MailboxesPage& page() { return *form1.MailboxesTab; }
    MailboxList& list() { return settings.mailboxList(); }

    // Add or Change pressed: the window it opens.
    MailboxWindow* open(QPushButton* button)
    {
        // The click returns with the window already open and does not wait for it to close;
        // otherwise no test could fill in the fields.
        QTest::mouseClick(button, Qt::LeftButton);
        // Null if the button opened nothing. The search takes a window of that class, so a test
        // that opens a second one first waits until the earlier one is gone.
        probe.window = page().findChild<MailboxWindow*>();
        finder.window = probe.window;
        return probe.window;
    }
    // The rows as "server|user|login|on".
    QStringList rows() const
    {
        // Read from the tree on the page and not from the list, so a comparison also shows that
        // the page followed a change. A row looks like "first.example|jo|Password|On".
        QStringList out;
        QTreeWidget* tree = form1.MailboxesTab->MailboxTree;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = tree->topLevelItem(i);
            out.append(QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join('|'));
        }
        return out;
    }

    FakeProbe probe;
    FakeFinder finder;
};

// All four fields are overwritten: a call without a name empties the name field, which matters
// when a mailbox with a name is being changed.
void fill(MailboxWindow* window, const QString& address, const QString& user, const QString& password,
          const QString& name = {})
{
    window->Address->setText(address);
    window->UserId->setText(user);
    window->Password->setText(password);
    window->MailboxName->setText(name);
}

} // namespace

class TestMailboxesPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each of its data rows, so every row starts with an
    // environment of its own and no mailboxes left from the row before.
    void init()
    {
        m_env = std::make_unique<SettingsTestEnv>();
        QVERIFY(m_env->isValid());
    }
    // Also called after a failed check, so a row that stops early still gives up its environment.
    void cleanup() { m_env.reset(); }

    void pageShowsTheListWithTheLoginWindowsFirst();
    void addKeepsOnlyWhatLoggedIn_data();
    void addKeepsOnlyWhatLoggedIn();
    void refusedBeforeAnyLogin_data();
    void refusedBeforeAnyLogin();
    void changeKeepsOrReplacesThePassword();
    void lookupFillsTheAddressForTheLogin();
    void lookupWithoutAServerChangesNothing_data();
    void lookupWithoutAServerChangesNothing();
    void foundAddressCountsAsFoundUntilChanged();
    void switchOffAndRemove();
    void mailboxThatCannotBeSavedIsTold();

private:
    std::unique_ptr<SettingsTestEnv> m_env;
};

void TestMailboxesPage::pageShowsTheListWithTheLoginWindowsFirst()
{
    {
        // A run without a login, where row 0 holds only a placeholder. The block ends this run
        // before the fixture below opens the same settings file.
        SettingsRun fresh(m_env->settingsFile());
        fresh.start();
        FakeProbe probe;
        FakeFinder finder;
        fresh.form1.setMailboxes(fresh.settings.mailboxList(), probe, finder);
        QCOMPARE(fresh.form1.MailboxesTab->MailboxTree->topLevelItem(0)->text(0),
                 QStringLiteral("(not logged in yet)"));
    }
    Fixture f(m_env->settingsFile());
    QCOMPARE(f.form1.PageControl1->tabText(f.form1.PageControl1->indexOf(f.form1.MailboxesTab)),
             QStringLiteral("Mailboxes"));
    // Added through the list while the page is already showing, so the rows below also check that
    // the page follows. The fourth value is the switch, here off, hence "Off" in the row.
    QVERIFY(f.list().add({"pop3s://b.example", "kim", false, false, "Work"}, "pw"));
    QCOMPARE(f.rows(), (QStringList{"first.example|jo|Password|On", "pop3s://b.example|kim|Password|Off"}));
    // The first row is changed in the login window only.
    f.page().selectIndex(0);
    QVERIFY(f.page().AddBtn->isEnabled());
    for (QPushButton* b : {f.page().ChangeBtn, f.page().SwitchBtn, f.page().RemoveBtn})
        QVERIFY(!b->isEnabled());
    f.page().selectIndex(1);
    QVERIFY(f.page().ChangeBtn->isEnabled() && f.page().RemoveBtn->isEnabled());
    // The button names what it would do, not the present state: a mailbox that is off offers to be
    // switched on. The & marks the access key.
    QCOMPARE(f.page().SwitchBtn->text(), QStringLiteral("Switch o&n"));
    // The name has no column of its own; it is found in the tool tip of the row.
    QCOMPARE(f.page().MailboxTree->topLevelItem(1)->toolTip(0), QStringLiteral("Work"));
}

void TestMailboxesPage::addKeepsOnlyWhatLoggedIn_data()
{
    using Focus = MailboxProbeResult::Focus;
    QTest::addColumn<bool>("loggedIn");
    // Carried as a number and turned back into the enum where the answer is built.
    QTest::addColumn<int>("focus");
    QTest::addColumn<bool>("clearPassword");
    QTest::addColumn<QString>("focused"); // the field's object name
    QTest::newRow("logged in") << true << int(Focus::None) << false << "";
    QTest::newRow("password refused") << false << int(Focus::Password) << false << "Password";
    // Clears the password but puts the focus on the user id, so the test can tell the two
    // instructions apart.
    QTest::newRow("empty password") << false << int(Focus::UserId) << true << "UserId";
    QTest::newRow("no connection") << false << int(Focus::Address) << false << "Address";
}

void TestMailboxesPage::addKeepsOnlyWhatLoggedIn()
{
    QFETCH(bool, loggedIn);
    QFETCH(int, focus);
    QFETCH(bool, clearPassword);
    QFETCH(QString, focused);
    Fixture f(m_env->settingsFile());
    f.probe.answer = {loggedIn, MailboxProbeResult::Focus(focus), clearPassword};
    MailboxWindow* window = f.open(f.page().AddBtn);
    QVERIFY(window);
    // The checks on visibility and focus further down need the window to be on the screen first.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QStringLiteral("Add a mailbox"));
    // The spaces around the address are deliberate: the login and the saved row must both have
    // "pop.b.example" without them.
    fill(window, " pop.b.example ", "kim", "s3cret", "Work");
    // Taken just before OK. A refused login must leave the file equal to this, byte for byte.
    const QByteArray before = readAll(m_env->settingsFile());
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);

    QCOMPARE(f.probe.asked.size(), 1);
    // A new mailbox signs in with a password and is switched on, though the test set neither.
    QCOMPARE(f.probe.asked.first().first, (SavedMailbox{"pop.b.example", "kim", false, true, "Work"}));
    QCOMPARE(f.probe.asked.first().second, QStringLiteral("s3cret"));
    // During the login the cover was up and OK could not be pressed a second time; after it the
    // cover must be down again, as checked below.
    QCOMPARE(f.probe.coverShown, QList<bool>{true});
    QCOMPARE(f.probe.coverText, QStringList{"Connecting to mail server..."});
    QCOMPARE(f.probe.found, QList<bool>{false}); // typed, so not looked up
    QVERIFY(f.finder.asked.isEmpty());
    QVERIFY(!window->Cover->isVisible());
    QVERIFY(f.dialogs.messages.isEmpty()); // the probe tells the failures, not the window
    if (loggedIn) {
        // Polled, since a closed window may be deleted only when the event loop turns again.
        QTRY_VERIFY(!f.page().findChild<MailboxWindow*>());
        QCOMPARE(f.rows().last(), QStringLiteral("pop.b.example|kim|Password|On"));
        // Index 0 is the login window's mailbox, so the first one added has index 1.
        QCOMPARE(f.settings.mailboxPassword(1), QStringLiteral("s3cret"));
        QVERIFY(!readAll(m_env->settingsFile()).contains("s3cret"));
        return;
    }
    QVERIFY(window->isVisible());
    QVERIFY(window->OkBtn->isEnabled());
    // Asks the window which of its fields holds the focus, which works even if the desktop has not
    // made the window the active one.
    QCOMPARE(window->focusWidget()->objectName(), focused);
    QCOMPARE(window->Password->text(), clearPassword ? QString() : QStringLiteral("s3cret"));
    QCOMPARE(readAll(m_env->settingsFile()), before);
    QCOMPARE(f.list().count(), 1);
    // Cancel leaves the list as it was.
    QTest::mouseClick(window->CancelBtn, Qt::LeftButton);
    QTRY_VERIFY(!f.page().findChild<MailboxWindow*>());
    QCOMPARE(f.list().count(), 1);
}

void TestMailboxesPage::refusedBeforeAnyLogin_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("focused");
    // "B.example:110" and "b.example" are the same server: case does not count in a host name, and
    // 110 is the port used when none is given.
    QTest::newRow("the same mailbox") << "B.example:110"
                                      << "kim"
                                      << "kim@b.example is in the list of mailboxes already."
                                      << "Address";
    // The prefix asks for STLS on the usual port, so it is still the server the login window uses;
    // writing it differently does not make a second mailbox.
    QTest::newRow("the login window's") << "pop3+stls://first.example"
                                        << "jo"
                                        << "jo@first.example is the login window's mailbox already."
                                        << "Address";
    // "kim" has no @, so no lookup is started and the empty address is refused directly.
    QTest::newRow("no address") << ""
                                << "kim"
                                << "Please enter the server address."
                                << "Address";
    QTest::newRow("no user") << "c.example"
                             << ""
                             << "Please enter the user id."
                             << "UserId";
}

void TestMailboxesPage::refusedBeforeAnyLogin()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, told);
    QFETCH(QString, focused);
    Fixture f(m_env->settingsFile());
    // Put into the list directly, without a login, so the probe's record is still empty when the
    // window is tried.
    QVERIFY(f.list().add({"b.example", "kim", false, true, {}}, "pw"));
    MailboxWindow* window = f.open(f.page().AddBtn);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    fill(window, address, user, "pw2");
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QCOMPARE(f.dialogs.messages, QStringList{told});
    QVERIFY(f.probe.asked.isEmpty());
    QCOMPARE(window->focusWidget()->objectName(), focused);
    QCOMPARE(f.list().count(), 2);
}

void TestMailboxesPage::changeKeepsOrReplacesThePassword()
{
    Fixture f(m_env->settingsFile());
    QVERIFY(f.list().add({"b.example", "kim", false, true, {}}, "old pw"));
    f.page().selectIndex(1);
    MailboxWindow* window = f.open(f.page().ChangeBtn);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), QStringLiteral("Change the mailbox"));
    QCOMPARE(window->Address->text(), QStringLiteral("b.example"));
    QCOMPARE(window->UserId->text(), QStringLiteral("kim"));
    // The saved password is not shown. The empty field stands for "unchanged", which the next
    // steps rely on.
    QCOMPARE(window->Password->text(), QString());
    // The password left empty: the saved one logs in and stays.
    window->MailboxName->setText("Home");
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QTRY_VERIFY(!f.page().findChild<MailboxWindow*>());
    QCOMPARE(f.probe.asked.last().second, QStringLiteral("old pw"));
    QCOMPARE(f.list().entry(1).name, QStringLiteral("Home"));
    QCOMPARE(f.settings.mailboxPassword(1), QStringLiteral("old pw"));

    // A new password, to another server: logged in with, then kept.
    f.page().selectIndex(1);
    window = f.open(f.page().ChangeBtn);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    fill(window, "pop3s://b.example", "kim", "new pw", "Home");
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QTRY_VERIFY(!f.page().findChild<MailboxWindow*>());
    QCOMPARE(f.probe.asked.last(),
             std::make_pair(SavedMailbox{"pop3s://b.example", "kim", false, true, "Home"},
                            QStringLiteral("new pw")));
    QCOMPARE(f.rows().last(), QStringLiteral("pop3s://b.example|kim|Password|On"));
    QCOMPARE(f.settings.mailboxPassword(1), QStringLiteral("new pw"));
    QVERIFY(f.dialogs.messages.isEmpty());
}

void TestMailboxesPage::lookupFillsTheAddressForTheLogin()
{
    Fixture f(m_env->settingsFile());
    // The values are found, cancelled, address and text. The address goes into the field and the
    // text onto the cover.
    f.finder.answer = {true, false, "pop3s://pop.b.example", "Found: pop3s://pop.b.example (by DNS)"};
    MailboxWindow* window = f.open(f.page().AddBtn);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // A single space counts as no address, so the lookup starts just as it does for an empty
    // field.
    fill(window, " ", "kim@b.example", "s3cret", "Work");
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);

    QCOMPARE(f.finder.asked, QStringList{"kim@b.example"});
    // While it ran: each step on the cover, and only Cancel to press.
    QCOMPARE(f.finder.seen, QStringList{"covered|Looking up b.example: DNS...|no ok|cancel"});
    // The login goes to the server found, the finding on the cover meanwhile.
    QCOMPARE(f.probe.asked.size(), 1);
    // Only the address is filled in from the lookup; the user id stays the whole mail address.
    QCOMPARE(f.probe.asked.first().first,
             (SavedMailbox{"pop3s://pop.b.example", "kim@b.example", false, true, "Work"}));
    QCOMPARE(f.probe.found, QList<bool>{true});
    QCOMPARE(f.probe.coverText, QStringList{"Found: pop3s://pop.b.example (by DNS)"});
    QTRY_VERIFY(!f.page().findChild<MailboxWindow*>());
    QCOMPARE(f.rows().last(), QStringLiteral("pop3s://pop.b.example|kim@b.example|Password|On"));
    QVERIFY(f.dialogs.messages.isEmpty());

    // The same mailbox found again is refused before any login.
    window = f.open(f.page().AddBtn);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    fill(window, "", "kim@b.example", "s3cret");
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    // The lookup has to run again, because the mailbox can be recognised as a known one only when
    // its server is known.
    QCOMPARE(f.finder.asked.size(), 2);
    QCOMPARE(f.dialogs.messages, QStringList{"Work is in the list of mailboxes already."});
    QCOMPARE(f.probe.asked.size(), 1);
    QCOMPARE(window->Address->text(), QStringLiteral("pop3s://pop.b.example"));
    QVERIFY(!window->Cover->isVisible());
    // The usual text is back, or a later login to a typed address would show the old finding.
    QCOMPARE(window->Cover->text(), QStringLiteral("Connecting to mail server..."));
    QVERIFY(window->OkBtn->isEnabled());
}

void TestMailboxesPage::lookupWithoutAServerChangesNothing_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<QStringList>("told");
    const QString tried = "No POP3 server found for b.example: DNS, autoconfiguration and pop/mail names "
                          "tried; please type the server address";
    QTest::newRow("nothing found") << false << QStringList{tried};
    // The user ended it, so no message is expected.
    QTest::newRow("cancelled") << true << QStringList{};
}

void TestMailboxesPage::lookupWithoutAServerChangesNothing()
{
    QFETCH(bool, cancelled);
    QFETCH(QStringList, told);
    Fixture f(m_env->settingsFile());
    if (cancelled) {
        // Keeps the lookup running until the click below ends it.
        f.finder.hold = true;
        // Cancel gets through the lookup's wait; the window stays.
        f.finder.whileRunning = [&f] { QTest::mouseClick(f.finder.window->CancelBtn, Qt::LeftButton); };
    } else {
        // The finder's own text is what the window must tell, word for word.
        f.finder.answer = {false, false, {}, told.first()};
    }
    MailboxWindow* window = f.open(f.page().AddBtn);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    fill(window, "", "kim@b.example", "s3cret", "Work");
    const QByteArray before = readAll(m_env->settingsFile());
    // The whole lookup, with its wait and any click on Cancel inside it, is over when this
    // returns.
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);

    QCOMPARE(f.finder.asked, QStringList{"kim@b.example"});
    QVERIFY(!f.finder.isRunning());
    QCOMPARE(f.dialogs.messages, told);
    QVERIFY(f.probe.asked.isEmpty());
    QVERIFY(window->isVisible());
    // What the user typed, as typed.
    QCOMPARE(window->Address->text(), QString());
    QCOMPARE(window->UserId->text(), QStringLiteral("kim@b.example"));
    QCOMPARE(window->Password->text(), QStringLiteral("s3cret"));
    QCOMPARE(window->MailboxName->text(), QStringLiteral("Work"));
    // The address is what the user has to type next.
    QCOMPARE(window->focusWidget()->objectName(), QStringLiteral("Address"));
    QVERIFY(!window->Cover->isVisible());
    QCOMPARE(window->Cover->text(), QStringLiteral("Connecting to mail server..."));
    QVERIFY(window->OkBtn->isEnabled() && window->CancelBtn->isEnabled());
    QCOMPARE(readAll(m_env->settingsFile()), before);
    QCOMPARE(f.list().count(), 1);

    // Outside a lookup Cancel closes the window.
    QTest::mouseClick(window->CancelBtn, Qt::LeftButton);
    QTRY_VERIFY(!f.page().findChild<MailboxWindow*>());
    QCOMPARE(f.list().count(), 1);
}

// The address found counts as found, for the certificate's check, only while
// the field holds it; a typed address is never looked up again.
void TestMailboxesPage::foundAddressCountsAsFoundUntilChanged()
{
    Fixture f(m_env->settingsFile());
    f.finder.answer = {true, false, "pop3s://pop.b.example", "Found: pop3s://pop.b.example (by DNS)"};
    // Each login is refused, so the same window stays open and OK can be pressed three times in a
    // row.
    f.probe.answer = {false, MailboxProbeResult::Focus::Password, false};
    MailboxWindow* window = f.open(f.page().AddBtn);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    fill(window, "", "kim@b.example", "wrong");
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QCOMPARE(window->Address->text(), QStringLiteral("pop3s://pop.b.example"));
    QCOMPARE(window->focusWidget()->objectName(), QStringLiteral("Password"));

    // Only the password changes. The field still holds the address found, so the second login
    // counts as found without another lookup.
    window->Password->setText("right");
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    // 995 is the port pop3s uses anyway, so the server is the same; but the text is no longer the
    // one found, and the third login counts as typed.
    window->Address->setText("pop3s://pop.b.example:995");
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    QCOMPARE(f.finder.asked.size(), 1);
    QCOMPARE(f.probe.found, (QList<bool>{true, true, false}));
    QCOMPARE(f.probe.asked.at(1).first.address, QStringLiteral("pop3s://pop.b.example"));
    QCOMPARE(f.probe.asked.at(1).second, QStringLiteral("right"));
    // The finding is on the cover only for the login straight after the lookup. The second login
    // shows the usual text although its address still counts as found.
    QCOMPARE(f.probe.coverText,
             (QStringList{"Found: pop3s://pop.b.example (by DNS)", "Connecting to mail server...",
                          "Connecting to mail server..."}));
}

void TestMailboxesPage::switchOffAndRemove()
{
    Fixture f(m_env->settingsFile());
    // These two become index 1 and 2 in the list, and Mailbox2 and Mailbox3 in the file.
    QVERIFY(f.list().add({"b.example", "kim", false, true, {}}, "pw-b"));
    QVERIFY(f.list().add({"c.example", "lu", false, true, {}}, "pw-c"));
    f.page().selectIndex(1);
    QTest::mouseClick(f.page().SwitchBtn, Qt::LeftButton);
    QCOMPARE(f.rows().at(1), QStringLiteral("b.example|kim|Password|Off"));
    // The selection must outlive the refresh of the rows, since Remove below acts on it without
    // selecting again.
    QCOMPARE(f.page().selectedIndex(), 1);
    QCOMPARE(f.page().SwitchBtn->text(), QStringLiteral("Switch o&n"));
    QVERIFY(readAll(m_env->settingsFile()).contains("\"Mailbox2Enabled\"=\"False\""));

    // Remove asks first, with No the default: Enter alone keeps the mailbox, and so does No.
    QTest::mouseClick(f.page().RemoveBtn, Qt::LeftButton);
    QCOMPARE(f.dialogs.riskQuestions,
             QStringList{"Remove the mailbox kim@b.example and its saved password?"});
    QVERIFY(f.dialogs.questions.isEmpty());
    QCOMPARE(f.list().count(), 3);
    // Used up in order: the first press is answered No and leaves three mailboxes, the second Yes
    // and leaves two.
    f.dialogs.riskAnswers = {false, true};
    QTest::mouseClick(f.page().RemoveBtn, Qt::LeftButton);
    QCOMPARE(f.list().count(), 3);
    QTest::mouseClick(f.page().RemoveBtn, Qt::LeftButton);
    QCOMPARE(f.rows(), (QStringList{"first.example|jo|Password|On", "c.example|lu|Password|On"}));
    // The group is gone and its number is not handed on: c.example stays Mailbox3 in the file
    // while it moves up to index 1 in the list.
    QVERIFY(!readAll(m_env->settingsFile()).contains("Mailbox2"));
    // The password is found under the new index, so it moved together with its mailbox.
    QCOMPARE(f.settings.mailboxPassword(1), QStringLiteral("pw-c"));
}

// The login went through, but the file cannot take the mailbox: the window
// says why and stays, and the list is as it was.
void TestMailboxesPage::mailboxThatCannotBeSavedIsTold()
{
    // A file so near the size the program reads that one more mailbox does not fit.
    const QByteArray filler(SettingsStore::MaxFileBytes - 400, 'x');
    // The header and the login window's mailbox have to fit into the 400 bytes left over; another
    // mailbox with its protected password does not.
    QVERIFY(writeAll(m_env->settingsFile(),
                     "; Postlark settings\n" + kHeader + "\"Filler\"=\"" + filler + "\"\n"));
    Fixture f(m_env->settingsFile());
    // The fixture's own login was saved without complaint, so the message counted below can only
    // come from the added mailbox.
    QVERIFY(f.dialogs.messages.isEmpty());
    MailboxWindow* window = f.open(f.page().AddBtn);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    fill(window, "b.example", "kim", "s3cret");
    QTest::mouseClick(window->OkBtn, Qt::LeftButton);
    // The login is done before the saving fails, so this is not one of the refusals made before
    // any login.
    QCOMPARE(f.probe.asked.size(), 1);
    QCOMPARE(f.dialogs.messages.size(), 1);
    // Only the start is compared; on a failure the whole message is printed.
    QVERIFY2(f.dialogs.messages.first().startsWith(
                 "The mailbox could not be saved : the settings would take more"),
             qPrintable(f.dialogs.messages.first()));
    QVERIFY(!f.dialogs.messages.first().contains("s3cret"));
    QVERIFY(window->isVisible());
    // The list, the page and the file are each checked, as a failed save could leave one of them
    // ahead of the others.
    QCOMPARE(f.list().count(), 1);
    QCOMPARE(f.rows().size(), 1);
    QVERIFY(!readAll(m_env->settingsFile()).contains("Mailbox2"));
}

QTEST_MAIN(TestMailboxesPage)
#include "tst_mailboxespage.moc"
