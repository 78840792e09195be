// The list of mailboxes in the settings file: an old file as one mailbox and written back as it
// was, mailboxes after the first across a restart with their passwords protected, groups that
// cannot be used kept as they stand, and the same mailbox refused twice.
#include "fakedialogs.h"
#include "fakelauncher.h"
#include "settings/form1.h"
#include "settings/mailboxlist.h"
#include "settings/settings.h"
#include "settings/settingsstore.h"
#include "settingsfiles.h"
#include "settingsrun.h"
#include "settingstestenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// A run whose settings are loaded.
struct Run : SettingsRun
{
    explicit Run(const QString& file) : SettingsRun(file) { start(); }
    MailboxList& list() { return settings.mailboxList(); }
};

SavedMailbox mailbox(const QString& address, const QString& user, bool enabled = true,
                     const QString& name = {})
{
    SavedMailbox entry;
    entry.address = address;
    entry.user = user;
    entry.enabled = enabled;
    entry.name = name;
    return entry;
}

// A file as the program wrote it before it kept more than one mailbox, the
// password in the legacy digit form ("pas").
const QByteArray kOldFile = "; Postlark settings\n" + kHeader +
                            "\"IPAddress0\"=\"pop.example.org\"\n"
                            "\"LastIP\"=\"pop.example.org\"\n"
                            "\"IPAddressCount\"=\"1\"\n"
                            "\"MailAccountName\"=\"jo\"\n"
                            "\"DefaultMailerPath\"=\"mutt\"\n"
                            "\"Interval\"=\"7\"\n"
                            "\"AskMe\"=\"True\"\n"
                            "\"Beep\"=\"False\"\n"
                            "\"Notify\"=\"False\"\n"
                            "\"PopUp\"=\"True\"\n"
                            "\"SavePass\"=\"True\"\n"
                            "\"Dimensions\"=\"03112097115000\"\n";

} // namespace

class TestMailboxList : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<SettingsTestEnv>();
        QVERIFY(m_env->isValid());
    }
    void cleanup() { m_env.reset(); }

    void oldFileIsOneMailboxAndStaysAsItWas();
    void mailboxesAcrossRestart();
    void brokenGroupIsKeptAsItStands_data();
    void brokenGroupIsKeptAsItStands();
    void valueNamesOfAGroup_data();
    void valueNamesOfAGroup();
    void loginWindowsMailboxInTheListStays();
    void sameMailboxIsRefused_data();
    void sameMailboxIsRefused();
    void passwordThatCannotBeProtectedWritesNothing_data();
    void passwordThatCannotBeProtectedWritesNothing();
    void listIsBounded();
    void largestNumberTaken();
    void signInKeepsItsTokenOnly();

private:
    QString file() const { return m_env->settingsFile(); }
    std::unique_ptr<SettingsTestEnv> m_env;
};

void TestMailboxList::oldFileIsOneMailboxAndStaysAsItWas()
{
    QVERIFY(writeAll(file(), kOldFile));
    Run run(file());
    QVERIFY(run.dialogs.messages.isEmpty());
    QCOMPARE(run.list().entries(), QList<SavedMailbox>{mailbox("pop.example.org", "jo")});
    QCOMPARE(run.settings.mailboxPassword(0), QStringLiteral("pas"));

    // A login to the same mailbox, a mailbox added and removed again: the
    // file is byte for byte the old one.
    run.logIn("pop.example.org", "jo");
    QVERIFY(run.list().add(mailbox("other.example.org", "kim"), "pw2"));
    QVERIFY(readAll(file()) != kOldFile);
    QVERIFY(run.list().remove(1));
    QCOMPARE(readAll(file()), kOldFile);
}

void TestMailboxList::mailboxesAcrossRestart()
{
    const QList<SavedMailbox> three{mailbox("pop.example.org", "jo"),
                                    mailbox("pop3s://mail.example.net", "kim", true, "Work"),
                                    mailbox("[::1]:1110", "jo", false)};
    {
        Run run(file());
        run.password->setText("first-pw");
        run.logIn("pop.example.org", "jo");
        QSignalSpy changed(&run.list(), &MailboxList::changed);
        QVERIFY(run.list().add(three.at(1), "kims pass"));
        QVERIFY(run.list().add(mailbox("[::1]:1110", "jo"), "third \"pw\""));
        QVERIFY(run.list().setEnabled(2, false));
        QCOMPARE(changed.size(), 3);
        QCOMPARE(run.list().entries(), three);
        QCOMPARE(run.settings.mailboxPassword(0), QStringLiteral("first-pw"));
    }
    const QByteArray bytes = readAll(file());
    QVERIFY(!bytes.contains("kims pass"));
    QVERIFY(!bytes.contains("third"));
    QVERIFY(bytes.contains("\"Mailbox2Dimensions\"=\"S1"));
    QVERIFY(bytes.contains("\"Mailbox3Dimensions\"=\"S1"));
    {
        Run run(file());
        QVERIFY(run.dialogs.messages.isEmpty());
        QCOMPARE(run.list().entries(), three);
        QString error;
        QCOMPARE(run.settings.mailboxPassword(1, &error), QStringLiteral("kims pass"));
        QCOMPARE(run.settings.mailboxPassword(2, &error), QStringLiteral("third \"pw\""));
        QCOMPARE(error, QString());
        // The second goes with its password; the third keeps its number.
        QVERIFY(run.list().remove(1));
        QVERIFY(run.list().add(mailbox("pop.example.org:995", "jo"), "p4"));
    }
    const QByteArray after = readAll(file());
    QVERIFY(!after.contains("Mailbox2"));
    QVERIFY(after.contains("\"Mailbox4Address\"=\"pop.example.org:995\""));
    Run run(file());
    QCOMPARE(run.list().entries(),
             (QList<SavedMailbox>{three.at(0), three.at(2), mailbox("pop.example.org:995", "jo")}));
    QCOMPARE(run.settings.mailboxPassword(2), QStringLiteral("p4"));
}

void TestMailboxList::brokenGroupIsKeptAsItStands_data()
{
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("told");
    const QByteArray good = "\"Mailbox3User\"=\"kim\"\n\"Mailbox3Dimensions\"=\"S1:AAAA\"\n";
    QTest::newRow("no address") << good << "no server address";
    QTest::newRow("blank address") << "\"Mailbox3Address\"=\"  \"\n" + good << "no server address";
    QTest::newRow("no user") << QByteArray("\"Mailbox3Address\"=\"b.example\"\n"
                                           "\"Mailbox3Dimensions\"=\"S1:AAAA\"\n")
                             << "no user id";
    QTest::newRow("other type") << "\"Mailbox3Address\"=hex:41,42\n" + good << "Mailbox3Address";
    QTest::newRow("switch not a truth")
        << "\"Mailbox3Address\"=\"b.example\"\n\"Mailbox3Enabled\"=\"yes\"\n" + good << "Mailbox3Enabled";
    QTest::newRow("password in the clear")
        << QByteArray("\"Mailbox3Address\"=\"b.example\"\n\"Mailbox3User\"=\"kim\"\n"
                      "\"Mailbox3Dimensions\"=\"secret\"\n")
        << "no known form";
    QTest::newRow("no password") << QByteArray(
                                        "\"Mailbox3Address\"=\"b.example\"\n\"mailbox3user\"=\"kim\"\n")
                                 << "no saved password";
    QTest::newRow("sign-in not a truth")
        << "\"Mailbox3Address\"=\"b.example\"\n\"Mailbox3SignIn\"=\"yes\"\n" + good << "Mailbox3SignIn";
    QTest::newRow("same as the one before")
        << QByteArray("\"Mailbox3Address\"=\"pop3+stls://A.example:110\"\n\"Mailbox3User\"=\"kim\"\n"
                      "\"Mailbox3Dimensions\"=\"S1:AAAA\"\n")
        << "kim@a.example";
}

// The file holds the first mailbox, a good second one and a third that
// cannot be used: the others load, the third is told once, left out, and
// its lines are written back as they stood while the list changes.
void TestMailboxList::brokenGroupIsKeptAsItStands()
{
    QFETCH(QByteArray, lines);
    QFETCH(QString, told);
    QString sealed;
    {
        Run run(file());
        run.logIn("first.example", "jo");
        QVERIFY(run.list().add(mailbox("a.example", "kim"), "pw-a"));
    }
    QVERIFY(writeAll(file(), readAll(file()) + lines));

    Run run(file());
    const QStringList naming = run.dialogs.messages.filter("Mailbox3");
    QCOMPARE(naming.size(), 1);
    QCOMPARE(run.dialogs.messages.size(), 1);
    QVERIFY2(naming.first().contains(told), qPrintable(naming.first()));
    QCOMPARE(run.list().entries(),
             (QList<SavedMailbox>{mailbox("first.example", "jo"), mailbox("a.example", "kim")}));
    QCOMPARE(run.settings.mailboxPassword(1), QStringLiteral("pw-a"));

    // Changes to the list leave the group alone; a new mailbox takes a number after it.
    QVERIFY(run.list().setEnabled(1, false));
    QVERIFY(run.list().add(mailbox("c.example", "lu"), "pw-c"));
    QVERIFY(run.list().remove(1));
    const QByteArray after = readAll(file());
    for (const QByteArray& line : lines.split('\n'))
        QVERIFY2(after.contains(line), line.constData());
    QVERIFY(after.contains("\"Mailbox4Address\"=\"c.example\""));
}

void TestMailboxList::valueNamesOfAGroup_data()
{
    QTest::addColumn<QString>("name"); // of a value holding a server address only
    QTest::addColumn<QString>(
        "group"); // the group it is read into, told as unusable; none: a value of its own
    QTest::newRow("as written") << "Mailbox3Address"
                                << "Mailbox3";
    QTest::newRow("in small letters") << "mailbox3address"
                                      << "Mailbox3";
    QTest::newRow("in capitals") << "MAILBOX3ADDRESS"
                                 << "Mailbox3";
    QTest::newRow("nine digits") << "Mailbox999999999Address"
                                 << "Mailbox999999999";
    QTest::newRow("ten digits") << "Mailbox1000000000Address"
                                << "";
    QTest::newRow("a leading zero") << "Mailbox03Address"
                                    << "";
    QTest::newRow("number 0") << "Mailbox0Address"
                              << "";
    QTest::newRow("no number") << "MailboxAddress"
                               << "";
    QTest::newRow("digits of another script") << QString::fromUtf8("Mailbox\u0663Address") << "";
    QTest::newRow("no field") << "Mailbox3"
                              << "";
    QTest::newRow("a digit in the field") << "Mailbox3Addr3ss"
                                          << "";
    QTest::newRow("a letter of another script in the field")
        << QString::fromUtf8("Mailbox3Addr\u00e9ss") << "";
    QTest::newRow("something before it") << "XMailbox3Address"
                                         << "";
}

// Which value names belong to a mailbox's group: one that does is read
// into that group (here one without a user id, told once), any other is a
// value of its own, loaded by nobody and kept as it stands.
void TestMailboxList::valueNamesOfAGroup()
{
    QFETCH(QString, name);
    QFETCH(QString, group);
    {
        Run run(file());
        run.logIn("first.example", "jo");
    }
    const QByteArray line = "\"" + name.toUtf8() + "\"=\"b.example\"\n";
    QVERIFY(writeAll(file(), readAll(file()) + line));

    Run run(file());
    if (group.isEmpty()) {
        QCOMPARE(run.dialogs.messages, QStringList());
    } else {
        QCOMPARE(run.dialogs.messages.size(), 1);
        QVERIFY2(run.dialogs.messages.first().contains(group + " ") &&
                     run.dialogs.messages.first().contains("no user id"),
                 qPrintable(run.dialogs.messages.first()));
    }
    QCOMPARE(run.list().entries(), QList<SavedMailbox>{mailbox("first.example", "jo")});
    QVERIFY(run.list().add(mailbox("c.example", "lu"), "pw-c"));
    QVERIFY(readAll(file()).contains(line));
}

// The login window's mailbox became one of the others after it was added:
// that one stays in the list, for the user to remove, and says nothing.
void TestMailboxList::loginWindowsMailboxInTheListStays()
{
    {
        Run run(file());
        run.logIn("first.example", "jo");
        QVERIFY(run.list().add(mailbox("b.example", "kim"), "pw-b"));
        run.logIn("pop3+stls://B.example", "kim");
    }
    Run run(file());
    QVERIFY(run.dialogs.messages.isEmpty());
    QCOMPARE(run.list().entries(),
             (QList<SavedMailbox>{mailbox("pop3+stls://B.example", "kim"), mailbox("b.example", "kim")}));
    // It cannot be changed into the first's twin, only removed.
    QVERIFY(!run.list().change(1, mailbox("b.example", "kim", false), std::nullopt));
    QVERIFY(run.list().remove(1));
    QCOMPARE(run.list().count(), 1);
}

void TestMailboxList::sameMailboxIsRefused_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("refusal"); // empty: taken
    QTest::newRow("same") << "b.example"
                          << "kim"
                          << "kim@b.example is in the list of mailboxes already.";
    QTest::newRow("port written out") << "B.Example:110"
                                      << "kim"
                                      << "kim@b.example is in the list of mailboxes already.";
    QTest::newRow("STLS required") << "pop3+stls://b.example"
                                   << "kim"
                                   << "kim@b.example is in the list of mailboxes already.";
    QTest::newRow("the login window's") << " first.example "
                                        << "jo"
                                        << "jo@first.example is the login window's mailbox already.";
    QTest::newRow("implicit TLS is another server") << "pop3s://b.example"
                                                    << "kim"
                                                    << "";
    QTest::newRow("another user") << "b.example"
                                  << "Kim"
                                  << "";
    QTest::newRow("no address") << " "
                                << "kim"
                                << "Please enter the server address.";
    QTest::newRow("no user") << "c.example"
                             << ""
                             << "Please enter the user id.";
}

void TestMailboxList::sameMailboxIsRefused()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, refusal);
    Run run(file());
    run.logIn("first.example", "jo");
    QVERIFY(run.list().add(mailbox("b.example", "kim"), "pw"));
    const QByteArray before = readAll(file());

    QCOMPARE(run.list().refusal(mailbox(address, user)), refusal);
    QString error;
    QCOMPARE(run.list().add(mailbox(address, user), "pw2", &error), refusal.isEmpty());
    QCOMPARE(error, refusal);
    if (!refusal.isEmpty())
        QCOMPARE(readAll(file()), before);
    // A mailbox is never in its own way.
    QVERIFY(run.list().change(1, mailbox("b.example:110", "kim", false, "B"), std::nullopt));
}

void TestMailboxList::passwordThatCannotBeProtectedWritesNothing_data()
{
    QTest::addColumn<bool>("noKeyFile");
    QTest::addColumn<QByteArray>("firstSecret"); // the login window's mailbox's lines
    QTest::addColumn<bool>("signIn");            // the new mailbox signs in: its secret is a refresh token
    const QByteArray password = "\"SavePass\"=\"True\"\n\"Dimensions\"=\"S1K:AAAA\"\n";
    const QByteArray signIn = "\"OAuthSignIn\"=\"True\"\n\"OAuthRefreshToken\"=\"S1K:AAAA\"\n";
    QTest::newRow("no place for a key file") << true << QByteArray() << false;
    QTest::newRow("sign-in, no place for a key file") << true << QByteArray() << true;
    // The desktop keyring holds the first one's key and cannot be reached:
    // the key file would keep the new one weaker.
    QTest::newRow("first one's key in the keyring") << false << password << false;
    QTest::newRow("sign-in, first one's password key in the keyring") << false << password << true;
    QTest::newRow("sign-in, first one's sign-in key in the keyring") << false << signIn << true;
    QTest::newRow("first one's sign-in key in the keyring") << false << signIn << false;
}

void TestMailboxList::passwordThatCannotBeProtectedWritesNothing()
{
    QFETCH(bool, noKeyFile);
    QFETCH(QByteArray, firstSecret);
    QFETCH(bool, signIn);
    if (noKeyFile) {
        QVERIFY(writeAll(m_env->root() + "/blocker", "x"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_env->root() + "/blocker"));
    }
    if (!firstSecret.isEmpty())
        QVERIFY(writeAll(file(), "; Postlark settings\n" + kHeader +
                                     "\"LastIP\"=\"a.example\"\n\"MailAccountName\"=\"jo\"\n" + firstSecret));
    Run run(file());
    const QByteArray before = readAll(file());
    QSignalSpy changed(&run.list(), &MailboxList::changed);
    QString error;
    SavedMailbox added = mailbox("b.example", "kim");
    added.signIn = signIn;
    QVERIFY(!run.list().add(added, "s3cret", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!error.contains("s3cret"));
    QCOMPARE(readAll(file()), before);
    QCOMPARE(run.list().count(), 1);
    QCOMPARE(changed.size(), 0);
}

// More mailboxes in the file than are watched: the first ones load, the
// rest are told once and stay; a new one is refused before any login.
void TestMailboxList::listIsBounded()
{
    QByteArray bytes = "; Postlark settings\n" + kHeader;
    for (int n = 2; n <= MailboxList::MaxMailboxes + 2; ++n)
        bytes += QStringLiteral("\"Mailbox%1Address\"=\"h%1.example\"\n\"Mailbox%1User\"=\"u\"\n"
                                "\"Mailbox%1Dimensions\"=\"S1:AAAA\"\n")
                     .arg(n)
                     .toUtf8();
    QVERIFY(writeAll(file(), bytes));
    Run run(file());
    QCOMPARE(run.list().count(), MailboxList::MaxMailboxes);
    QCOMPARE(run.list().entries().last().address,
             QStringLiteral("h%1.example").arg(MailboxList::MaxMailboxes));
    QCOMPARE(run.dialogs.messages.size(), 1);
    QVERIFY(
        run.dialogs.messages.first().contains(QStringLiteral("more than %1").arg(MailboxList::MaxMailboxes)));
    const QString full =
        QStringLiteral("Postlark watches at most %1 mailboxes.").arg(MailboxList::MaxMailboxes);
    QCOMPARE(run.list().refusal(mailbox("new.example", "u")), full);
    // A mailbox of the list may still be changed.
    QCOMPARE(run.list().refusal(mailbox("h2.example", "v"), 1), QString());
    QVERIFY(run.list().remove(1));
    QCOMPARE(run.list().refusal(mailbox("new.example", "u")), QString());
    QVERIFY(readAll(file()).contains("\"Mailbox52Address\"=\"h52.example\""));
}

// A group written by hand with the largest number a name may carry: a new
// mailbox takes the lowest free number instead, which the next run reads.
void TestMailboxList::largestNumberTaken()
{
    QVERIFY(writeAll(file(), "; Postlark settings\n" + kHeader +
                                 "\"Mailbox999999999Address\"=\"z.example\"\n\"Mailbox999999999User\"=\"z\"\n"
                                 "\"Mailbox999999999Dimensions\"=\"S1:AAAA\"\n"
                                 "\"Mailbox2Address\"=\"\"\n"));
    {
        Run run(file());
        QCOMPARE(run.list().count(), 2);
        QVERIFY(run.list().add(mailbox("n.example", "n"), "pw"));
    }
    QVERIFY(readAll(file()).contains("\"Mailbox3Address\"=\"n.example\""));
    Run run(file());
    QCOMPARE(run.list().entries().mid(1),
             (QList<SavedMailbox>{mailbox("n.example", "n"), mailbox("z.example", "z")}));
}

// A mailbox that signs in keeps the refresh token of its sign-in, protected,
// and no password; back to a password, it keeps the password and no token.
// Each sign-in that goes (back to a password, another account's sign-in,
// the mailbox removed) is handed on for the provider to take back.
void TestMailboxList::signInKeepsItsTokenOnly()
{
    SavedMailbox work = mailbox("pop.example.net", "kim", true, "Work");
    work.signIn = true;
    {
        Run run(file());
        run.logIn("first.example", "jo");
        QSignalSpy dropped(&run.list(), &MailboxList::signInDropped);
        QVERIFY(run.list().add(work, "refresh-1"));
        QCOMPARE(run.list().entries().at(1), work);
        QCOMPARE(run.list().refreshToken(1), QStringLiteral("refresh-1"));
        QVERIFY(run.settings.mailboxPassword(1).isEmpty());
        QByteArray bytes = readAll(file());
        QVERIFY(bytes.contains("\"Mailbox2SignIn\"=\"True\""));
        QVERIFY(bytes.contains("\"Mailbox2OAuthRefreshToken\"=\"S1"));
        QVERIFY(!bytes.contains("refresh-1"));
        QVERIFY(!bytes.contains("Mailbox2Dimensions"));

        // Back to a password: the token goes, and is handed on.
        SavedMailbox withPassword = work;
        withPassword.signIn = false;
        QVERIFY(run.list().change(1, withPassword, QStringLiteral("kims pw")));
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(dropped.first().at(1).toString(), QStringLiteral("refresh-1"));
        bytes = readAll(file());
        QVERIFY(!bytes.contains("OAuthRefreshToken"));
        QVERIFY(!bytes.contains("Mailbox2SignIn"));
        QCOMPARE(run.settings.mailboxPassword(1), QStringLiteral("kims pw"));

        // Signing in again: the password goes; a sign-in the provider gave
        // for the run only keeps no token.
        QVERIFY(run.list().change(1, work, QString()));
        bytes = readAll(file());
        QVERIFY(!bytes.contains("Mailbox2Dimensions"));
        QVERIFY(!bytes.contains("OAuthRefreshToken"));
        QVERIFY(run.list().change(1, work, QStringLiteral("refresh-2")));
        // Its name changed, the token stays.
        work.name = QStringLiteral("Office");
        QVERIFY(run.list().change(1, work, std::nullopt));
        QCOMPARE(dropped.size(), 1);

        // Signed in as another account: the sign-in of the one before goes.
        SavedMailbox other = work;
        other.user = QStringLiteral("lee");
        QVERIFY(run.list().change(1, other, QStringLiteral("refresh-3")));
        QCOMPARE(dropped.size(), 2);
        QCOMPARE(dropped.last().at(0).value<SavedMailbox>(), work);
        QCOMPARE(dropped.last().at(1).toString(), QStringLiteral("refresh-2"));
        QCOMPARE(run.list().refreshToken(1), QStringLiteral("refresh-3"));
        work = other;
    }
    Run run(file());
    QVERIFY(run.dialogs.messages.isEmpty());
    QCOMPARE(run.list().entries().at(1), work);
    QCOMPARE(run.list().refreshToken(1), QStringLiteral("refresh-3"));
    QSignalSpy dropped(&run.list(), &MailboxList::signInDropped);
    QVERIFY(run.list().remove(1));
    QCOMPARE(dropped.size(), 1);
    QCOMPARE(dropped.first().at(1).toString(), QStringLiteral("refresh-3"));
    QVERIFY(!readAll(file()).contains("Mailbox2"));
}

QTEST_MAIN(TestMailboxList)
#include "tst_mailboxlist.moc"
