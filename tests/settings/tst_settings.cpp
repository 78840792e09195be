// Settings between the file and the windows: the first run's defaults, the load into the
// controls, the address history, the save steps, the saved password, and stores that cannot be used.
#include "fakedialogs.h"
#include "fakelauncher.h"
#include "settings/form1.h"
#include "settings/settings.h"
#include "settings/settingsstore.h"
#include "settings/spinedit.h"
#include "settingsfiles.h"
#include "settingsrun.h"
#include "settingstestenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// A settings file holding these string values.
QByteArray settingsFile(const QList<QPair<QString, QString>>& values, const QByteArray& extra = {})
{
    // Each pair goes through the program's own serializer, so the header and quoting match what it
    // writes. The extra bytes are appended raw after that, which lets a test add lines this list
    // of strings cannot express.
    QList<SettingsStore::Value> list;
    for (const auto& [name, text] : values)
        list.append({name, text, true});
    return SettingsFormat::serialize(list) + extra;
}

// The stored values as name=text, in file order.
QStringList stored(const QString& path)
{
    // The file is read with the program's own parser, so comparisons are about names, texts and
    // order, not about the exact bytes on disk.
    QStringList out;
    for (const SettingsStore::Value& v : SettingsFormat::parse(readAll(path)).values)
        out.append(v.name + u'=' + v.data);
    return out;
}

// Looks a value up by name without regard to letter case and returns the first match. A value that
// is absent gives "<missing>", which keeps it apart from one stored with an empty text.
QString storedValue(const QString& path, const QString& name)
{
    for (const SettingsStore::Value& v : SettingsFormat::parse(readAll(path)).values) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return v.data;
    }
    return QStringLiteral("<missing>");
}

// Gives the list entries only. The text in the box's edit field is separate and is checked through
// currentText().
QStringList itemsOf(const QComboBox* box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

using Run = SettingsRun;

} // namespace

// Qt Test calls each private slot as a test, and a slot whose name ends in _data fills the table
// for the test of the same name. Most tests follow one pattern: prepare a file, start a Run on it,
// act through the controls, then look at the file or start a second Run on the same path to stand
// for a restart.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every data row as well as every plain test, so no
    // row sees the settings file or key file another row left in its environment.
    void init()
    {
        m_env = std::make_unique<SettingsTestEnv>();
        QVERIFY(m_env->isValid());
    }
    void cleanup() { m_env.reset(); }

    void firstRunKeepsDefaultsAndCreatesEmptyStore();
    void emptyStoreUnticksEverything();
    void interval_data();
    void interval();
    void askFollowsPopUp_data();
    void askFollowsPopUp();
    void loadFillsFieldsAndList();
    void hugeAddressCountIsBounded();
    void addressHistory_data();
    void addressHistory();
    void notifyIsOneValueAcrossRestart_data();
    void notifyIsOneValueAcrossRestart();
    void saveStepsWriteInOrder();
    void popUpIsOneValueAcrossRestart();
    void savedPasswordAcrossRestart();
    void passwordForgottenWhenUnticked();
    void savedPasswordForms_data();
    void savedPasswordForms();
    void otherTypesKeepDefaults_data();
    void otherTypesKeepDefaults();
    void unusableStore_data();
    void unusableStore();
    void garbageStoreStartsFresh();
    void passwordThatCannotBeProtected();
    void keyringPasswordWhileKeyringUnreachable_data();
    void keyringPasswordWhileKeyringUnreachable();
    void signInAcrossRestart();
    void clientSecretForms_data();
    void clientSecretForms();

private:
    std::unique_ptr<SettingsTestEnv> m_env;
    // Valid only between init() and cleanup(), because it reads through m_env.
    QString file() const { return m_env->settingsFile(); }
};

// A store that does not exist leaves the window's own defaults in place. The run still leaves a
// store without values behind, so the second start counts as one with settings.
void TestSettings::firstRunKeepsDefaultsAndCreatesEmptyStore()
{
    {
        Run run(QString{}); // the default place, inside the test's own folder
        run.start();
        // SettingsExist() tells what the start found: it is false here although the file is there
        // once this run is over, and true for the second run below.
        QVERIFY(!run.settings.SettingsExist());
        QCOMPARE(run.settings.AddressCount(), 0);
        QCOMPARE(run.Addressc->currentText(), QString());
        QCOMPARE(run.Addressc->count(), 0);
        QCOMPARE(run.userid->text(), QString());
        QCOMPARE(run.password->text(), QString());
        QCOMPARE(run.form1.MinitsValue(), 5);
        // The timer counts in milliseconds, so the default of 5 minutes is 5 * 60000 = 300000.
        QCOMPARE(run.timer.interval(), 300000);
        QVERIFY(run.form1.Sound->isChecked());
        QVERIFY(run.form1.PopUpChkBox->isChecked());
        QVERIFY(run.form1.ask->isChecked());
        QVERIFY(run.form1.ask->isEnabled());
        QVERIFY(!run.form1.SavePassWd->isChecked());
        // isHidden() looks at the panel's own state. isVisible() would also depend on whether the
        // windows around it are shown.
        QVERIFY(run.CoverPnl->isHidden());
        QCOMPARE(run.form1.path->text(), QString());
        QVERIFY(run.dialogs.messages.isEmpty());
    }
    QVERIFY(QFileInfo(file()).isFile());
    // The defaults are not written out by merely starting: the file holds no values until a login
    // or OK saves them.
    QVERIFY(stored(file()).isEmpty());

    Run again(QString{});
    again.start();
    QVERIFY(again.settings.SettingsExist());
}

// The counterpart of the first run: here the file exists but has no values. A missing tick value
// then counts as not "True", so Sound, pop-ups and ask come up unticked, while the interval still
// falls back to 5 minutes.
void TestSettings::emptyStoreUnticksEverything()
{
    QVERIFY(writeAll(file(), kHeader));
    Run run(file());
    run.start();
    QVERIFY(run.settings.SettingsExist());
    QCOMPARE(run.Addressc->currentText(), QString());
    QCOMPARE(run.Addressc->count(), 0);
    QCOMPARE(run.userid->text(), QString());
    QCOMPARE(run.form1.MinitsValue(), 5);
    QCOMPARE(run.timer.interval(), 5 * 60000);
    QVERIFY(!run.form1.Sound->isChecked());
    QVERIFY(!run.form1.PopUpChkBox->isChecked());
    QVERIFY(!run.form1.ask->isChecked());
    // ask is disabled as well as unticked because it depends on the pop-up box, which is off here.
    QVERIFY(!run.form1.ask->isEnabled());
    QVERIFY(!run.form1.SavePassWd->isChecked());
    QVERIFY(run.CoverPnl->isHidden());
    QVERIFY(run.dialogs.messages.isEmpty());
}

void TestSettings::interval_data()
{
    // Text that is not a whole number gives the default of 5, while a number outside the range is
    // moved to the nearest end of 1 to 30.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::newRow("letters") << "ten" << 5;
    QTest::newRow("empty") << "" << 5;
    // Above the range: 45 becomes 30, not the default.
    QTest::newRow("45") << "45" << 30;
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("negative") << "-4" << 1;
    QTest::newRow("17") << "17" << 17;
    // The whole text has to be a number. The leading 12 is not used, so the result is 5.
    QTest::newRow("digits then letters") << "12abc" << 5;
    // 99999999999 does not fit a 32-bit int, whose largest value is 2147483647, so it counts as
    // unreadable and gives 5. It is not limited to 30 as 45 is.
    QTest::newRow("beyond int") << "99999999999" << 5;
}

void TestSettings::interval()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    QVERIFY(writeAll(file(), settingsFile({{"Interval", text}})));
    Run run(file());
    run.start();
    QCOMPARE(run.form1.MinitsValue(), minutes);
    // The timer has to follow the corrected number and not the stored text: for "45" it runs at 30
    // * 60000 = 1800000 milliseconds.
    QCOMPARE(run.timer.interval(), minutes * 60000);
}

void TestSettings::askFollowsPopUp_data()
{
    QTest::addColumn<QString>("askMe");
    QTest::addColumn<QString>("popUp");
    QTest::addColumn<bool>("askTicked");
    QTest::addColumn<bool>("askEnabled");
    QTest::newRow("both on") << "True"
                             << "True" << true << true;
    // Whether ask can be used depends on the pop-up box alone; its own stored value only decides
    // the tick.
    QTest::newRow("ask off, pop-ups on") << "False"
                                         << "True" << false << true;
    // A stored "True" for ask does not survive pop-ups being off: the box is unticked and
    // disabled.
    QTest::newRow("ask on, pop-ups off") << "True"
                                         << "False" << false << false;
    QTest::newRow("small letters are not True") << "true"
                                                << "TRUE" << false << false;
}

void TestSettings::askFollowsPopUp()
{
    QFETCH(QString, askMe);
    QFETCH(QString, popUp);
    QFETCH(bool, askTicked);
    QFETCH(bool, askEnabled);
    // Beep is "True" in every row, so a ticked Sound box shows that the file was loaded even where
    // both other boxes end up off.
    QVERIFY(writeAll(file(), settingsFile({{"AskMe", askMe}, {"Beep", "True"}, {"PopUp", popUp}})));
    Run run(file());
    run.start();
    QVERIFY(run.form1.Sound->isChecked());
    // The comparison is exact, so "TRUE" expects an unticked box.
    QCOMPARE(run.form1.PopUpChkBox->isChecked(), popUp == "True");
    QCOMPARE(run.form1.ask->isChecked(), askTicked);
    QCOMPARE(run.form1.ask->isEnabled(), askEnabled);
}

void TestSettings::loadFillsFieldsAndList()
{
    // The count says 3 but IPAddress1 is left out, and LastIP names an address that is in none of
    // the entries. The account name has a letter outside ASCII, and the mailer path has spaces and
    // an argument, to show that both come through unchanged.
    QVERIFY(writeAll(file(), settingsFile({{"LastIP", "pop.b"},
                                           {"IPAddressCount", "3"},
                                           {"IPAddress0", "pop.a"},
                                           {"IPAddress2", "pop.c"},
                                           {"MailAccountName", "j\u00fcrgen"},
                                           {"DefaultMailerPath", "/usr/bin/mail program --x"},
                                           {"Interval", "12"}})));
    Run run(file());
    run.start();
    QCOMPARE(run.settings.AddressCount(), 3);
    // A missing entry is an empty line; the address stays the last one used.
    QCOMPARE(itemsOf(run.Addressc), (QStringList{"pop.a", "", "pop.c"}));
    // "pop.b" is not in the list, so this text can only come from LastIP.
    QCOMPARE(run.Addressc->currentText(), QString("pop.b"));
    QCOMPARE(run.userid->text(), QString("j\u00fcrgen"));
    QCOMPARE(run.form1.path->text(), QString("/usr/bin/mail program --x"));
    QCOMPARE(run.timer.interval(), 12 * 60000);
}

// The count is read from the file and decides how many lines the list gets, so it needs an upper
// limit. 2000000000 still fits an int, which means it is the limit that acts here and not a failed
// conversion: 100 lines, of which only the first has a stored address.
void TestSettings::hugeAddressCountIsBounded()
{
    QVERIFY(writeAll(file(), settingsFile({{"IPAddressCount", "2000000000"}, {"IPAddress0", "pop.a"}})));
    Run run(file());
    run.start();
    QCOMPARE(run.settings.AddressCount(), 100);
    QCOMPARE(run.Addressc->count(), 100);
    QCOMPARE(run.Addressc->itemText(0), QString("pop.a"));
    QCOMPARE(run.Addressc->currentText(), QString()); // no "LastIP": the list does not choose one
    QCOMPARE(run.dialogs.messages.size(), 1);
}

void TestSettings::addressHistory_data()
{
    // entries are the stored IPAddress0, IPAddress1 and so on, count is the text of IPAddressCount
    // (empty: not stored), address is what the user logs in with, and after is the list at the
    // next start.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("no history") << QStringList() << ""
                                << "a" << QStringList{"a"};
    // Below six entries a new address is added at the end, and nothing is dropped.
    QTest::newRow("three and a new one") << QStringList{"a", "b", "c"} << "3"
                                         << "d" << QStringList{"a", "b", "c", "d"};
    // At six entries the oldest, "a", makes room, the others move up one place and the new address
    // goes last.
    QTest::newRow("six full and a new one") << QStringList{"a", "b", "c", "d", "e", "f"} << "6"
                                            << "g" << QStringList{"b", "c", "d", "e", "f", "g"};
    // A known address keeps its place: "b" is neither added twice nor moved to the end. Only
    // LastIP records that it was the latest.
    QTest::newRow("a known address") << QStringList{"a", "b", "c"} << "3"
                                     << "b" << QStringList{"a", "b", "c"};
    // Addresses are compared with regard to letter case, unlike the names of the values in the
    // store.
    QTest::newRow("letter case makes it new") << QStringList{"pop.example"} << "1"
                                              << "POP.example" << QStringList{"pop.example", "POP.example"};
    // A longer stored history is not cut back to six. One entry goes and one comes, so seven stay
    // seven.
    QTest::newRow("seven stored") << QStringList{"a", "b", "c", "d", "e", "f", "g"} << "7"
                                  << "h" << QStringList{"b", "c", "d", "e", "f", "g", "h"};
    // An unreadable count is taken as 0, so the stored "a" is not part of the history and "b"
    // takes its place as the first entry.
    QTest::newRow("count not a number") << QStringList{"a"} << "x"
                                        << "b" << QStringList{"b"};
    // A count below zero is taken as 0 too.
    QTest::newRow("negative count") << QStringList() << "-2"
                                    << "a" << QStringList{"a"};
}

// Checks the history three times: in the running settings object, in the file after that run has
// ended, and in the controls of a second run.
void TestSettings::addressHistory()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, count);
    QFETCH(QString, address);
    QFETCH(QStringList, after);

    QList<QPair<QString, QString>> values;
    // An empty count stands for no IPAddressCount in the file, which is a different case from a
    // count with an empty text.
    if (!count.isEmpty())
        values.append(QPair<QString, QString>("IPAddressCount", count));
    for (int i = 0; i < entries.size(); ++i)
        values.append(QPair<QString, QString>(QStringLiteral("IPAddress%1").arg(i), entries[i]));
    QVERIFY(writeAll(file(), settingsFile(values)));
    {
        Run run(file());
        run.start();
        // Taken before the login, because the count in the settings changes with the save while
        // the visible list is only filled again at the next start.
        const int listed = run.Addressc->count();
        run.logIn(address);
        QCOMPARE(run.settings.AddressCount(), after.size());
        QCOMPARE(run.Addressc->count(), listed); // the save leaves the list alone
        QVERIFY(run.dialogs.messages.isEmpty());
    }
    QCOMPARE(storedValue(file(), "IPAddressCount"), QString::number(after.size()));
    QCOMPARE(storedValue(file(), "LastIP"), address);

    Run next(file());
    next.start();
    // The order matters as well as the content, since the oldest entry is the one dropped when the
    // history is full.
    QCOMPARE(itemsOf(next.Addressc), after);
    QCOMPARE(next.Addressc->currentText(), address);
}

// Unlike Sound and the pop-ups, Notify is off both on a first run and when stored with anything
// but "True".
void TestSettings::notifyIsOneValueAcrossRestart_data()
{
    QTest::addColumn<QString>("stored"); // empty: no such value
    QTest::addColumn<bool>("ticked");
    QTest::newRow("not stored: off") << "" << false;
    QTest::newRow("True") << "True" << true;
    QTest::newRow("False") << "False" << false;
    QTest::newRow("small letters are not True") << "true" << false;
}

void TestSettings::notifyIsOneValueAcrossRestart()
{
    // This local variable hides the helper stored() within the test, so the file is read with
    // storedValue() here.
    QFETCH(QString, stored);
    QFETCH(bool, ticked);
    // Without a stored text no file is written at all, so that row is a real first run.
    if (!stored.isEmpty())
        QVERIFY(writeAll(file(), settingsFile({{"Notify", stored}})));
    Run run(file());
    run.start();
    QCOMPARE(run.form1.Notify->isChecked(), ticked);
    // The box is set to the opposite of what was loaded, so the check on the file cannot pass on
    // the old value.
    run.form1.Notify->setChecked(!ticked);
    run.pressOk();
    QCOMPARE(storedValue(file(), "Notify"), QString(ticked ? "False" : "True"));
}

// Compares the complete file after a login and after OK, each starting without a store. A value
// that is added, left out or written at another point by either save makes this test fail.
void TestSettings::saveStepsWriteInOrder()
{
    {
        Run run(file());
        run.start();
        run.form1.path->setText("mutt");
        run.form1.Minits->setValue(7);
        run.form1.Sound->setChecked(false);
        run.logIn("pop.a", "me");
        // A login saves the address history, the account and the options. It writes neither
        // SavePass nor Dimensions, which belong to OK.
        QCOMPARE(stored(file()), (QStringList{"IPAddress0=pop.a", "LastIP=pop.a", "IPAddressCount=1",
                                              "MailAccountName=me", "DefaultMailerPath=mutt", "Interval=7",
                                              "AskMe=True", "Beep=False", "Notify=False", "PopUp=True"}));
    }
    // Removes what the login wrote, so the second half shows only the values that OK writes and in
    // OK's own order.
    QFile::remove(file());
    Run run(file());
    run.start();
    // The number is typed as text, beyond the range. It has to be stored as 30, the limit that
    // also applies when a file is loaded.
    run.form1.Minits->setText("45");
    run.form1.PopUpChkBox->setChecked(false);
    run.form1.SavePassWd->setChecked(true);
    run.password->setText("pw");
    run.pressOk();
    const QStringList values = stored(file());
    // The eight values include no address, history or account name: OK does not save those.
    QCOMPARE(values.size(), 8);
    QCOMPARE(values.mid(0, 3), (QStringList{"DefaultMailerPath=", "Interval=30", "SavePass=True"}));
    // Only the beginning of the protected password is compared. S1F: marks one whose key is held
    // in a key file.
    QVERIFY(values[3].startsWith("Dimensions=S1F:"));
    // Nobody touched the ask box. It is saved as False because unticking the pop-up box unticks it
    // too.
    QCOMPARE(values.mid(4), (QStringList{"AskMe=False", "Beep=True", "Notify=False", "Popup=False"}));
    QVERIFY(run.dialogs.messages.isEmpty());
}

// Login and OK both save the pop-up option. If they ended up as two values, an old "True" could
// win at the next start, so the test saves through one and then changes the option through the
// other.
void TestSettings::popUpIsOneValueAcrossRestart()
{
    {
        Run run(file());
        run.start();
        run.logIn("pop.a");
        QCOMPARE(storedValue(file(), "PopUp"), QString("True"));
        run.form1.PopUpChkBox->setChecked(false);
        run.pressOk();
    }
    QVERIFY(stored(file()).contains("PopUp=False")); // one value, stored spelling kept
    // This comparison is exact, so it catches a leftover of the login's value beside the new one.
    QVERIFY(!stored(file()).contains("PopUp=True"));

    Run next(file());
    next.start();
    QVERIFY(!next.form1.PopUpChkBox->isChecked());
    QVERIFY(!next.form1.ask->isChecked());
    QVERIFY(!next.form1.ask->isEnabled());
}

// Covers the way of the password from the field through the protected form in the file and back
// into the field of a second run.
void TestSettings::savedPasswordAcrossRestart()
{
    {
        Run run(file());
        run.start();
        run.password->setText("s3cret pass");
        run.form1.SavePassWd->setChecked(true);
        run.pressOk();
        run.logIn("pop.a"); // the login does not touch the saved password
    }
    // Searches the raw bytes of the file and not the parsed values, so the password would be found
    // wherever it was written.
    QVERIFY(!readAll(file()).contains("s3cret"));
    QVERIFY(storedValue(file(), "Dimensions").startsWith("S1F:"));
    QCOMPARE(storedValue(file(), "SavePass"), QString("True"));

    Run next(file());
    next.start();
    // The panel covers the login fields when a saved password was loaded and there is nothing left
    // to type.
    QVERIFY(!next.CoverPnl->isHidden());
    QVERIFY(next.form1.SavePassWd->isChecked());
    QCOMPARE(next.password->text(), QString("s3cret pass"));
    QVERIFY(next.dialogs.messages.isEmpty());
}

// Forgetting needs OK with the box unticked. The password is still in its field at that moment, so
// the tick alone decides that it is no longer kept.
void TestSettings::passwordForgottenWhenUnticked()
{
    {
        Run run(file());
        run.start();
        run.password->setText("s3cret");
        run.form1.SavePassWd->setChecked(true);
        run.pressOk();
        QVERIFY(storedValue(file(), "Dimensions").startsWith("S1F:"));
        run.form1.SavePassWd->setChecked(false);
        run.pressOk();
    }
    QCOMPARE(storedValue(file(), "SavePass"), QString("False"));
    // The value is removed and not just emptied, while SavePass stays in the file as False.
    QCOMPARE(storedValue(file(), "Dimensions"), QString("<missing>"));

    Run next(file());
    next.start();
    QVERIFY(next.CoverPnl->isHidden());
    QVERIFY(!next.form1.SavePassWd->isChecked());
    QCOMPARE(next.password->text(), QString());
}

void TestSettings::savedPasswordForms_data()
{
    // told means that the start shows a message about the password. It goes with a stored form
    // that was there but could not be read.
    QTest::addColumn<QString>("savePass");
    QTest::addColumn<QString>("dimensions");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("told");
    QTest::newRow("legacy abcd") << "True"
                                 << "0409709809910400"
                                 << "abcd" << false;
    // Reads as an empty password and not as damage, so there is no message.
    QTest::newRow("legacy length 00") << "True"
                                      << "00"
                                      << "" << false;
    QTest::newRow("legacy cut short") << "True"
                                      << "04097098"
                                      << "" << true;
    // SavePass without any Dimensions is not reported either. The password is empty, and the panel
    // still covers the fields.
    QTest::newRow("missing") << "True"
                             << "<missing>"
                             << "" << false;
    QTest::newRow("not protected by us") << "True"
                                         << "S1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
                                         << "" << true;
    QTest::newRow("garbage") << "True"
                             << "hunter2"
                             << "" << true;
    // SavePass has to be exactly "True". With "true" the readable password next to it is not
    // loaded.
    QTest::newRow("not saved: ignored") << "true"
                                        << "0409709809910400"
                                        << "" << false;
}

void TestSettings::savedPasswordForms()
{
    QFETCH(QString, savePass);
    QFETCH(QString, dimensions);
    QFETCH(QString, password);
    QFETCH(bool, told);
    QList<QPair<QString, QString>> values{{"SavePass", savePass}};
    // "<missing>" is the table's sign for leaving the value out. It is not written to the file.
    if (dimensions != "<missing>")
        values.append(QPair<QString, QString>("Dimensions", dimensions));
    QVERIFY(writeAll(file(), settingsFile(values)));

    Run run(file());
    run.start();
    const bool saved = savePass == "True";
    // A password that cannot be read leaves the fields open for typing it.
    QCOMPARE(run.CoverPnl->isHidden(), !saved || told);
    QCOMPARE(run.settings.SavedPasswordUnreadable(), told);
    // The tick follows SavePass alone, so it stays on even when the password itself cannot be
    // read.
    QCOMPARE(run.form1.SavePassWd->isChecked(), saved);
    QCOMPARE(run.password->text(), password);
    QCOMPARE(run.dialogs.messages.size(), told ? 1 : 0);
    if (told) {
        QVERIFY(run.dialogs.messages.first().contains("password"));
        // The message must not repeat the stored text, since a hand-written value may be the
        // password itself.
        QVERIFY(!run.dialogs.messages.first().contains(dimensions));
    }
}

// These rows put values that are not plain strings under known names. A value of the wrong type
// must cost only itself, or the rest of its own step, and not the whole load.
void TestSettings::otherTypesKeepDefaults_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("ticked"); // "Save my password"
    QTest::addColumn<bool>("cover");  // a password to log in with by itself
    QTest::newRow("a list for Beep") << QByteArray("\"Beep\"=a,b\n") << "Beep" << true << true;
    // Two values in one file, to show that both names are listed in one message. The dword is 10
    // in hexadecimal, yet the interval stays at the default of 5.
    QTest::newRow("history entry and interval")
        << QByteArray("\"IPAddress1\"=x,y\n\"Interval\"=dword:0000000a\n") << "IPAddress1, Interval" << true
        << true;
    // With SavePass unreadable, the Dimensions value after it is not used either: no tick, no
    // password and the panel hidden.
    QTest::newRow("SavePass ends its step")
        << QByteArray("\"SavePass\"=True\n") << "SavePass" << false << false;
    // SavePass was read before the failure, so the box is ticked, but there is no password to log
    // in with.
    QTest::newRow("Dimensions ends its step")
        << QByteArray("\"Dimensions\"=04097\n") << "Dimensions" << true << false;
}

void TestSettings::otherTypesKeepDefaults()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, names);
    QFETCH(bool, ticked);
    QFETCH(bool, cover);
    QList<QPair<QString, QString>> values{{"LastIP", "pop.a"},     {"IPAddressCount", "2"},
                                          {"IPAddress0", "pop.a"}, {"MailAccountName", "me"},
                                          {"AskMe", "True"},       {"Beep", "False"},
                                          {"PopUp", "True"},       {"Dimensions", "0409709809910400"}};
    // The SavePass row brings its own value of another type, so the string is left out there.
    if (!extra.contains("SavePass"))
        values.append(QPair<QString, QString>("SavePass", "True"));
    QByteArray bytes = settingsFile(values);
    // A later line of the same name replaces the string value.
    bytes += extra;
    QVERIFY(writeAll(file(), bytes));

    Run run(file());
    run.start();
    QCOMPARE(run.Addressc->currentText(), QString("pop.a"));
    // The second line is empty in every row: IPAddress1 is either not stored or has a type that
    // cannot be read, and both look the same in the list.
    QCOMPARE(itemsOf(run.Addressc), (QStringList{"pop.a", ""}));
    QCOMPARE(run.userid->text(), QString("me"));
    // The unreadable value keeps the window's default; the others load.
    QCOMPARE(run.form1.Sound->isChecked(), names == "Beep");
    QCOMPARE(run.timer.interval(), 5 * 60000);
    QCOMPARE(run.CoverPnl->isHidden(), !cover);
    QCOMPARE(run.form1.SavePassWd->isChecked(), ticked);
    // True only for the Dimensions row. In the SavePass row nothing says that a password was
    // saved, so none counts as unreadable.
    QCOMPARE(run.settings.SavedPasswordUnreadable(), ticked && !cover);
    QCOMPARE(run.password->text(), QString(names == "Beep" || names.startsWith("IP") ? "abcd" : ""));
    QCOMPARE(run.dialogs.messages.size(), 1);
    // The names must appear in this order and joined by a comma, as the table gives them.
    QVERIFY2(run.dialogs.messages.first().contains(names), qPrintable(run.dialogs.messages.first()));

    // Saving goes on; the hand-written value is replaced only when written.
    run.logIn("pop.b");
    // The count is still 1, so the login saved without a new message although the file holds a
    // value that could not be read.
    QCOMPARE(run.dialogs.messages.size(), 1);
    QCOMPARE(storedValue(file(), "LastIP"), QString("pop.b"));
}

void TestSettings::unusableStore_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder in place of the file") << "folder";
    QTest::newRow("its folder is a file") << "file";
}

void TestSettings::unusableStore()
{
    QFETCH(QString, kind);
    QString path = file();
    if (kind == "folder") {
        // A folder at the file's own path can be neither read nor written as a settings file.
        QVERIFY(QDir().mkpath(path));
    } else {
        // Here a plain file stands where a folder is needed, so the path below it cannot be
        // created.
        QVERIFY(writeAll(m_env->root() + "/plain", "x"));
        path = m_env->root() + "/plain/Software/PLK_Postlark.ini";
    }
    Run run(path);
    run.start();
    // Start-up goes on with the window defaults, and says so once.
    QCOMPARE(run.dialogs.messages.size(), 1);
    QVERIFY(run.form1.Sound->isChecked());
    // These are the first run's defaults and not the unticked boxes of an empty store: a store
    // that fails to open must not count as one without values.
    QCOMPARE(run.timer.interval(), 300000);
    QVERIFY(run.CoverPnl->isHidden());

    run.logIn("pop.a");
    // Each save that fails is reported by itself: one message from the start, a second from the
    // login and a third from OK.
    QCOMPARE(run.dialogs.messages.size(), 2);
    QVERIFY(run.dialogs.messages.last().contains("could not save"));
    run.pressOk();
    QCOMPARE(run.dialogs.messages.size(), 3);
    // The file in the way must not be overwritten. In the folder row it was never made, and
    // reading it gives nothing.
    QCOMPARE(readAll(m_env->root() + "/plain"), QByteArray(kind == "file" ? "x" : ""));
}

// A file that is not a settings file is set aside under a new name and a fresh one is begun, so
// nothing of the user's is lost and saving works again.
void TestSettings::garbageStoreStartsFresh()
{
    const QByteArray garbage = "this is\nnot a settings file\n";
    QVERIFY(writeAll(file(), garbage));
    {
        Run run(file());
        run.start();
        QCOMPARE(run.dialogs.messages.size(), 1);
        QVERIFY(run.dialogs.messages.first().contains("kept as"));
        QVERIFY(run.form1.Sound->isChecked()); // defaults, not the empty store's unticked boxes
        QVERIFY(run.form1.ask->isEnabled());
        run.logIn("pop.a");
        // The login adds no message, so it could save to the fresh file.
        QCOMPARE(run.dialogs.messages.size(), 1);
    }
    const QStringList aside = QDir(QFileInfo(file()).absolutePath()).entryList({"*.corrupt-*"});
    QCOMPARE(aside.size(), 1);
    // The copy must match the original byte for byte, because it is all that is left of the old
    // file.
    QCOMPARE(readAll(QFileInfo(file()).absolutePath() + "/" + aside.first()), garbage);

    Run next(file());
    next.start();
    // The start is quiet now: the damage was reported once, and the fresh file is read as usual.
    QVERIFY(next.dialogs.messages.isEmpty());
    QCOMPARE(next.Addressc->currentText(), QString("pop.a"));
}

// Makes the password step fail while the store itself works, to show that the other values are
// still saved.
void TestSettings::passwordThatCannotBeProtected()
{
    QVERIFY(writeAll(m_env->root() + "/blocker", "x"));
    // The data folder now points at a plain file, so no folder for a key file can be made in it.
    // This has to be set before the run starts.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_env->root() + "/blocker"));
    {
        Run run(file());
        run.start();
        run.form1.path->setText("mutt");
        run.password->setText("s3cret");
        run.form1.SavePassWd->setChecked(true);
        run.pressOk();
        QCOMPARE(run.dialogs.messages.size(), 1);
        QVERIFY(run.dialogs.messages.first().contains("password"));
        QVERIFY(!run.dialogs.messages.first().contains("s3cret"));
    }
    // Everything but the password is saved; "SavePass" never claims a
    // password that is not there.
    const QStringList values = stored(file());
    QCOMPARE(values.mid(0, 2), (QStringList{"DefaultMailerPath=mutt", "Interval=5"}));
    for (const char* name : {"AskMe=", "Beep=", "Notify=", "PopUp="})
        QVERIFY2(!values.filter(QLatin1String(name)).isEmpty(), name);
    // SavePass is absent and not False: no such value existed before, and the failed step adds
    // none.
    QVERIFY(values.filter(QStringLiteral("SavePass")).isEmpty());
    QVERIFY(values.filter(QStringLiteral("Dimensions")).isEmpty());
    QVERIFY(!readAll(file()).contains("s3cret"));
}

void TestSettings::keyringPasswordWhileKeyringUnreachable_data()
{
    // Sealed bytes no key at hand opens; the test's session bus is a dead address.
    const QString sealed = QString::fromLatin1(QByteArray(60, 'x').toBase64());
    // inKeyring decides what may be done with the unreadable password. If its key may still be in
    // the keyring, the stored form could be opened again later and must not be replaced without
    // asking.
    QTest::addColumn<QString>("dimensions");
    QTest::addColumn<bool>("inKeyring"); // the key may be in the keyring
    QTest::newRow("key in the keyring") << "S1K:" + sealed << true;
    // The S1: form does not say where its key is, so it is treated with the same care as one in
    // the keyring.
    QTest::newRow("written before the holder was recorded") << "S1:" + sealed << true;
    // This key belonged to a file that does not exist, so there is nothing in the keyring to wait
    // for.
    QTest::newRow("key in a key file that is gone") << "S1F:" + sealed << false;
}

void TestSettings::keyringPasswordWhileKeyringUnreachable()
{
    QFETCH(QString, dimensions);
    QFETCH(bool, inKeyring);
    QVERIFY(writeAll(file(),
                     settingsFile({{"SavePass", "True"}, {"Dimensions", dimensions}, {"Beep", "False"}})));
    Run run(file());
    run.start();
    QVERIFY(run.settings.SavedPasswordUnreadable());
    QCOMPARE(run.dialogs.messages.size(), 1);
    const QString told = run.dialogs.messages.first();
    // Comparing with inKeyring checks both directions: the keyring rows must have these words, and
    // the key file row must not.
    QVERIFY2(told.contains("cannot be reached") == inKeyring, qPrintable(told));
    QVERIFY2(told.contains("stays saved as it is") == inKeyring, qPrintable(told));

    // The user types the password for this run and presses OK in the
    // settings window with another option changed.
    run.password->setText("typed");
    run.form1.Sound->setChecked(true);
    run.pressOk();
    QCOMPARE(storedValue(file(), "Beep"), QString("True"));
    // SavePass stays True even where the new password is not written, because the old protected
    // form is still there.
    QCOMPARE(storedValue(file(), "SavePass"), QString("True"));
    QVERIFY(run.form1.SavePassWd->isChecked());
    QCOMPARE(run.dialogs.messages.size(), 1);
    if (!inKeyring) {
        // It was a key file's already: a new one is no weaker.
        QVERIFY(run.dialogs.riskQuestions.isEmpty());
        QVERIFY(storedValue(file(), "Dimensions").startsWith("S1F:"));
        QVERIFY(QFileInfo::exists(m_env->keyFile()));
        // The rest is about the question, which is not asked in the key file row.
        return;
    }
    // Asked, with No the answer of Enter: the saved form stays untouched
    // and no key file is made.
    QCOMPARE(run.dialogs.riskQuestions.size(), 1);
    QVERIFY2(run.dialogs.riskQuestions.first().contains("cannot be reached"),
             qPrintable(run.dialogs.riskQuestions.first()));
    QVERIFY(run.dialogs.riskQuestions.first().contains("key file"));
    // After No the stored form is the same text as before, so it can still be opened once the
    // keyring is back.
    QCOMPARE(storedValue(file(), "Dimensions"), dimensions);
    QVERIFY(!QFileInfo::exists(m_env->keyFile()));

    // Yes on purpose: then the key file keeps it, and the next start reads it.
    run.dialogs.riskAnswers = {true};
    run.pressOk();
    // The question comes again with the second OK: the earlier No is not remembered as an answer.
    QCOMPARE(run.dialogs.riskQuestions.size(), 2);
    QVERIFY(storedValue(file(), "Dimensions").startsWith("S1F:"));
    QVERIFY(QFileInfo::exists(m_env->keyFile()));
    QVERIFY(!readAll(file()).contains("typed"));
    Run next(file());
    next.start();
    QCOMPARE(next.password->text(), QString("typed"));
    // The second start needs no keyring for the S1F: form, so there is nothing to report.
    QVERIFY(next.dialogs.messages.isEmpty());
}

// Takes the sign-in settings through saving, loading and clearing, with a new run for each start.
void TestSettings::signInAcrossRestart()
{
    const QString secret = QStringLiteral("s3cret-of-the-client");
    {
        Run run(file());
        run.start();
        run.signIn->setChecked(true);
        // The spaces around the ID are there on purpose. They are gone in the stored value.
        run.form1.ClientId->setText(QStringLiteral(" my-client.apps "));
        run.form1.ClientSecret->setText(secret);
        run.form1.AuthorizationUrl->setText(QStringLiteral("https://id.example.org/authorize"));
        run.form1.TokenUrl->setText(QStringLiteral("https://id.example.org/token"));
        // The two spaces between the scopes are stored as one.
        run.form1.Scope->setText(QStringLiteral("mail  offline_access"));
        run.logIn("mail.example.org");
        // Both the login and OK are carried out before the file is checked, so the values have to
        // survive whichever save comes last.
        run.pressOk();
        QVERIFY(run.dialogs.messages.isEmpty());
    }
    const QStringList values = stored(file());
    for (const char* value : {"OAuthSignIn=True", "OAuthClientId=my-client.apps",
                              "OAuthAuthorizationUrl=https://id.example.org/authorize",
                              "OAuthTokenUrl=https://id.example.org/token", "OAuthScope=mail offline_access"})
        QVERIFY2(values.contains(QLatin1String(value)), value);
    // The secret as the password is kept: protected, never in the clear.
    QVERIFY(storedValue(file(), "OAuthClientSecret").startsWith("S1F:"));
    // The file is read as bytes, so the secret is searched for in its UTF-8 form.
    QVERIFY(!readAll(file()).contains(secret.toUtf8()));

    {
        Run run(file());
        run.start();
        QVERIFY(run.signIn->isChecked());
        QCOMPARE(run.form1.ClientId->text(), QStringLiteral("my-client.apps"));
        QCOMPARE(run.form1.ClientSecret->text(), secret);
        QCOMPARE(run.form1.AuthorizationUrl->text(), QStringLiteral("https://id.example.org/authorize"));
        QCOMPARE(run.form1.TokenUrl->text(), QStringLiteral("https://id.example.org/token"));
        QCOMPARE(run.form1.Scope->text(), QStringLiteral("mail offline_access"));
        QVERIFY(run.dialogs.messages.isEmpty());

        // Emptied and unticked: nothing of the sign-in stays behind.
        run.signIn->setChecked(false);
        for (QLineEdit* field : {run.form1.ClientId, run.form1.ClientSecret, run.form1.AuthorizationUrl,
                                 run.form1.TokenUrl, run.form1.Scope})
            field->clear();
        run.logIn("mail.example.org");
        run.pressOk();
    }
    // The search covers names as well as texts, so even a sign-in value left with an empty text
    // would fail here.
    QVERIFY2(!readAll(file()).contains("OAuth"), readAll(file()).constData());
}

// Unlike the password, the client secret has no older stored forms. Anything that is not a
// protected form that opens is reported and leaves the field empty.
void TestSettings::clientSecretForms_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<bool>("told");
    QTest::newRow("missing") << ""
                             << "" << false;
    QTest::newRow("in the clear, as no version wrote it") << "plain-secret"
                                                          << "" << true;
    // Digits like these are read as a saved password under Dimensions, but they are not accepted
    // as a client secret.
    QTest::newRow("digits, the password's legacy form") << "04097098099104000"
                                                        << "" << true;
    QTest::newRow("protected but damaged") << "S1:bm90IHNlYWxlZA"
                                           << "" << true;
}

void TestSettings::clientSecretForms()
{
    QFETCH(QString, stored);
    QFETCH(QString, loaded);
    QFETCH(bool, told);
    QList<QPair<QString, QString>> values{{"OAuthClientId", "my-client"}};
    // An empty text stands for no stored secret, which is the one row without a message.
    if (!stored.isEmpty())
        values.append({QStringLiteral("OAuthClientSecret"), stored});
    QVERIFY(writeAll(file(), settingsFile(values)));
    Run run(file());
    run.start();
    QCOMPARE(run.form1.ClientId->text(), QStringLiteral("my-client"));
    QCOMPARE(run.form1.ClientSecret->text(), loaded);
    QCOMPARE(run.dialogs.messages.size(), told ? 1 : 0);
    // The check for the stored text makes sense only here. In the row without a message it is
    // empty, and any string contains the empty string.
    if (told) {
        QVERIFY(run.dialogs.messages.first().contains("client secret"));
        QVERIFY(!run.dialogs.messages.first().contains(stored));
    }
}

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
