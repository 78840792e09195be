// QtDialogs and SingleBoxDialogs: the "Postlark" box, the "Confirm" question, the open-file
// dialog, and one box of a text at a time.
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
    void confirmAsksYesOrNo_data();
    void confirmAsksYesOrNo();
    void riskyQuestionTakesNoByDefault_data();
    void riskyQuestionTakesNoByDefault();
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

void TestDialogs::confirmAsksYesOrNo_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("result");

    QTest::newRow("Yes") << "yes" << true;
    QTest::newRow("No") << "no" << false;
    QTest::newRow("Enter takes the default") << "enter" << true;
    QTest::newRow("Escape answers No") << "escape" << false;
    QTest::newRow("closing the box answers No") << "close" << false;
}

void TestDialogs::confirmAsksYesOrNo()
{
    QFETCH(QString, answer);
    QFETCH(bool, result);

    bool inspected = false;
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        inspected = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
        QCOMPARE(box->text(), QStringLiteral("5 mails are new. Pop up all of them?"));
        QCOMPARE(box->icon(), QMessageBox::Question);
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(buttonTexts(box), (QStringList{"&Yes", "&No"}));
        QVERIFY(box->defaultButton());
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Yes"));
        QVERIFY(box->escapeButton());
        QCOMPARE(box->escapeButton()->text(), QStringLiteral("&No"));

        if (answer == QLatin1String("yes"))
            box->defaultButton()->click();
        else if (answer == QLatin1String("no"))
            box->escapeButton()->click();
        else if (answer == QLatin1String("enter"))
            QTest::keyClick(box, Qt::Key_Return);
        else if (answer == QLatin1String("escape"))
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    });
    QCOMPARE(m_dialogs.Confirm(QStringLiteral("5 mails are new. Pop up all of them?")), result);
    QVERIFY(inspected);
}

void TestDialogs::riskyQuestionTakesNoByDefault_data()
{
    QTest::addColumn<QStringList>("keys"); // pressed in turn; "yes"/"no" click the button
    QTest::addColumn<bool>("result");

    QTest::newRow("Yes clicked") << QStringList{"yes"} << true;
    QTest::newRow("No clicked") << QStringList{"no"} << false;
    QTest::newRow("Enter answers No") << QStringList{"enter"} << false;
    QTest::newRow("Space answers No") << QStringList{"space"} << false;
    QTest::newRow("Escape answers No") << QStringList{"escape"} << false;
    QTest::newRow("to Yes with the keys, then Space") << QStringList{"backtab", "space"} << true;
}

void TestDialogs::riskyQuestionTakesNoByDefault()
{
    QFETCH(QStringList, keys);
    QFETCH(bool, result);

    bool inspected = false;
    whenModalOpens([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        inspected = true;
        QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(buttonTexts(box), (QStringList{"&Yes", "&No"}));
        QVERIFY(box->defaultButton());
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("&No"));
        QCOMPARE(box->escapeButton()->text(), QStringLiteral("&No"));
        for (const QString& key : keys) {
            QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            if (key == QLatin1String("yes"))
                box->buttons().at(0)->click();
            else if (key == QLatin1String("no"))
                box->defaultButton()->click();
            else if (key == QLatin1String("enter"))
                QTest::keyClick(focused, Qt::Key_Return);
            else if (key == QLatin1String("space"))
                QTest::keyClick(focused, Qt::Key_Space);
            else if (key == QLatin1String("escape"))
                QTest::keyClick(focused, Qt::Key_Escape);
            else if (key == QLatin1String("backtab"))
                QTest::keyClick(focused, Qt::Key_Backtab);
        }
    });
    QCOMPARE(m_dialogs.ConfirmRisk(QStringLiteral("Trust this certificate?")), result);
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
