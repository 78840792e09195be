// The options a pass reads and the user's own: a pass that sets them for its
// length (the question answered No, Check Now, the summary's re-check) never
// shows that in the settings window or saves it, and the settings command
// waits for a running exchange as the other commands do.
#include "appfixture.h"

#include "app/passoptions.h"
#include "app/start.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "summary/summary.h"
#include "watch/mailboxwatch.h"

#include <QCheckBox>
#include <QTreeWidget>
#include <QtTest/QtTest>
#include <functional>
#include <list>
#include <stdexcept>

Q_DECLARE_METATYPE(PassValues)

class TestPassOptions : public QObject
{
    Q_OBJECT

private slots:
    void overridesLaidOver_data();
    void overridesLaidOver();
    void overrideEndsWithItsScope();
    void silentPassSavesTheUsersChoice();
    void checkNowSavesTheUsersChoice();
    void summaryRecheckIsQuiet();
    void settingsWaitForTheExchange();

private:
    // Runs whenever the program's client sends command (its trace "> command").
    static void onCommand(AppFixture& f, const QString& command, const std::function<void()>& action);
    struct Boxes
    {
        bool sound, popUp, ask;
        bool operator==(const Boxes&) const = default;
    };
    static Boxes boxes(const AppFixture& f);
};

void TestPassOptions::onCommand(AppFixture& f, const QString& command, const std::function<void()>& action)
{
    TPop3Client& pop = f.start().watch().client();
    const auto display = pop.OnDisplay;
    pop.OnDisplay = [display, command, action](QObject* sender, const QString& text) {
        if (text == QLatin1String("> ") + command)
            action();
        display(sender, text);
    };
}

TestPassOptions::Boxes TestPassOptions::boxes(const AppFixture& f)
{
    return {f.form1().Sound->isChecked(), f.form1().PopUpChkBox->isChecked(), f.form1().ask->isChecked()};
}

void TestPassOptions::overridesLaidOver_data()
{
    QTest::addColumn<PassValues>("user");
    QTest::addColumn<QList<PassOptions::Change>>("overrides");
    QTest::addColumn<PassValues>("current");
    const PassValues all{true, true, true, true};
    const PassValues none{false, false, false, false};
    QTest::newRow("none: the user's") << all << QList<PassOptions::Change>{} << all;
    QTest::newRow("No to the question")
        << all << QList<PassOptions::Change>{{false, false, {}}} << PassValues{false, false, false, true};
    QTest::newRow("Check Now with pop-ups off")
        << PassValues{true, false, false, false} << QList<PassOptions::Change>{{{}, true, {}}}
        << PassValues{true, true, false, false};
    QTest::newRow("Check Now, then No")
        << all << QList<PassOptions::Change>{{{}, true, {}}, {false, false, {}}}
        << PassValues{false, false, false, true};
    QTest::newRow("the summary's re-check")
        << all << QList<PassOptions::Change>{{false, false, false}} << PassValues{false, false, false, true};
    // The question is never on while pop-ups are off.
    QTest::newRow("the user's question without pop-ups")
        << PassValues{false, false, true, false} << QList<PassOptions::Change>{}
        << PassValues{false, false, false, false};
    QTest::newRow("an override that asks without pop-ups")
        << none << QList<PassOptions::Change>{{{}, {}, true}} << none;
}

void TestPassOptions::overridesLaidOver()
{
    QFETCH(PassValues, user);
    QFETCH(QList<PassOptions::Change>, overrides);
    QFETCH(PassValues, current);
    PassOptions options([user] { return user; });
    std::list<PassOptions::Override> held;
    for (const PassOptions::Change& change : overrides)
        held.push_back(options.override(change));

    const PassValues now = options.current();
    QCOMPARE(now.sound, current.sound);
    QCOMPARE(now.popUp, current.popUp);
    QCOMPARE(now.ask, current.ask);
    QCOMPARE(now.notify, current.notify);
    // The user's values stay the user's.
    QCOMPARE(options.user().sound, user.sound);
    QCOMPARE(options.user().popUp, user.popUp);
}

void TestPassOptions::overrideEndsWithItsScope()
{
    PassOptions options([] { return PassValues{true, true, true, false}; });
    const auto pass = [&] {
        const PassOptions::Override popUps = options.override({.popUp = true});
        const PassOptions::Override silent = options.override({.sound = false, .popUp = false});
        QVERIFY(!options.current().popUp);
        throw std::runtime_error("the line dropped");
    };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, pass());
    QVERIFY(options.current().sound);
    QVERIFY(options.current().popUp);
    QVERIFY(options.current().ask);
}

void TestPassOptions::silentPassSavesTheUsersChoice()
{
    AppFixture f;
    f.create();
    f.form1().Sound->setChecked(true);
    f.form1().PopUpChkBox->setChecked(true);
    f.form1().ask->setChecked(true);
    // "No" to popping up the three: the pass lists them without beep or box.
    f.dialogs.defaultAnswer = false;
    // The settings window's OK while that pass reads the mails.
    Boxes seen{};
    bool saved = false;
    onCommand(f, QStringLiteral("LIST 1"), [&] {
        if (std::exchange(saved, true))
            return;
        seen = boxes(f);
        f.form1().OKBtnClick();
    });

    QVERIFY(f.loginToMailbox(AppFixture::mails(3)));

    QVERIFY(saved);
    QCOMPARE(f.dialogs.questions.size(), 1);
    QVERIFY(f.dialogs.messages.isEmpty());
    QCOMPARE(f.beeper.beeps, 0);
    QCOMPARE(f.summary().RowCount(), 3);
    // The window showed, and saved, what the user had chosen.
    QCOMPARE(seen, (Boxes{true, true, true}));
    const QString stored = f.settingsText();
    QVERIFY2(stored.contains(QStringLiteral("\"PopUp\"=\"True\"")), qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("\"Beep\"=\"True\"")), qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("\"AskMe\"=\"True\"")), qPrintable(stored));
    QCOMPARE(boxes(f), (Boxes{true, true, true}));
}

void TestPassOptions::checkNowSavesTheUsersChoice()
{
    AppFixture f;
    f.create();
    f.form1().Sound->setChecked(false);
    f.form1().PopUpChkBox->setChecked(false);
    QVERIFY(f.loginToMailbox());
    f.server.addMessage(AppFixture::mail(QStringLiteral("Ann"), QStringLiteral("Hello")));
    Boxes seen{true, true, true};
    bool saved = false;
    onCommand(f, QStringLiteral("LIST 1"), [&] {
        if (std::exchange(saved, true))
            return;
        seen = boxes(f);
        f.form1().OKBtnClick();
    });

    // Asked for: the pass pops up what it finds, the user's choice aside.
    f.start().CheckNow1Click();

    QVERIFY(saved);
    QCOMPARE(f.dialogs.messages.size(), 1);
    QVERIFY(f.dialogs.messages.first().contains(QStringLiteral("Subject: Hello")));
    QCOMPARE(seen, (Boxes{false, false, false}));
    const QString stored = f.settingsText();
    QVERIFY2(stored.contains(QStringLiteral("\"PopUp\"=\"False\"")), qPrintable(stored));
    QVERIFY2(stored.contains(QStringLiteral("\"Beep\"=\"False\"")), qPrintable(stored));
    QCOMPARE(boxes(f), (Boxes{false, false, false}));
}

void TestPassOptions::summaryRecheckIsQuiet()
{
    AppFixture f;
    f.create();
    f.form1().Sound->setChecked(true);
    f.form1().PopUpChkBox->setChecked(true);
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(3)));
    QCOMPARE(f.dialogs.messages.size(), 3);
    f.dialogs.messages.clear();
    const int beeps = f.beeper.beeps;
    Boxes seen{};
    onCommand(f, QStringLiteral("LIST 1"), [&] { seen = boxes(f); });

    f.summary().ListView1->setCurrentItem(f.summary().ListView1->topLevelItem(1));
    f.summary().DeleteSelected();

    // The re-check listed the two mails left afresh, without a beep or a box.
    QCOMPARE(f.server.messages().size(), 2);
    QCOMPARE(f.summary().RowCount(), 2);
    QVERIFY2(f.dialogs.messages.isEmpty(), qPrintable(f.dialogs.messages.join('\n')));
    QCOMPARE(f.beeper.beeps, beeps);
    // The boxes never showed the re-check's options.
    QCOMPARE(seen, (Boxes{true, true, false}));
    QCOMPARE(boxes(f), (Boxes{true, true, false}));
    QVERIFY(f.form1().ask->isEnabled());
}

void TestPassOptions::settingsWaitForTheExchange()
{
    AppFixture f;
    f.create();
    f.form1().ask->setChecked(false);
    QVERIFY(f.loginToMailbox(AppFixture::mails(1)));
    int shown = 0;
    f.start().ShowModal = [&shown](QDialog&) { ++shown; };
    // Picked from the menu while a check waits for the server's count.
    onCommand(f, QStringLiteral("STAT"), [&] { f.start().Options1Click(); });

    f.start().Timer1Timer();
    QCOMPARE(shown, 0);

    // Once the check is over, the window opens.
    f.start().Options1Click();
    QCOMPARE(shown, 1);
}

QTEST_MAIN(TestPassOptions)
#include "tst_passoptions.moc"
