// Resizable windows that a tiling desktop floats: each show holds the size
// fixed (minimum equal to maximum, the hint such desktops float by) until the
// window is on screen, then gives the user the window's own limits back. The
// summary and the fallback window use it.
#include "app/fallbackwindow.h"
#include "app/popmenu.h"
#include "fakedialogs.h"
#include "platform/floatinghints.h"
#include "summary/summary.h"

#include <QWidget>
#include <QWindow>
#include <QtTest>
#include <functional>
#include <memory>

namespace {
// What the platform window's size hints are as it becomes visible (after
// the widget's show, before the window is exposed).
struct HintsAtShow
{
    explicit HintsAtShow(QWidget* widget)
    {
        widget->winId(); // the platform window, to watch
        QObject::connect(widget->windowHandle(), &QWindow::visibleChanged, widget,
                         [this, widget](bool visible) {
                             if (!visible)
                                 return;
                             ++shows;
                             const QWindow* window = widget->windowHandle();
                             fixedAtShow = window->minimumSize() == window->maximumSize() &&
                                           window->minimumSize() == widget->size();
                         });
    }
    bool fixedAtShow = false;
    int shows = 0;
};
} // namespace

class TestFloatingHints : public QObject
{
    Q_OBJECT

private slots:
    void theSizeIsHeldUntilShown_data();
    void theSizeIsHeldUntilShown();
};

void TestFloatingHints::theSizeIsHeldUntilShown_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("a plain resizable window") << "plain";
    QTest::newRow("the summary") << "summary";
    QTest::newRow("the fallback window") << "fallback";
}

void TestFloatingHints::theSizeIsHeldUntilShown()
{
    QFETCH(QString, window);
    FakeDialogs dialogs;
    PopMenu menu;
    std::unique_ptr<QWidget> widget;
    if (window == QLatin1String("summary")) {
        widget = std::make_unique<TSummary>(dialogs);
    } else if (window == QLatin1String("fallback")) {
        widget = std::make_unique<FallbackWindow>(menu);
    } else {
        widget = std::make_unique<QWidget>();
        widget->resize(300, 200);
        FloatLikeADialog(widget.get());
    }
    widget->setMinimumSize(120, 80);
    HintsAtShow hints(widget.get());

    for (int round = 1; round <= 2; ++round) { // every show, not the first only
        widget->show();
        QCOMPARE(hints.shows, round);
        QVERIFY2(hints.fixedAtShow, "resizable as it maps: a tiling desktop would tile it");
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        // On screen: resizable again, within its own limits.
        QTRY_COMPARE(widget->minimumSize(), QSize(120, 80));
        QCOMPARE(widget->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        widget->hide();
    }
}

QTEST_MAIN(TestFloatingHints)
#include "tst_floatingwindows.moc"
