// The settings window: its looks, the pop-up box's rule on the ask box, the
// minutes field's reading, OK's order (store, interval, timer, close), the
// path field with Browse and Clear, the link label's colours, and the
// "Start Postlark when I log in" box against a temporary config directory.

#include "fakedialogs.h"
#include "fakelauncher.h"
#include "platform/autostart.h"
#include "platform/shellwords.h"
#include "settings/form1.h"
#include "settings/mailboxespage.h"
#include "settings/spinedit.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>
#include <memory>

namespace {

// Records the link label's colour at the moment the page is opened.
class ColourAtOpen : public FakeLauncher
{
public:
    // The base call comes first, so the URL is in the fake's list as usual; the colour is then
    // read while the form is still inside its launch call. A check made after the click would see
    // just the final colour.
    void OpenUrl(const QUrl& url) override
    {
        FakeLauncher::OpenUrl(url);
        if (label)
            colours.append(label->palette().color(QPalette::WindowText));
    }
    // Not owned: the label belongs to the form. It is null between the launcher's reset in init()
    // and the form's construction, hence the test before it is read.
    QLabel* label = nullptr;
    QList<QColor> colours;
};

// Reads the same palette role as ColourAtOpen, so both can be compared with the two colours below.
QColor linkColour(const TForm1& form)
{
    return form.Label7->palette().color(QPalette::WindowText);
}

// Blue is the link at rest, purple the link while a mouse button is held on it.
const QColor blue(0, 0, 255);
const QColor purple(128, 0, 128);

} // namespace

// Qt Test runs init() before and cleanup() after each test function and each data row, so no row
// sees the form, timer or config directory of another. A slot ending in _data fills the table for
// the function of the same name.
class TestForm1 : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowAsDesigned();
    void nothingIsCut();
    void popUpRule_data();
    void popUpRule();
    void popUpRuleOnlyOnChange();
    void minutes_data();
    void minutes();
    void minutesFieldTakesAnyText();
    void spinButtonsStayInBounds();
    void okAppliesInterval_data();
    void okAppliesInterval();
    void browse();
    void browseQuotesWhatTheWordSplittingWouldBreak();
    void clearThenOk();
    void linkColours_data();
    void linkColours();
    void aboutFirstThenLastPage();
    void escapeDoesNotClose();
    void autoStartBox();
    void autoStartFailureIsTold();
    void forgetTrustedCertificates_data();
    void forgetTrustedCertificates();

private:
    std::unique_ptr<QTemporaryDir> m_config;
    // The fakes are declared before the form, so they outlive it at destruction too. Tests fill in
    // the answers here and read back what the form asked or told.
    FakeDialogs m_dialogs;
    ColourAtOpen m_launcher;
    std::unique_ptr<QTimer> m_timer;
    // Read through the CheckEnabled callback when the form calls it, so a test may change it after
    // init().
    bool m_enabled = true;
    std::unique_ptr<TForm1> m_form;
};

// The environment must point at the temporary directory before the form is built, because the
// constructor already looks for the autostart entry to set its box. Built earlier, the form would
// read the real user's configuration.
void TestForm1::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_config->isValid());
    qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
    m_dialogs = FakeDialogs();
    m_launcher = ColourAtOpen();
    m_enabled = true;
    m_timer = std::make_unique<QTimer>();
    // 300000 ms is 5 minutes, the same as the "5" the minutes field starts with; okAppliesInterval
    // relies on that for its unchanged interval.
    m_timer->setInterval(300000);
    m_form = std::make_unique<TForm1>(m_dialogs, m_launcher);
    m_form->CheckTimer = m_timer.get();
    m_form->CheckEnabled = [this] { return m_enabled; };
    m_launcher.label = m_form->Label7;
}

// The form goes first because it holds a bare pointer to the timer. Resetting the directory last
// deletes it with any autostart entry written there.
void TestForm1::cleanup()
{
    m_form.reset();
    m_timer.reset();
    m_config.reset();
}

void TestForm1::windowAsDesigned()
{
    TForm1& f = *m_form;
    QCOMPARE(f.windowTitle(), QStringLiteral("Postlark"));
    QCOMPARE(f.size(), QSize(301, 308));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(f.minimumSize(), f.maximumSize());
    // Every row of the settings page shows whole: the path panel under the
    // check boxes keeps the room its label, field and buttons need.
    f.PageControl1->setCurrentWidget(f.Options);
    // Geometry is settled once the window is shown, so the panel checks below wait for it to be
    // exposed.
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const auto* panel1 = f.Options->findChild<QFrame*>(QStringLiteral("Panel1"));
    const auto* panel2 = f.Options->findChild<QFrame*>(QStringLiteral("Panel2"));
    QVERIFY(panel1 && panel2);
    // bottom() of a QRect is top + height - 1, so "less than the height" is exact: in a panel 100
    // high, a box whose last pixel row is 99 still fits.
    QVERIFY(f.AutoStart->geometry().bottom() < panel1->height());
    QVERIFY(panel2->height() >= panel2->minimumHeight());
    QVERIFY(panel1->geometry().bottom() < panel2->geometry().top());
    const auto* panel6 = f.Options->findChild<QFrame*>(QStringLiteral("Panel6"));
    QVERIFY(panel6);
    QVERIFY(panel2->geometry().bottom() < panel6->geometry().top());
    QVERIFY(f.ForgetTrustBtn->geometry().bottom() < panel6->height());
    const Qt::WindowFlags flags = f.windowFlags();
    QVERIFY(flags & Qt::WindowTitleHint);
    // Without a close button or system menu, the title bar offers no way out of the window; OK is
    // the way to leave it.
    QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint)));
    QCOMPARE(f.palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
    QVERIFY(!f.windowIcon().isNull());

    QCOMPARE(f.OKBtn->text(), QStringLiteral("&OK"));
    QCOMPARE(f.OKBtn->geometry(), QRect(82, 5, 134, 25));
    // The panel ends at 274 + 34 = 308, the window's height, so it sits flush with the bottom
    // edge. The button inside ends at 5 + 25 = 30 of those 34.
    QCOMPARE(f.OKBtn->parentWidget()->geometry(), QRect(0, 274, 301, 34));
    QVERIFY(f.OKBtn->isDefault());

    QCOMPARE(f.PageControl1->count(), 4);
    QCOMPARE(f.PageControl1->tabText(0), QStringLiteral("Settings"));
    QCOMPARE(f.PageControl1->widget(0), f.Options);
    QCOMPARE(f.PageControl1->tabText(1), QStringLiteral("Mailboxes"));
    QCOMPARE(f.PageControl1->widget(1), f.MailboxesTab);
    QCOMPARE(f.PageControl1->tabText(2), QStringLiteral("Sign-in"));
    QCOMPARE(f.PageControl1->widget(2), f.SignInPage);
    QCOMPARE(f.PageControl1->tabText(3), QStringLiteral("About"));
    QCOMPARE(f.PageControl1->widget(3), f.TabSheet1);
    // Every tab's text shows whole in the window's width.
    QVERIFY(f.PageControl1->tabBar()->tabRect(3).right() < f.width());

    QCOMPARE(f.Minits->text(), QStringLiteral("5"));
    QCOMPARE(f.Minits->MaxLength(), 30);
    QCOMPARE(f.Sound->text(), QStringLiteral("&Beep when mail arrives"));
    QCOMPARE(f.PopUpChkBox->text(), QStringLiteral("&Pop up when mail arrives"));
    QCOMPARE(f.ask->text(), QStringLiteral("&Ask before popping more than one mail"));
    QCOMPARE(f.SavePassWd->text(), QStringLiteral("Save my password"));
    QCOMPARE(f.AutoStart->text(), QStringLiteral("Start Postlark when I log in"));
    QVERIFY(f.Sound->isChecked());
    QVERIFY(f.PopUpChkBox->isChecked());
    QVERIFY(f.ask->isChecked());
    QVERIFY(f.ask->isEnabled());
    QVERIFY(!f.SavePassWd->isChecked());
    QVERIFY(!f.AutoStart->isChecked());
    QVERIFY(f.path->text().isEmpty());
    QCOMPARE(f.Browse->text(), QStringLiteral("&Browse..."));
    QCOMPARE(f.ClearBtn->text(), QStringLiteral("&Clear"));

    // Tab order: OK before the pages; on the Settings page the boxes in
    // order, and Clear, Browse, path in the path panel.
    QList<QWidget*> chain;
    QWidget* w = f.OKBtn;
    // The focus chain is a ring that also holds labels and panels. The walk starts and ends at OK
    // and keeps the widgets that accept focus by Tab.
    do {
        if (w->focusPolicy() & Qt::TabFocus)
            chain << w;
        w = w->nextInFocusChain();
    } while (w != f.OKBtn);
    // A widget missing from the chain fails the check on either side: a missing a is caught by the
    // first test, and a missing b has index -1, which no valid index is below.
    auto before = [&chain](QWidget* a, QWidget* b) {
        return chain.indexOf(a) >= 0 && chain.indexOf(a) < chain.indexOf(b);
    };
    QVERIFY(before(f.OKBtn, f.PageControl1->tabBar()));
    QVERIFY(before(f.Minits, f.Sound));
    QVERIFY(before(f.Sound, f.PopUpChkBox));
    QVERIFY(before(f.PopUpChkBox, f.ask));
    QVERIFY(before(f.ask, f.SavePassWd));
    QVERIFY(before(f.ClearBtn, f.Browse));
    QVERIFY(before(f.Browse, f.path));

    QStringList labels;
    for (const QLabel* label : f.findChildren<QLabel*>())
        labels << label->text();
    // Texts are compared exactly, including the two blanks that end the first one; a missing text
    // is named in the failure.
    for (const char* text : {"Check mails for every  ", "mins", "Path of the mail software for run mail..",
                             "Postlark", "Version 2.0", "Visit us at :"})
        QVERIFY2(labels.contains(QLatin1String(text)), text);
    QCOMPARE(f.Label7->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(linkColour(f), blue);
    const QLabel* logo = f.findChild<QLabel*>(QStringLiteral("Image1"));
    QVERIFY(logo);
    QCOMPARE(logo->size(), QSize(88, 87));
    QVERIFY(!logo->pixmap().isNull());
    // With scaled contents the picture is stretched to the 88 by 87 label, whatever its own size.
    QVERIFY(logo->hasScaledContents());
}

void TestForm1::nothingIsCut()
{
    // Every text control is as wide as its text needs in this face, and lies
    // wholly inside its panel, which lies inside the window; no two overlap.
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // Each page is made current before it is measured, since widgets on a hidden page are not
    // visible and may not be laid out yet.
    for (QWidget* page : {m_form->Options, m_form->SignInPage, m_form->TabSheet1}) {
        m_form->PageControl1->setCurrentWidget(page);
        QList<QWidget*> controls;
        // findChildren searches all levels, so it also returns the line edit inside a SpinEdit,
        // which is skipped because the field is measured as a whole.
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (qobject_cast<SpinEdit*>(w->parentWidget()))
                continue; // the field's own editor
            if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                qobject_cast<QLineEdit*>(w) || qobject_cast<SpinEdit*>(w))
                controls << w;
        }
        for (QWidget* w : controls) {
            // The text is read by property name, which works for labels, buttons and fields alike
            // and gives an empty string where there is none.
            const QString name = w->objectName() + QLatin1Char(' ') + w->property("text").toString();
            QVERIFY2(w->isVisible(), qPrintable(name));
            // Fields scroll their text and the logo has none, so a width below the size hint cuts
            // nothing there.
            if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<SpinEdit*>(w) && w->objectName() != "Image1")
                QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(name));
            QVERIFY2(w->height() >= w->minimumSizeHint().height(), qPrintable(name));
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()),
                     qPrintable(name + QStringLiteral(" at %1,%2 %3x%4 in %5x%6")
                                           .arg(w->x())
                                           .arg(w->y())
                                           .arg(w->width())
                                           .arg(w->height())
                                           .arg(w->parentWidget()->width())
                                           .arg(w->parentWidget()->height())));
            // geometry() is relative to the parent, which may be a nested panel. Mapping through
            // that parent gives page coordinates and catches a control that fits its panel while
            // the panel sticks out of the page.
            const QRect inPage(w->parentWidget()->mapTo(page, w->geometry().topLeft()), w->size());
            QVERIFY2(page->rect().contains(inPage), qPrintable(name));
            for (QWidget* other : controls) {
                // Only siblings share a coordinate system, so geometries are not comparable across
                // panels.
                if (other == w || other->parentWidget() != w->parentWidget())
                    continue;
                QVERIFY2(!w->geometry().intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
            }
        }
    }
}

void TestForm1::popUpRule_data()
{
    QTest::addColumn<bool>("byUser");
    QTest::newRow("by the user") << true;
    QTest::newRow("from code") << false;
}

void TestForm1::popUpRule()
{
    QFETCH(bool, byUser);
    m_form->PageControl1->setCurrentWidget(m_form->Options);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // A click flips the box rather than setting it, so callers must pass the opposite of the
    // present state; the comparison at the end catches a wrong call. The click lands 5 pixels from
    // the left edge, on the tick mark and not on empty space to the right of the text.
    auto toggle = [&](bool on) {
        if (byUser)
            QTest::mouseClick(m_form->PopUpChkBox, Qt::LeftButton, {},
                              QPoint(5, m_form->PopUpChkBox->height() / 2));
        else
            m_form->PopUpChkBox->setChecked(on);
        QCOMPARE(m_form->PopUpChkBox->isChecked(), on);
    };

    toggle(false);
    QVERIFY(!m_form->ask->isChecked());
    QVERIFY(!m_form->ask->isEnabled());

    toggle(true);
    QVERIFY(m_form->ask->isChecked());
    QVERIFY(m_form->ask->isEnabled());

    // Ticking the pop-ups ticks the ask box, even one the user had unticked.
    m_form->ask->setChecked(false);
    toggle(false);
    toggle(true);
    QVERIFY(m_form->ask->isChecked());
    QVERIFY(m_form->ask->isEnabled());
}

// setChecked() with the state a box already has emits no toggled signal. Were the rule to run
// anyway, the first half would tick the ask box again.
void TestForm1::popUpRuleOnlyOnChange()
{
    m_form->ask->setChecked(false);
    m_form->PopUpChkBox->setChecked(true); // already ticked: the rule does not run
    QVERIFY(!m_form->ask->isChecked());
    m_form->PopUpChkBox->setChecked(false);
    // Enabling the ask box while pop-ups are off is a state the rule would not leave, so it shows
    // whether the next, unchanged setChecked(false) runs the rule.
    m_form->ask->setEnabled(true);
    m_form->PopUpChkBox->setChecked(false);
    QVERIFY(m_form->ask->isEnabled());
}

// The rows fix two steps: text that is not a whole number counts as 1, then a number is held
// within 1 to 30.
void TestForm1::minutes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minutes");
    QTest::newRow("30") << "30" << 30;
    QTest::newRow("45 counts as 30") << "45" << 30;
    QTest::newRow("0 counts as 1") << "0" << 1;
    QTest::newRow("letters count as 1") << "abc" << 1;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("blanks around") << " 7 " << 7;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("negative") << "-5" << 1;
    QTest::newRow("fraction is no whole number") << "5.5" << 1;
    // The text must be a number as a whole: reading just the leading digits would give 12 here.
    QTest::newRow("digits then letters") << "12ab" << 1;
    // A number too big for any integer type is still a number, so its sign picks the limit: 30
    // here, 1 in the next row.
    QTest::newRow("beyond any integer") << "99999999999999999999999" << 30;
    QTest::newRow("far below") << "-99999999999999999999999" << 1;
    // Arabic-Indic digits for 12 do not count as digits here, so the text is treated like letters.
    QTest::newRow("other digits") << QString::fromUtf8("\u0661\u0662") << 1;
}

void TestForm1::minutes()
{
    QFETCH(QString, text);
    QFETCH(int, minutes);
    m_form->Minits->setText(text);
    QCOMPARE(m_form->MinitsValue(), minutes);
    int readAtSave = 0;
    // Reading the value inside OnSave shows what a store would receive during OK, not just what
    // the field gives afterwards.
    m_form->OnSave = [&] { readAtSave = m_form->MinitsValue(); };
    m_form->OKBtnClick();
    QCOMPARE(readAtSave, minutes);
    // Minutes become milliseconds: the text " 7 " counts as 7 and sets 420000.
    QCOMPARE(m_timer->interval(), minutes * 60000);
    // After OK the field shows the minutes that count.
    QCOMPARE(m_form->Minits->text(), QString::number(minutes));
}

void TestForm1::minutesFieldTakesAnyText()
{
    m_form->PageControl1->setCurrentWidget(m_form->Options);
    m_form->show();
    m_form->activateWindow();
    // Key presses and focus changes need the window to be active, not merely visible.
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    m_form->Minits->setFocus();
    // Selecting the initial "5" lets the typed text replace it rather than join it.
    m_form->Minits->selectAll();
    QTest::keyClicks(m_form->Minits, QStringLiteral("4x5"));
    QCOMPARE(m_form->Minits->text(), QStringLiteral("4x5"));
    QCOMPARE(m_form->MinitsValue(), 1);
    m_form->OKBtn->setFocus(); // leaving the field keeps what was typed
    QCOMPARE(m_form->Minits->text(), QStringLiteral("4x5"));
    // The limit of 30 characters applies to text set from code as well: of 40 nines, 30 remain.
    m_form->Minits->setText(QString(40, QLatin1Char('9')));
    QCOMPARE(m_form->Minits->text().size(), 30);
}

// Stepping starts from the value that counts, not from the text, and the result is held within 1
// to 30: 30 + 1 stays 30, and 2 - 5 = -3 becomes 1.
void TestForm1::spinButtonsStayInBounds()
{
    SpinEdit& minits = *m_form->Minits;
    minits.setValue(29);
    minits.stepBy(1);
    QCOMPARE(minits.text(), QStringLiteral("30"));
    minits.stepBy(1);
    QCOMPARE(minits.text(), QStringLiteral("30"));
    minits.setText(QStringLiteral("abc")); // counts as 1: a step up makes 2
    minits.stepBy(1);
    QCOMPARE(minits.text(), QStringLiteral("2"));
    minits.stepBy(-5);
    QCOMPARE(minits.text(), QStringLiteral("1"));
    minits.setValue(45);
    QCOMPARE(minits.text(), QStringLiteral("30"));
}

// The timer from init() is set to 5 minutes, so 5 is the unchanged interval and 7 and 30 are new
// ones.
void TestForm1::okAppliesInterval_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("minutes");
    QTest::newRow("Enabled, stopped timer") << true << false << 7;
    QTest::newRow("Enabled off: timer stays stopped") << false << false << 7;
    QTest::newRow("Enabled off: running timer runs on") << false << true << 7;
    QTest::newRow("running, same interval: not restarted") << true << true << 5;
    QTest::newRow("running, new interval: restarted") << true << true << 30;
}

void TestForm1::okAppliesInterval()
{
    QFETCH(bool, enabled);
    QFETCH(bool, running);
    QFETCH(int, minutes);
    m_enabled = enabled;
    if (running) {
        m_timer->start();
        // Waits until more than 20 ms have run off the count. A restart with the same interval
        // would put the remaining time back near 300000, above the 299980 tested after OK.
        QTRY_VERIFY(m_timer->remainingTime() < 300000 - 20); // a restart would show
    }
    m_form->Minits->setValue(minutes);
    m_form->show();
    // -1 cannot be a timer interval, so it would show that OnSave was not called.
    int intervalAtSave = -1;
    m_form->OnSave = [&] { intervalAtSave = m_timer->interval(); };

    QTest::mouseClick(m_form->OKBtn, Qt::LeftButton);

    QCOMPARE(intervalAtSave, 300000); // the store's save comes first
    QCOMPARE(m_timer->interval(), minutes * 60000);
    // OK starts a stopped timer only when checking is enabled, and it does not stop a running one:
    // with enabled off and the timer running, it stays active.
    QCOMPARE(m_timer->isActive(), enabled || running);
    // Only a new interval starts the count afresh.
    if (running && minutes == 5)
        QVERIFY(m_timer->remainingTime() < 300000 - 20);
    // Setting a new interval on an active QTimer restarts it. With 7 minutes the remaining time is
    // near 420000, which the old 5-minute count could not reach.
    if (running && minutes != 5)
        QVERIFY(m_timer->remainingTime() > 300000);
    QVERIFY(!m_form->isVisible());
    QCOMPARE(m_form->result(), int(QDialog::Accepted));
}

// The two queued answers are a chosen file and then no file, which stands for Cancel.
void TestForm1::browse()
{
    m_form->path->setText(QStringLiteral("mutt -f inbox"));
    m_dialogs.fileAnswers = {QStringLiteral("/usr/bin/mutt"), std::nullopt};

    QTest::mouseClick(m_form->Browse, Qt::LeftButton);
    QCOMPARE(m_form->path->text(), QStringLiteral("/usr/bin/mutt"));
    QCOMPARE(m_dialogs.lastSuffix, QStringLiteral("*.exe"));

    // The dialog starts at the file last confirmed; Cancel keeps the path.
    m_form->path->setText(QStringLiteral("edited by hand"));
    QTest::mouseClick(m_form->Browse, Qt::LeftButton);
    // The first start is empty although the field held "mutt -f inbox": the field is a command
    // line, not a file name, so the dialog does not start from it. The hand edit before the second
    // click is ignored for the same reason.
    QCOMPARE(m_dialogs.openFileStarts, QStringList({"", "/usr/bin/mutt"}));
    QCOMPARE(m_form->path->text(), QStringLiteral("edited by hand"));
}

void TestForm1::browseQuotesWhatTheWordSplittingWouldBreak()
{
    // A file name with a blank or a quote goes into the command line quoted,
    // so the mail program starts from it; the dialog starts at the file itself.
    const QString file = QStringLiteral("/opt/Ann's Mail/mail reader");
    m_dialogs.fileAnswers = {file, std::nullopt};
    QTest::mouseClick(m_form->Browse, Qt::LeftButton);
    // Inside single quotes a shell cannot escape a quote, so each one closes the string, adds an
    // escaped quote and opens it again: Ann's becomes 'Ann'\''s'.
    QCOMPARE(m_form->path->text(), QStringLiteral("'/opt/Ann'\\''s Mail/mail reader'"));
    // Splitting the quoted text must give back one word equal to the file; unquoted, the blanks
    // would break the path into several.
    QCOMPARE(ShellWords::split(m_form->path->text()), std::optional<QStringList>(QStringList{file}));
    QTest::mouseClick(m_form->Browse, Qt::LeftButton);
    QCOMPARE(m_dialogs.openFileStarts, QStringList({"", file}));
}

void TestForm1::clearThenOk()
{
    m_form->path->setText(QStringLiteral("/usr/bin/mutt"));
    // The starting text tells a save that did not happen from a save of an empty path.
    QString pathAtSave = QStringLiteral("not saved");
    m_form->OnSave = [&] { pathAtSave = m_form->path->text(); };
    QTest::mouseClick(m_form->ClearBtn, Qt::LeftButton);
    QTest::mouseClick(m_form->OKBtn, Qt::LeftButton);
    QCOMPARE(pathAtSave, QString());
}

// The link opens only for the left button released over the label. A right press still changes the
// colour but opens nothing.
void TestForm1::linkColours_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("releaseInside");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left click") << int(Qt::LeftButton) << true << true;
    QTest::newRow("left, released outside") << int(Qt::LeftButton) << false << false;
    QTest::newRow("right click") << int(Qt::RightButton) << true << false;
}

void TestForm1::linkColours()
{
    QFETCH(int, button);
    QFETCH(bool, releaseInside);
    QFETCH(bool, opens);
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    QLabel* link = m_form->Label7;
    const auto mouseButton = Qt::MouseButton(button);

    QTest::mousePress(link, mouseButton, {}, link->rect().center());
    QCOMPARE(linkColour(*m_form), purple);
    // The outside point lies 40 pixels left of the label and 30 below its height. The release is
    // still sent to the label, as it would be while the mouse is grabbed by the press.
    const QPoint release = releaseInside ? link->rect().center() : QPoint(-40, link->height() + 30);
    QTest::mouseRelease(link, mouseButton, {}, release);
    QCOMPARE(linkColour(*m_form), blue);

    if (opens) {
        QCOMPARE(m_launcher.urls, QList<QUrl>({QUrl(TForm1::WebAddress())}));
        QCOMPARE(m_launcher.colours, QList<QColor>({purple})); // opened before it turned blue
        QVERIFY(TForm1::WebAddress().startsWith(QLatin1String("https://")));
        // The .example domain is reserved for examples, so the address belongs to no real site.
        // The label shows just the host, without the scheme.
        QVERIFY(QUrl(TForm1::WebAddress()).host().endsWith(QLatin1String(".example")));
        QCOMPARE(link->text(), QUrl(TForm1::WebAddress()).host());
    } else {
        QVERIFY(m_launcher.urls.isEmpty());
    }
}

// The About page greets the user on the first show; after that the window reopens on the page it
// was left on.
void TestForm1::aboutFirstThenLastPage()
{
    m_form->show();
    QCOMPARE(m_form->PageControl1->currentWidget(), m_form->TabSheet1);
    m_form->PageControl1->setCurrentWidget(m_form->Options);
    m_form->OKBtnClick();
    m_form->show();
    QCOMPARE(m_form->PageControl1->currentWidget(), m_form->Options);
}

// A QDialog closes on Escape by default, so the form has to swallow that key while leaving Return
// to press OK.
void TestForm1::escapeDoesNotClose()
{
    m_form->show();
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    // Shown centred on the screen.
    const QPoint offset = m_form->frameGeometry().center() - m_form->screen()->availableGeometry().center();
    // The distance is |x| + |y| between the two centres. Two pixels are allowed for rounding, as a
    // width of 301 has no exact half.
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
    QTest::keyClick(m_form.get(), Qt::Key_Escape);
    QVERIFY(m_form->isVisible());
    QTest::keyClick(m_form.get(), Qt::Key_Return); // the default button
    QVERIFY(!m_form->isVisible());
}

// The box takes effect as soon as it is toggled, without OK: the entry is there right after the
// tick and gone right after the untick.
void TestForm1::autoStartBox()
{
    const QString entry = m_config->path() + QStringLiteral("/autostart/postlark.desktop");
    QCOMPARE(AutoStartEntry::EntryPath(), entry);
    QVERIFY(!m_form->AutoStart->isChecked());

    m_form->AutoStart->setChecked(true);
    QVERIFY(QFile::exists(entry));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY2(text.startsWith(QLatin1String("[Desktop Entry]\n")), qPrintable(text));
    // The line breaks on both sides make this match a whole Exec line, not a longer one that
    // merely contains the value.
    QVERIFY2(text.contains(QLatin1String("\nExec=") +
                           AutoStartEntry::ExecValue(QCoreApplication::applicationFilePath()) +
                           QLatin1Char('\n')),
             qPrintable(text));
    QVERIFY(text.contains(QLatin1String("\nType=Application\n")));

    // A window made while the entry exists shows the box ticked.
    FakeDialogs otherDialogs;
    FakeLauncher otherLauncher;
    // The second window has its own fakes, so the final check on m_dialogs covers the first window
    // alone.
    TForm1 second(otherDialogs, otherLauncher);
    QVERIFY(second.AutoStart->isChecked());

    m_form->AutoStart->setChecked(false);
    QVERIFY(!QFile::exists(entry));
    QVERIFY(m_dialogs.messages.isEmpty());
}

// A plain file in the folder's place makes the write fail for any user, including root, whom a
// read-only folder would not stop.
void TestForm1::autoStartFailureIsTold()
{
    // A file where the autostart folder should be: no entry can be written.
    QFile blocker(m_config->path() + QStringLiteral("/autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    m_form->AutoStart->setChecked(true);
    // The box goes back to unticked, so it shows what is really set up. The single message means
    // that this untick from code does not lead to a second report.
    QVERIFY(!m_form->AutoStart->isChecked());
    QCOMPARE(m_dialogs.messages.size(), 1);
    QVERIFY2(m_dialogs.messages.first().startsWith(QLatin1String("Postlark cannot start when you log in: ")),
             qPrintable(m_dialogs.messages.first()));
}

// A positive count in "removed" means certificates were forgotten, 0 that there were none, and a
// negative one that the store failed. The first row queues no answer, which counts as No, so the
// store is not called despite the 3.
void TestForm1::forgetTrustedCertificates_data()
{
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("removed"); // what the store reports
    QTest::addColumn<int>("calls");
    QTest::addColumn<QString>("told");
    QTest::newRow("Enter alone keeps them") << QList<bool>{} << 3 << 0 << "";
    QTest::newRow("Yes forgets them")
        << QList<bool>{true} << 3 << 1 << "Postlark has forgotten the trusted certificates.";
    QTest::newRow("nothing kept") << QList<bool>{true} << 0 << 1
                                  << "Postlark kept nothing about the servers' certificates.";
    QTest::newRow("store not writable")
        << QList<bool>{true} << -1 << 1 << "The choice could not be saved : disk full";
}

void TestForm1::forgetTrustedCertificates()
{
    QFETCH(QList<bool>, answers);
    QFETCH(int, removed);
    QFETCH(int, calls);
    QFETCH(QString, told);
    int called = 0;
    // Stands in for the certificate store and, by the form's contract, fills in the error text
    // when it returns a negative count.
    m_form->ForgetTrust = [&](QString* error) {
        ++called;
        if (removed < 0)
            *error = QStringLiteral("disk full");
        return removed;
    };
    m_dialogs.riskAnswers = answers;
    QCOMPARE(m_form->ForgetTrustBtn->text(), QStringLiteral("Forget trusted certificates"));
    m_form->ForgetTrustBtn->click();
    QCOMPARE(m_dialogs.riskQuestions.size(), 1);
    // The question must go through the risk box, whose Enter key means No, and not through the
    // ordinary yes-or-no box.
    QVERIFY(m_dialogs.questions.isEmpty());
    QCOMPARE(called, calls);
    QCOMPARE(m_dialogs.messages, told.isEmpty() ? QStringList() : QStringList{told});
}

// Supplies main() with a Qt application object and runs the slots. The moc output is included
// below because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
