// postlark_benchsettings: stores mailboxes besides the login window's in the
// settings file of the user (HOME), each password protected, through the
// program's own list of mailboxes, as its Mailboxes page stores them.
//
//   postlark_benchsettings add-mailboxes < LINES
//
// One mailbox a line: "ADDRESS USER PASSWORD" (the password is the rest of
// the line). For the benchmark of several mailboxes
// (bench/mailboxes-session.sh), which starts a program per home.
#include "platform/dataprotection.h"
#include "platform/keyring.h"
#include "settings/mailboxlist.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 || args[1] != QLatin1String("add-mailboxes")) {
        std::fprintf(stderr,
                     "usage: postlark_benchsettings add-mailboxes < \"ADDRESS USER PASSWORD\" lines\n");
        return 2;
    }
    SettingsStore store(SettingsStore::defaultFilePath());
    if (!store.open()) {
        std::fprintf(stderr, "postlark_benchsettings: %s cannot be opened: %s\n",
                     qPrintable(store.filePath()), qPrintable(store.notes().join(u' ')));
        return 1;
    }
    Keyring keyring;
    DataProtection protection(keyring);
    MailboxList list(store, protection, keyring);
    for (const QString& problem : list.load())
        std::fprintf(stderr, "postlark_benchsettings: %s\n", qPrintable(problem));

    QTextStream input(stdin);
    int added = 0;
    QString line;
    while (input.readLineInto(&line)) {
        const QStringList fields = line.split(u' ');
        if (line.trimmed().isEmpty())
            continue;
        if (fields.size() < 3) {
            std::fprintf(stderr, "postlark_benchsettings: not \"ADDRESS USER PASSWORD\": %s\n",
                         qPrintable(line));
            return 2;
        }
        SavedMailbox mailbox;
        mailbox.address = fields[0];
        mailbox.user = fields[1];
        QString error;
        if (!list.add(mailbox, fields.mid(2).join(u' '), &error)) {
            std::fprintf(stderr, "postlark_benchsettings: %s was not added: %s\n", qPrintable(mailbox.user),
                         qPrintable(error));
            return 1;
        }
        ++added;
    }
    for (const QString& notice : list.takeNotices())
        std::fprintf(stderr, "postlark_benchsettings: %s\n", qPrintable(notice));
    std::printf("%d mailboxes added to %s\n", added, qPrintable(store.filePath()));
    return 0;
}
