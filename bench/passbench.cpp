/*
 * Runs the whole program inside the benchmark, with recording fakes in place of the desktop, and
 * times its login, its checks and its full pass. logIn() must come first: it builds the Startup
 * object that the other methods use without a test. pass() and check() time the same call, but
 * pass() first makes the program forget what it announced. A method that fails leaves its reason
 * in m_error and returns false.
 */
#include "passbench.h"

#include "fakebeeper.h"
#include "fakedialogs.h"
#include "fakelauncher.h"
#include "fakenotificationarea.h"

#include "app/newmailannouncer.h"
#include "app/start.h"
#include "app/startup.h"
#include "pop3/pop3client.h"
#include "settings/form1.h"
#include "settings/servertrust.h"
#include "settings/settings.h"
#include "summary/summary.h"
#include "watch/mailboxwatch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>

PassBench::PassBench(const Account& account)
    : m_account(account), m_dir(std::make_unique<QTemporaryDir>()),
      m_dialogs(std::make_unique<FakeDialogs>()), m_beeper(std::make_unique<FakeBeeper>()),
      m_launcher(std::make_unique<FakeLauncher>()), m_area(std::make_unique<FakeNotificationArea>())
{
}

// Defined here because the header only declares the held types, and unique_ptr needs them complete
// to delete them.
PassBench::~PassBench() = default;

bool PassBench::logIn()
{
    std::int64_t nanoseconds = 0;
    return logIn(nanoseconds);
}

bool PassBench::logIn(std::int64_t& nanoseconds)
{
    // m_startup is declared after the fakes and the directory, so it is destroyed before them.
    m_startup =
        std::make_unique<Startup>(Services{*m_dialogs, *m_beeper, *m_launcher, *m_area,
                                           m_dir->filePath(QStringLiteral("PLK_Postlark.ini")), QString()});
    const QString address = QStringLiteral("127.0.0.1:%1").arg(m_account.port);
    // The benchmark's server has no TLS; logging in to it in the clear counts
    // as agreed, as the user's second login would find it.
    m_startup->settings().serverTrust().AllowClearText(address);
    TStart& start = m_startup->start();
    TForm1& options = m_startup->form1();
    options.PopUpChkBox->setChecked(false);
    options.Sound->setChecked(false);
    options.ask->setChecked(false);
    start.userid->setText(m_account.user);
    start.password->setText(m_account.password);
    start.Addressc->setEditText(address);
    // The form is filled and activated before the clock starts, so the time covers the login
    // request alone.
    start.FormActivate();
    QElapsedTimer clock;
    clock.start();
    start.WMLoginRequest();
    nanoseconds = clock.nsecsElapsed();
    if (!start.LoggedIn()) {
        // With no real boxes on screen, the messages the fake recorded are the only account of why
        // the login failed.
        m_error = QStringLiteral("login failed: ") + m_dialogs->messages.join(QStringLiteral("; "));
        return false;
    }
    return true;
}

bool PassBench::pass(std::int64_t& nanoseconds, int& rows)
{
    TStart& start = m_startup->start();
    TSummary& summary = m_startup->summary();
    start.ForgetAnnounced();
    QElapsedTimer clock;
    clock.start();
    start.GetAndDisplayMessages();
    nanoseconds = clock.nsecsElapsed();
    rows = summary.RowCount();
    // A pass stops at its limit, so a larger mailbox is expected to give exactly that many rows
    // and a smaller one a row for each mail.
    if (rows != std::min(start.watch().MailCount(), NewMailAnnouncer::MaxMailsPerPass)) {
        m_error = QStringLiteral("the pass listed %1 of %2 mails").arg(rows).arg(start.watch().MailCount());
        return false;
    }
    if (!m_dialogs->messages.isEmpty() || m_beeper->beeps != 0) {
        m_error = QStringLiteral("the pass showed a box or beeped");
        return false;
    }
    return true;
}

bool PassBench::check(std::int64_t& nanoseconds)
{
    TStart& start = m_startup->start();
    QElapsedTimer clock;
    clock.start();
    start.GetAndDisplayMessages();
    nanoseconds = clock.nsecsElapsed();
    if (start.watch().lastCheckFailed()) {
        m_error = QStringLiteral("a check failed: ") + start.watch().lastCheckFailure();
        return false;
    }
    return true;
}

bool PassBench::checkedByIds() const
{
    return m_startup->start().watch().checkedByIds();
}

// Both counts are read again before each check, so a mailbox that is already fully listed costs no
// check at all.
bool PassBench::settle()
{
    // A pass lists a limited number of mails; the next checks go on.
    for (int i = 0; i < 100 && rows() < m_startup->start().watch().MailCount(); ++i) {
        std::int64_t nanoseconds = 0;
        if (!check(nanoseconds))
            return false;
    }
    return true;
}

int PassBench::rows() const
{
    return m_startup->summary().RowCount();
}

bool PassBench::listsOnce(int number, const QString& sender, const QString& subject) const
{
    // Columns No., From, Subject, Size.
    const TSummary& summary = m_startup->summary();
    const QString no = QString::number(number);
    int found = 0;
    for (int row = 0; row < summary.RowCount(); ++row) {
        if (summary.cellText(row, 0) == no) {
            // The texts are all that follows "From:" and "Subject:".
            if (!summary.cellText(row, 1).contains(sender) || summary.cellText(row, 2).trimmed() != subject)
                return false;
            ++found;
        }
    }
    return found == 1;
}
