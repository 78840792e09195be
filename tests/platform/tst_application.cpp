// TApplication: the live instance, its icon, minimise and restore with their notices, the main
// window's taskbar entry, the default error box, and the end of the program.
// Runs under GuiApplication (its own main below), so the guarded dispatch
// and the program's end are tested as the program has them.
#include "fakedialogs.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/guiapplication.h"
#include "platform/wait.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <stdexcept>

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void theDesktopKnowsTheProgramByItsEntrysId();
    void instanceIsTheLiveObject();
    void setIconSetsTheWindowIcon();
    void minimizeHidesAndRestoreShowsWhatWasHidden();
    void minimizeAndRestoreNotifyAfterTheFact();
    void showMainWindowHidesAndBringsBackOnlyWhatItHid();
    void handleExceptionShowsTheText();

    void escapedErrorsReachTheBoxAndTheLoopGoesOn_data();
    void escapedErrorsReachTheBoxAndTheLoopGoesOn();
    void theMainLoopRunsOnAfterAnError();

    void terminateEndsTheProgram_data();
    void terminateEndsTheProgram();

private:
    std::unique_ptr<FakeDialogs> m_dialogs;
    std::unique_ptr<TApplication> m_app;
};

void TestApplication::init()
{
    m_dialogs = std::make_unique<FakeDialogs>();
    m_app = std::make_unique<TApplication>(*m_dialogs);
    m_app->setTitle(QStringLiteral("Postlark"));
}

void TestApplication::cleanup()
{
    m_app.reset();
    // Whatever a test left queued must not leak into the next one.
    QCoreApplication::processEvents();
}

void TestApplication::instanceIsTheLiveObject()
{
    QCOMPARE(TApplication::Instance(), m_app.get());
    m_app.reset();
    QCOMPARE(TApplication::Instance(), nullptr);
}

void TestApplication::setIconSetsTheWindowIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::green);
    const QIcon icon(pixmap);
    m_app->setIcon(icon);
    QCOMPARE(m_app->Icon().cacheKey(), icon.cacheKey());
    QCOMPARE(QApplication::windowIcon().cacheKey(), icon.cacheKey());
}

void TestApplication::minimizeHidesAndRestoreShowsWhatWasHidden()
{
    QWidget shown1;
    QWidget shown2;
    QWidget hidden;
    QWidget apart; // such as the help window
    apart.setProperty(TApplication::KeepOnMinimize, true);
    apart.show();
    QWidget unmanaged(nullptr,
                      Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint); // a tray icon's
    unmanaged.show();
    auto gone = std::make_unique<QWidget>();
    QMenu menu;
    shown1.show();
    shown2.show();
    gone->show();
    menu.popup(QPoint(10, 10));
    QVERIFY(menu.isVisible());

    m_app->Minimize();
    QVERIFY(m_app->IsMinimized());
    QVERIFY(!shown1.isVisible());
    QVERIFY(!shown2.isVisible());
    QVERIFY(!gone->isVisible());
    QVERIFY(!menu.isVisible());
    QVERIFY(apart.isVisible());
    QVERIFY(unmanaged.isVisible());

    // A window closed or destroyed meanwhile is no trouble.
    gone.reset();
    m_app->Restore();
    QVERIFY(!m_app->IsMinimized());
    QVERIFY(shown1.isVisible());
    QVERIFY(shown2.isVisible());
    QVERIFY(!hidden.isVisible());
    QVERIFY(!menu.isVisible());

    // What restore showed is not shown again by the next restore.
    shown2.hide();
    m_app->Restore();
    QVERIFY(!shown2.isVisible());
}

void TestApplication::minimizeAndRestoreNotifyAfterTheFact()
{
    QWidget window;
    window.show();
    QStringList log;
    m_app->OnMinimize = [&](QObject* sender) {
        QCOMPARE(sender, m_app.get());
        log << QStringLiteral("minimize minimized=%1 visible=%2")
                   .arg(m_app->IsMinimized())
                   .arg(window.isVisible());
    };
    m_app->OnRestore = [&](QObject* sender) {
        QCOMPARE(sender, m_app.get());
        log << QStringLiteral("restore minimized=%1 visible=%2")
                   .arg(m_app->IsMinimized())
                   .arg(window.isVisible());
    };
    m_app->Minimize();
    m_app->Minimize();
    m_app->Restore();
    QCOMPARE(log, (QStringList{"minimize minimized=1 visible=0", "minimize minimized=1 visible=0",
                               "restore minimized=0 visible=1"}));
    QVERIFY(window.isVisible());
}

void TestApplication::showMainWindowHidesAndBringsBackOnlyWhatItHid()
{
    // Without a main window only the wish is recorded.
    QVERIFY(m_app->IsMainWindowVisible());
    m_app->ShowMainWindow(false);
    QVERIFY(!m_app->IsMainWindowVisible());
    m_app->ShowMainWindow(true);
    QVERIFY(m_app->IsMainWindowVisible());

    QWidget mainForm;
    m_app->setMainForm(&mainForm);
    mainForm.show();
    QVERIFY(m_app->IsMainWindowVisible());
    m_app->ShowMainWindow(false);
    QVERIFY(!mainForm.isVisible());
    QVERIFY(!m_app->IsMainWindowVisible());
    m_app->ShowMainWindow(true);
    QVERIFY(mainForm.isVisible());
    QVERIFY(m_app->IsMainWindowVisible());

    // A main window that hid itself stays hidden when the entry comes back.
    mainForm.hide();
    m_app->ShowMainWindow(false);
    m_app->ShowMainWindow(true);
    QVERIFY(!mainForm.isVisible());
    QVERIFY(!m_app->IsMainWindowVisible());
}

void TestApplication::handleExceptionShowsTheText()
{
    m_app->HandleException(std::runtime_error("Cannot create shell notification icon"));
    m_app->HandleUnknownException();
    QCOMPARE(m_dialogs->messages,
             (QStringList{"Cannot create shell notification icon", "An unexpected error occurred."}));
}

void TestApplication::escapedErrorsReachTheBoxAndTheLoopGoesOn_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("shown");

    QTest::newRow("timer tick, std::exception") << "timer" << true << "Socket error 10061";
    QTest::newRow("timer tick, anything else") << "timer" << false << "An unexpected error occurred.";
    QTest::newRow("posted call") << "posted" << true << "Socket error 10061";
}

void TestApplication::escapedErrorsReachTheBoxAndTheLoopGoesOn()
{
    QFETCH(QString, source);
    QFETCH(bool, standard);
    QFETCH(QString, shown);

    const auto fail = [standard] {
        if (standard)
            throw std::runtime_error("Socket error 10061");
        throw 42;
    };

    // Only what Qt Core delivers: Qt's widget code is built without exception
    // support, so an error thrown through it skips Qt's own clean-up.
    QTimer ticker;
    if (source == QLatin1String("timer")) {
        ticker.setInterval(1);
        ticker.setSingleShot(true);
        connect(&ticker, &QTimer::timeout, this, fail);
        ticker.start();
    } else {
        QMetaObject::invokeMethod(this, fail, Qt::QueuedConnection);
    }
    QTRY_COMPARE(m_dialogs->messages, QStringList{shown});

    // The loop still delivers ticks afterwards.
    bool later = false;
    QTimer::singleShot(1, this, [&later] { later = true; });
    QTRY_VERIFY(later);
    QCOMPARE(m_dialogs->messages.size(), 1);
}

void TestApplication::theMainLoopRunsOnAfterAnError()
{
    QStringList log;
    QTimer::singleShot(0, this, [&log] {
        log << QStringLiteral("tick that fails");
        throw std::runtime_error("Socket error 10061");
    });
    QTimer::singleShot(0, this, [&] {
        log << QStringLiteral("next tick");
        m_app->Terminate();
    });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(log, (QStringList{"tick that fails", "next tick"}));
    QCOMPARE(m_dialogs->messages, QStringList{"Socket error 10061"});
}

void TestApplication::terminateEndsTheProgram_data()
{
    QTest::addColumn<QString>("from");

    QTest::newRow("the main loop") << "loop";
    QTest::newRow("inside a wait") << "wait";
    QTest::newRow("inside a message box") << "box";
    QTest::newRow("before the loop runs") << "before";
    QTest::newRow("a window refuses to close") << "refusing";
}

namespace {
// A window that stays open when asked to close, as a tray program's main window may.
class RefusingWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};
} // namespace

void TestApplication::terminateEndsTheProgram()
{
    QFETCH(QString, from);

    QtDialogs realDialogs;
    QStringList log;
    // A safety net only: without it a broken Terminate would hang the test.
    QTimer safetyNet;
    safetyNet.setSingleShot(true);
    connect(&safetyNet, &QTimer::timeout, this, [] { QCoreApplication::exit(1); });
    QTimer tickInNextWait;
    tickInNextWait.setSingleShot(true);
    connect(&tickInNextWait, &QTimer::timeout, this,
            [&] { log << QStringLiteral("tick inside the next wait"); });

    RefusingWindow refusing;
    if (from == QLatin1String("loop")) {
        QTimer::singleShot(0, this, [&] { m_app->Terminate(); });
    } else if (from == QLatin1String("refusing")) {
        refusing.show();
        QTimer::singleShot(0, this, [&] { m_app->Terminate(); });
    } else if (from == QLatin1String("wait")) {
        QTimer::singleShot(0, this, [&] {
            // The program's own countdown, set to outlast the safety net.
            TWait wait;
            wait.setCaption(QStringLiteral("1000"));
            QTimer::singleShot(0, this, [&] { m_app->Terminate(); });
            if (!wait.Run())
                log << QStringLiteral("wait ended");
            // A wait that starts after the end returns at once.
            tickInNextWait.start(0);
            if (!wait.Run())
                log << QStringLiteral("next wait ended");
        });
    } else if (from == QLatin1String("box")) {
        QTimer::singleShot(0, this, [&] {
            QTimer::singleShot(0, this, [&] {
                if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    log << QStringLiteral("box open");
                m_app->Terminate();
            });
            realDialogs.Message(QStringLiteral("New mail"));
            log << QStringLiteral("box closed");
        });
    } else {
        m_app->Terminate();
    }
    QVERIFY(!m_app->Terminated() || from == QLatin1String("before"));

    safetyNet.start(10000);
    const int result = QCoreApplication::exec();
    safetyNet.stop();

    QCOMPARE(result, 0);
    QVERIFY(m_app->Terminated());
    if (from == QLatin1String("wait"))
        QCOMPARE(log, (QStringList{"wait ended", "next wait ended"}));
    else if (from == QLatin1String("box"))
        QCOMPARE(log, (QStringList{"box open", "box closed"}));
    else
        QVERIFY(log.isEmpty());
}

void TestApplication::theDesktopKnowsTheProgramByItsEntrysId()
{
    // Qt's Wayland window takes the desktop file name as its app_id, and a
    // StatusNotifierItem takes the application's name as its Id.
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("example.postlark.Postlark"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("example.postlark.Postlark"));
    QVERIFY(QFileInfo::exists(QStringLiteral(POSTLARK_SOURCE_DIR "/packaging/") +
                              QGuiApplication::desktopFileName() + QStringLiteral(".desktop")));
}

int main(int argc, char** argv)
{
    GuiApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
