#include "app/startup.h"

#include "app/mailboxprobe.h"
#include "app/mailboxsignin.h"
#include "app/mailboxsignins.h"
#include "app/oauthlogin.h"
#include "app/passoptions.h"
#include "app/popmenu.h"
#include "app/serverlookupwait.h"
#include "app/start.h"
#include "app/summarymailbox.h"
#include "platform/application.h"
#include "platform/programicons.h"
#include "platform/singleboxdialogs.h"
#include "platform/wait.h"
#include "settings/form1.h"
#include "settings/mailboxlist.h"
#include "settings/servertrust.h"
#include "settings/settings.h"
#include "settings/useroptions.h"
#include "summary/summary.h"
#include "watch/mailboxset.h"
#include "watch/mailboxwatch.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <sys/prctl.h>

Startup::Startup(const Services& services)
{
    // From the load on the process holds the password: no core dump, and no
    // debugger of the same user, may read it.
    ::prctl(PR_SET_DUMPABLE, 0);

    // The program lives on in the notification area with no window shown:
    // only Cancel and Exit end it.
    QApplication::setQuitOnLastWindowClosed(false);

    // However many parts of the program meet the same failure at once, the
    // user sees one box of it.
    m_dialogs = std::make_unique<SingleBoxDialogs>(services.dialogs);
    IDialogs& dialogs = *m_dialogs;
    m_application = std::make_unique<TApplication>(dialogs);
    m_application->setTitle(QStringLiteral("Postlark"));
    m_application->setHelpFile(QStringLiteral("Postlark.hlp"));
    // The program file's icon until the login window first becomes active.
    m_application->setIcon(ProgramIcon());

    m_start = std::make_unique<TStart>(*m_application, dialogs, services.beeper, services.launcher,
                                       services.notificationArea);
    m_application->setMainForm(m_start.get());
    if (!services.stateFolder.isEmpty())
        m_start->watch().keepAnnouncedIn(services.stateFolder);
    m_launcher = &services.launcher;
    m_options = std::make_unique<UserOptions>();
    m_summary = std::make_unique<TSummary>(dialogs);
    m_settings = std::make_unique<Settings>(dialogs, services.settingsFile);

    TStart* start = m_start.get();
    Settings* settings = m_settings.get();

    // The summary's delete is committed by a check with the beep, the
    // pop-ups and the question off for its length.
    m_summaryMailbox = std::make_unique<SummaryMailbox>(
        start->watch(), *start->Timer1, [start] { return start->CheckEnabled(); },
        [start] {
            const PassOptions::Override quiet =
                start->passOptions()->override({.sound = false, .popUp = false, .ask = false});
            start->GetAndDisplayMessages();
        });
    m_summary->setMailbox(m_summaryMailbox.get());

    start->attach(
        *m_options, [this]() -> TForm1& { return form1(); }, *m_summary, *m_settings);
    if (!services.stateFolder.isEmpty())
        start->mailboxes()->setStateFolder(services.stateFolder);
    // The other mailboxes of the list, with what is known of their servers'
    // security, followed as the list changes.
    m_signIns = std::make_unique<MailboxSignIns>(settings->mailboxList(), *m_options, dialogs);
    const auto watchOthers = [start, settings, signIns = m_signIns.get()] {
        MailboxList& list = settings->mailboxList();
        ServerTrust& trust = settings->serverTrust();
        QList<MailboxEntry> entries;
        for (int i = 1; i < list.count(); ++i) {
            const SavedMailbox saved = list.entry(i);
            const MailboxAccount account{saved.address,
                                         saved.user,
                                         settings->mailboxPassword(i),
                                         trust.PinnedSha256(saved.address),
                                         trust.TlsRequired(saved.address),
                                         saved.signIn};
            entries.append({account, saved.name, saved.enabled,
                            saved.signIn ? signIns->forMailbox(i) : std::shared_ptr<MailboxSignIn>()});
        }
        start->mailboxes()->setEntries(entries);
    };
    QObject::connect(&m_settings->mailboxList(), &MailboxList::changed, start->mailboxes(), watchOthers);
    // The summary names the login window's mailbox as its boxes do.
    QObject::connect(start->mailboxes(), &MailboxSet::entriesChanged, start->mailboxes(),
                     [start, first = m_summaryMailbox.get()] {
                         first->setName(
                             MailboxSet::nameOf(start->watch().account(), start->mailboxes()->firstName()));
                     });
    // A server reached with TLS is required to keep it, for every mailbox.
    QObject::connect(start->mailboxes(), &MailboxSet::checked, start->mailboxes(),
                     [settings, watchOthers](const QString&, MailboxRunner* runner) {
                         const RunnerCheck& check = runner->lastCheck();
                         if (check.result.queried && check.encrypted && !runner->account().tlsRequired &&
                             settings->serverTrust().MarkTlsReached(runner->account().address))
                             watchOthers();
                     });
    m_mailboxProbe = std::make_unique<MailboxProbe>(dialogs, settings->serverTrust(), *start->passOptions());
    m_mailboxProbe->setSetUp([start](TWait& wait, MailboxWatch& watch) {
        wait.setCaption(start->Wait1->Caption());
        wait.setInterval(start->Wait1->Interval());
        watch.client().setTimeOut(start->watch().client().TimeOut());
        watch.client().setCaFile(start->watch().client().CaFile());
    });
    m_mailboxProbe->setSignIns(settings->mailboxList(), *m_signIns, *m_options);
    // A lookup of its own: the login window's may be running meanwhile.
    m_mailboxLookup = std::make_unique<ServerLookupWait>();

    m_settings->Open();
    m_settings->Load(start->loginFields(), *m_options, *start->Timer1);
    watchOthers();
}

TForm1& Startup::form1()
{
    if (m_form1)
        return *m_form1;
    m_form1 = std::make_unique<TForm1>(*m_options, *m_dialogs, *m_launcher);
    TStart* start = m_start.get();
    Settings* settings = m_settings.get();
    UserOptions* options = m_options.get();
    IDialogs* dialogs = m_dialogs.get();
    m_form1->CheckTimer = start->Timer1;
    // Before the first login (the settings window opened from the login
    // window for the sign-in) its OK starts no check.
    m_form1->CheckEnabled = [start] { return start->LoggedIn() && start->CheckEnabled(); };
    m_form1->OnSave = [settings, start, options] {
        settings->SaveFromSettingsWindow(start->loginFields(), *options);
    };
    m_form1->OnSignOut = [start, options, dialogs] {
        OAuthLogin* oauth = start->oauthLogin();
        if (oauth->signIn().isRunning()) {
            dialogs->Message(QCoreApplication::translate(
                "Startup", "A sign-in with the provider is under way. Please try again when it has ended."));
            return;
        }
        const LoginFields login = start->loginFields();
        const std::optional<OAuthClient> client =
            OAuthLogin::clientFor(login.Addressc->currentText(), login.userid->text(), *options, nullptr);
        QString told;
        oauth->signOut(client, &told);
        dialogs->Message(told);
    };
    m_form1->ForgetTrust = [settings](QString* error) { return settings->serverTrust().ForgetAll(error); };
    m_form1->setMailboxes(settings->mailboxList(), *m_mailboxProbe, *m_mailboxLookup);
    return *m_form1;
}

Startup::~Startup() = default;

void Startup::Show()
{
    m_start->showCentred();
    // The saved password could not be read: it is the one field to type.
    if (m_settings->SavedPasswordUnreadable())
        m_start->loginFields().password->setFocus(Qt::OtherFocusReason);
}
