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
#include <QtTest/QtTest>
#include <functional>
#include <list>
#include <stdexcept>

namespace {

// The settings window's three boxes a pass may override: "Sound", "Pop up", "Ask".
struct Boxes
{
    bool sound, popUp, ask;
    bool operator==(const Boxes&) const = default;
};

} // namespace

Q_DECLARE_METATYPE(PassValues)
Q_DECLARE_METATYPE(Boxes)

class TestPassOptions : public QObject
{
    Q_OBJECT

private slots:
    void overridesLaidOver_data();
    void overridesLaidOver();
    void overrideEndsWithItsScope();
    void passShowsAndSavesTheUsersChoice_data();
    void passShowsAndSavesTheUsersChoice();
    void settingsWaitForTheExchange();

private:
    // Runs whenever the program's client sends command (its trace "> command").
    static void onCommand(AppFixture& f, const QString& command, const std::function<void()>& action);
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

Boxes TestPassOptions::boxes(const AppFixture& f)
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

void TestPassOptions::passShowsAndSavesTheUsersChoice_data()
{
    QTest::addColumn<Boxes>("user");
    QTest::addColumn<QString>("pass");        // "login", "check now" or "re-check"
    QTest::addColumn<QList<bool>>("answers"); // the user's to the questions that come, in turn
    // What the pass did: its boxes, and the summary's rows after it.
    QTest::addColumn<int>("boxesShown");
    QTest::addColumn<int>("rows");
    // "No" to popping up the three: the pass lists them without beep or box.
    QTest::newRow("No to the question") << Boxes{true, true, true} << "login" << QList<bool>{false} << 0 << 3;
    // Asked for: the pass pops up what it finds, the user's choice aside.
    QTest::newRow("Check Now with pop-ups off")
        << Boxes{false, false, false} << "check now" << QList<bool>{} << 1 << 1;
    // Yes to deleting one of three: the re-check lists the two mails left
    // afresh, without a beep or a box.
    QTest::newRow("the summary's re-check")
        << Boxes{true, true, false} << "re-check" << QList<bool>{true} << 0 << 2;
}

void TestPassOptions::passShowsAndSavesTheUsersChoice()
{
    QFETCH(Boxes, user);
    QFETCH(QString, pass);
    QFETCH(QList<bool>, answers);
    QFETCH(int, boxesShown);
    QFETCH(int, rows);
    AppFixture f;
    f.create();
    f.form1().Sound->setChecked(user.sound);
    f.form1().PopUpChkBox->setChecked(user.popUp);
    f.form1().ask->setChecked(user.ask);
    // Check Now and the re-check come after a login, which pops up what it finds.
    if (pass != QLatin1String("login")) {
        const QList<QByteArray> before =
            pass == QLatin1String("re-check") ? AppFixture::mails(3) : QList<QByteArray>{};
        QVERIFY(f.loginToMailbox(before));
        QCOMPARE(f.dialogs.messages.size(), user.popUp ? before.size() : 0);
        f.dialogs.messages.clear();
    }
    f.dialogs.confirmAnswers = answers;
    const int beeps = f.beeper.beeps;
    // The settings window's OK while the pass reads the mails.
    Boxes seen{!user.sound, !user.popUp, !user.ask};
    bool saved = false;
    onCommand(f, QStringLiteral("LIST 1"), [&] {
        if (std::exchange(saved, true))
            return;
        seen = boxes(f);
        f.form1().OKBtnClick();
    });

    if (pass == QLatin1String("login")) {
        QVERIFY(f.loginToMailbox(AppFixture::mails(3)));
    } else if (pass == QLatin1String("check now")) {
        f.server.addMessage(AppFixture::mail(QStringLiteral("Ann"), QStringLiteral("Hello")));
        f.start().CheckNow1Click();
    } else {
        f.summary().selectRow(1);
        f.summary().DeleteSelected();
        QCOMPARE(f.server.messages().size(), 2);
    }

    QVERIFY(saved);
    QCOMPARE(f.dialogs.questions.size(), answers.size());
    QCOMPARE(f.dialogs.messages.size(), boxesShown);
    if (boxesShown > 0)
        QVERIFY(f.dialogs.messages.first().contains(QStringLiteral("Subject: Hello")));
    QCOMPARE(f.beeper.beeps, beeps);
    QCOMPARE(f.summary().RowCount(), rows);
    // The window showed, and saved, what the user had chosen.
    QCOMPARE(seen, user);
    const QString stored = f.settingsText();
    const auto saidOf = [&stored](const char* name, bool on) {
        return stored.contains(
            QStringLiteral("\"%1\"=\"%2\"")
                .arg(QLatin1String(name), on ? QLatin1String("True") : QLatin1String("False")));
    };
    QVERIFY2(saidOf("PopUp", user.popUp), qPrintable(stored));
    QVERIFY2(saidOf("Beep", user.sound), qPrintable(stored));
    QVERIFY2(saidOf("AskMe", user.ask), qPrintable(stored));
    QCOMPARE(boxes(f), user);
    QCOMPARE(f.form1().ask->isEnabled(), user.popUp);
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
