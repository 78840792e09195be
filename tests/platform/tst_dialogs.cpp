// QtDialogs and SingleBoxDialogs: the "Postlark" box, the "Confirm" questions (the plain one
// and the one whose Yes takes a risk), the open-file dialog, and one box of a text at a time.
// The real boxes, opened headless: each test queues a look at the modal
// widget before the call that opens it, then answers it.
#include "platform/dialogs.h"
#include "platform/singleboxdialogs.h"

#include "fakedialogs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <stdexcept>

namespace {
// Runs inspect on the modal widget as soon as it is open; a failed check
// leaves inspect early, so whatever is still open is closed afterwards.
void whenModalOpens(const std::function<void(QWidget*)>& inspect)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        const QPointer<QWidget> guard(modal);
        inspect(modal);
        if (auto* dialog = qobject_cast<QDialog*>(guard.data()); dialog && dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

QStringList buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (const QAbstractButton* button : box->buttons())
        texts << button->text();
    return texts;
}
} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void messageIsAPlainPostlarkBox();
    void questionAnswered_data();
    void questionAnswered();
    void openFile_data();
    void openFile();
    void sameTextNeverTwiceAtATime();

private:
    QtDialogs m_dialogs;
};

void TestDialogs::messageIsAPlainPostlarkBox()
{
    // Outside text (a mail's subject) must show as it is, never as markup.
    const QString text = QStringLiteral("Subject: <b>Hello</b> & welcome");
    bool inspected = false;
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        inspected = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Postlark"));
        QCOMPARE(box->text(), text);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->icon(), QMessageBox::NoIcon);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box->buttons().size(), 1);
        box->button(QMessageBox::Ok)->click();
    });
    m_dialogs.Message(text);
    QVERIFY(inspected);
}

void TestDialogs::questionAnswered_data()
{
    QTest::addColumn<bool>("risky");       // ConfirmRisk, else Confirm
    QTest::addColumn<QStringList>("keys"); // pressed in turn; "yes"/"no" click the button, "close" closes
    QTest::addColumn<bool>("result");

    QTest::newRow("Yes") << false << QStringList{"yes"} << true;
    QTest::newRow("No") << false << QStringList{"no"} << false;
    QTest::newRow("Enter takes the default") << false << QStringList{"enter"} << true;
    QTest::newRow("Escape answers No") << false << QStringList{"escape"} << false;
    QTest::newRow("closing the box answers No") << false << QStringList{"close"} << false;
    // A question whose Yes takes a risk: No is the default, and Enter,
    // pressed out of habit, answers No.
    QTest::newRow("risky: Yes clicked") << true << QStringList{"yes"} << true;
    QTest::newRow("risky: No clicked") << true << QStringList{"no"} << false;
    QTest::newRow("risky: Enter answers No") << true << QStringList{"enter"} << false;
    QTest::newRow("risky: Space answers No") << true << QStringList{"space"} << false;
    QTest::newRow("risky: Escape answers No") << true << QStringList{"escape"} << false;
    QTest::newRow("risky: to Yes with the keys, then Space")
        << true << QStringList{"backtab", "space"} << true;
    QTest::newRow("risky: closing the box answers No") << true << QStringList{"close"} << false;
}

void TestDialogs::questionAnswered()
{
    QFETCH(bool, risky);
    QFETCH(QStringList, keys);
    QFETCH(bool, result);
    const QString question = risky ? QStringLiteral("Trust this certificate?")
                                   : QStringLiteral("5 mails are new. Pop up all of them?");
    const QString defaultAnswer = risky ? QStringLiteral("&No") : QStringLiteral("&Yes");

    bool inspected = false;
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        inspected = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
        QCOMPARE(box->text(), question);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->icon(), risky ? QMessageBox::Warning : QMessageBox::Question);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(buttonTexts(box), (QStringList{"&Yes", "&No"}));
        QVERIFY(box->defaultButton());
        QCOMPARE(box->defaultButton()->text(), defaultAnswer);
        QVERIFY(box->escapeButton());
        QCOMPARE(box->escapeButton()->text(), QStringLiteral("&No"));
        for (const QString& key : keys) {
            // Keys go where the user's go: to the button that has the focus.
            QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            if (key == QLatin1String("yes"))
                box->buttons().at(0)->click();
            else if (key == QLatin1String("no"))
                box->buttons().at(1)->click();
            else if (key == QLatin1String("enter"))
                QTest::keyClick(focused, Qt::Key_Return);
            else if (key == QLatin1String("space"))
                QTest::keyClick(focused, Qt::Key_Space);
            else if (key == QLatin1String("escape"))
                QTest::keyClick(focused, Qt::Key_Escape);
            else if (key == QLatin1String("backtab"))
                QTest::keyClick(focused, Qt::Key_Backtab);
            else if (key == QLatin1String("close"))
                box->close();
        }
    });
    QCOMPARE(risky ? m_dialogs.ConfirmRisk(question) : m_dialogs.Confirm(question), result);
    QVERIFY(inspected);
}

void TestDialogs::openFile_data()
{
    QTest::addColumn<QString>("start");  // relative to the fixture folder; "" for none
    QTest::addColumn<QString>("typed");  // "" cancels
    QTest::addColumn<QString>("chosen"); // relative to the fixture folder; "" for nothing

    QTest::newRow("a program without suffix is taken as it is") << ""
                                                                << "mailer"
                                                                << "mailer";
    QTest::newRow("a name without suffix gets the default one") << ""
                                                                << "other"
                                                                << "other.exe";
    QTest::newRow("a name with a suffix is kept") << ""
                                                  << "notes.txt"
                                                  << "notes.txt";
    QTest::newRow("starts at the last file") << "mailer"
                                             << "other.exe"
                                             << "other.exe";
    QTest::newRow("cancel gives nothing") << "mailer"
                                          << ""
                                          << "";
}

void TestDialogs::openFile()
{
    QFETCH(QString, start);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char* name : {"mailer", "other.exe"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString startPath = start.isEmpty() ? QString() : folder.filePath(start);

    bool inspected = false;
    whenModalOpens([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        inspected = true;
        QVERIFY(dialog->windowTitle().isEmpty());
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
        QVERIFY(dialog->nameFilters().isEmpty() || dialog->nameFilters() == QStringList{"All Files (*)"});
        if (!start.isEmpty()) {
            QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());
            QCOMPARE(dialog->selectedFiles().value(0), folder.filePath(start));
        }
        if (typed.isEmpty()) {
            dialog->reject();
            return;
        }
        // Typed by its full name, so the test does not depend on the dialog's
        // folder; the dialog reads folders meanwhile and must not undo it.
        auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(nameEdit);
        nameEdit->setFocus();
        QTRY_VERIFY(nameEdit->hasFocus());
        nameEdit->setText(folder.filePath(typed));
        QTRY_COMPARE(dialog->selectedFiles(), QStringList{folder.filePath(typed)});
        static_cast<QDialog*>(dialog)->accept(); // public there, protected in QFileDialog
    });
    const std::optional<QString> result = m_dialogs.OpenFile(startPath, QStringLiteral("*.exe"));
    QVERIFY(inspected);
    if (chosen.isEmpty())
        QVERIFY(!result.has_value());
    else
        QCOMPARE(result.value_or(QString()), folder.filePath(chosen));
}

void TestDialogs::sameTextNeverTwiceAtATime()
{
    FakeDialogs real;
    SingleBoxDialogs single(real);
    const QString failure = QStringLiteral("Error connecting to the host : 127.0.0.1:1");
    const QString other = QStringLiteral("Authorisation failed for user : ann");
    QStringList openDuringOther;
    // While the first box is open, the same failure comes twice more (the
    // second time from inside another box), and another failure once.
    real.onShow = [&](const QString& text) {
        if (text == failure) {
            single.Message(failure);
            single.Message(other);
        } else if (text == other) {
            openDuringOther = single.OpenTexts();
            single.Message(failure);
        }
    };
    single.Message(failure);
    QCOMPARE(real.messages, (QStringList{failure, other}));
    QCOMPARE(openDuringOther, (QStringList{failure, other}));
    QVERIFY(single.OpenTexts().isEmpty());

    // Once closed, the same text may show again; a box left by an error is
    // closed as well.
    real.onShow = [](const QString&) { throw std::runtime_error("the program ends"); };
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, single.Message(failure));
    QVERIFY(single.OpenTexts().isEmpty());
    real.onShow = nullptr;
    single.Message(failure);
    QCOMPARE(real.messages, (QStringList{failure, other, failure, failure}));
    // Questions pass through unchanged.
    QVERIFY(single.Confirm(failure));
    QCOMPARE(real.questions, QStringList{failure});
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
