#include "platform/dialogs.h"

#include "platform/application.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {
QString programTitle()
{
    const TApplication* application = TApplication::Instance();
    if (application && !application->Title().isEmpty())
        return application->Title();
    return QStringLiteral("Postlark");
}

// Texts in boxes often quote a server or a mail header: show them exactly as
// they are, never as markup.
void preparePlainBox(QMessageBox& box, const QString& text)
{
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setWindowModality(Qt::ApplicationModal);
}

// "*.exe" and ".exe" both mean the suffix "exe".
QString bareSuffix(QString suffix)
{
    if (suffix.startsWith(QLatin1String("*.")))
        suffix.remove(0, 2);
    else if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    return suffix;
}
} // namespace

void QtDialogs::Message(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, programTitle(), QString(), QMessageBox::Ok);
    preparePlainBox(box, text);
    box.exec();
}

bool QtDialogs::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("QtDialogs", "Confirm"), QString(),
                    QMessageBox::NoButton);
    preparePlainBox(box, text);
    QPushButton* yes = box.addButton(QCoreApplication::translate("QtDialogs", "&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QCoreApplication::translate("QtDialogs", "&No"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    // Closed any other way (the program ending meanwhile) counts as No.
    return box.clickedButton() == yes;
}

bool QtDialogs::ConfirmRisk(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("QtDialogs", "Confirm"), QString(),
                    QMessageBox::NoButton);
    preparePlainBox(box, text);
    QPushButton* yes = box.addButton(QCoreApplication::translate("QtDialogs", "&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QCoreApplication::translate("QtDialogs", "&No"), QMessageBox::NoRole);
    // Enter, pressed out of habit, must not take the risk.
    yes->setAutoDefault(false);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    no->setFocus();
    box.exec();
    return box.clickedButton() == yes;
}

std::optional<QString> QtDialogs::OpenFile(const QString& initialPath, const QString& defaultSuffix)
{
    QFileDialog dialog;
    dialog.setWindowTitle(QString());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name may be confirmed, as with a dialog that has no options.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (!initialPath.isEmpty()) {
        const QFileInfo start(initialPath);
        if (start.isDir()) {
            dialog.setDirectory(start.absoluteFilePath());
        } else {
            dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
    }
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;

    // The default suffix completes a name typed without one, but only when
    // the name as typed is not a file: programs here rarely have a suffix.
    QString chosen = QDir::toNativeSeparators(QFileInfo(files.first()).absoluteFilePath());
    const QString suffix = bareSuffix(defaultSuffix);
    const QFileInfo info(chosen);
    if (!suffix.isEmpty() && !info.exists() && !info.fileName().contains(QLatin1Char('.')))
        chosen += QLatin1Char('.') + suffix;
    return chosen;
}
