// The program's windows under a Wayland compositor (weston, headless, of
// the test's own): the login window, the settings window and the summary
// show there. (A headless weston has no seat: Qt's Wayland input code
// cannot take typed keys there, so the login is posted, not typed.)
#include "appfixture.h"
#include "westonsession.h"

#include "app/start.h"
#include "app/startup.h"
#include "settings/form1.h"
#include "summary/summary.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QtTest/QtTest>
#include <cstdio>

class TestWayland : public QObject
{
    Q_OBJECT

private slots:
    void runsOnWayland();
    void theLoginWindowShowsAndLogsIn();
    void theSettingsWindowAndTheSummaryShow_data();
    void theSettingsWindowAndTheSummaryShow();
};

void TestWayland::runsOnWayland()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
}

void TestWayland::theLoginWindowShowsAndLogsIn()
{
    AppFixture f;
    f.create();
    f.startup->Show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.start()));
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));
    QTRY_VERIFY(!f.start().isVisible());
}

void TestWayland::theSettingsWindowAndTheSummaryShow_data()
{
    QTest::addColumn<bool>("settings");
    QTest::newRow("the settings window") << true;
    QTest::newRow("the summary") << false;
}

void TestWayland::theSettingsWindowAndTheSummaryShow()
{
    QFETCH(bool, settings);
    AppFixture f;
    f.create();
    QVERIFY(f.loginToMailbox(AppFixture::mails(2)));
    QWidget* window = settings ? static_cast<QWidget*>(&f.form1()) : static_cast<QWidget*>(&f.summary());
    bool exposed = false;
    f.start().ShowModal = [&exposed](QDialog& dialog) {
        dialog.show();
        exposed = QTest::qWaitForWindowExposed(&dialog);
        dialog.hide();
    };
    if (settings)
        f.start().Options1Click();
    else
        f.start().MailSummary1Click();
    QVERIFY(exposed);
    QVERIFY(!window->isVisible());
    if (!settings)
        QCOMPARE(f.summary().RowCount(), 2);
}

int main(int argc, char** argv)
{
    WestonSession weston;
    if (!weston.isRunning()) {
        std::fprintf(stderr, "no Wayland compositor: %s\n", qPrintable(weston.error()));
        return 1;
    }
    weston.useForThisProcess();
    QApplication app(argc, argv);
    TestWayland test;
    const int status = QTest::qExec(&test, argc, argv);
    // Before the application object takes down its Wayland connection.
    weston.endProcess(status);
}

#include "tst_wayland.moc"
