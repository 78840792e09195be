// TStart: the window, the login and the server error reports.
#include "app/start.h"

#include "app/checkreport.h"
#include "app/checkschedule.h"
#include "app/connectionsecurity.h"
#include "app/mailboxespresenter.h"
#include "app/newmailannouncer.h"
#include "app/passoptions.h"
#include "app/popmenu.h"
#include "app/providersignin.h"
#include "app/scopeguard.h"
#include "app/servererrors.h"
#include "app/serverlookupwait.h"
#include "app/traypresence.h"
#include "platform/application.h"
#include "platform/centreonscreen.h"
#include "platform/dialogs.h"
#include "platform/programicons.h"
#include "platform/wait.h"
#include "platform/waitinputfilter.h"
#include "settings/form1.h"
#include "settings/mailboxlist.h"
#include "settings/serveraddresslookup.h"
#include "settings/servertrust.h"
#include "settings/useroptions.h"
#include "tray/trayicon.h"
#include "watch/mailboxset.h"
#include "watch/mailboxwatch.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <utility>

namespace {
// The window's layout as designed, grown where the default font needs room.
constexpr int ClientWidth = 230;
constexpr int ClientHeight = 138;
constexpr int Panel1Height = 105;
constexpr int FieldLeft = 112;
constexpr int FieldWidth = 113;
constexpr int FieldHeight = 21;
constexpr int LabelGap = 4;
constexpr int CheckInterval = 300000;
constexpr int BlinkInterval = 750;

// The author and maker credits behind the trigger word.
const QLatin1StringView CreditWord{"quimbelox"};
const char* const AuthorCredit = QT_TRANSLATE_NOOP("TStart", "Written by the Postlark team");
const char* const MakerCredit = QT_TRANSLATE_NOOP("TStart", "Postlark developers, 2026");

// The field the user corrects next after a failed login.
QWidget* fieldFor(const TStart& window, LoginOutcome::Focus focus)
{
    switch (focus) {
    case LoginOutcome::Focus::UserId:
        return window.userid;
    case LoginOutcome::Focus::Password:
        return window.password;
    case LoginOutcome::Focus::Address:
        return window.Addressc;
    case LoginOutcome::Focus::AsReported:
        break;
    }
    return nullptr;
}
} // namespace

TStart::TStart(TApplication& application, IDialogs& dialogs, IBeeper& beeper, ILauncher& launcher,
               INotificationArea& notificationArea, QWidget* parent)
    : QDialog(parent), m_application(application), m_dialogs(dialogs), m_beeper(beeper), m_launcher(launcher)
{
    setObjectName(QStringLiteral("Start"));
    setWindowTitle(QStringLiteral("Postlark"));
    // A dialog border with no title-bar buttons: no system menu, no close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowIcon(AppIcon());
    ShowModal = [](QDialog& window) { window.exec(); };

    createControls();
    layoutControls();
    createComponents(notificationArea);
}

TStart::~TStart() = default;

void TStart::createControls()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    Label1 = new QLabel(tr("User ID"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(tr("Password"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(tr("POP server address"), Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));

    userid = new QLineEdit(Panel1);
    userid->setObjectName(QStringLiteral("userid"));
    password = new QLineEdit(Panel1);
    password->setObjectName(QStringLiteral("password"));
    password->setEchoMode(QLineEdit::Password);
    password->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    Addressc = new QComboBox(Panel1);
    Addressc->setObjectName(QStringLiteral("Addressc"));
    Addressc->setEditable(true);
    Addressc->setMaxVisibleItems(10);
    // The address history belongs to the store: typing never adds to it.
    Addressc->setInsertPolicy(QComboBox::NoInsert);
    Label1->setBuddy(userid);
    Label2->setBuddy(password);
    Label3->setBuddy(Addressc);
    SignInBox = new QCheckBox(tr("Sign in with the provider"), Panel1);
    SignInBox->setObjectName(QStringLiteral("SignInBox"));
    // The password is not needed then.
    connect(SignInBox, &QCheckBox::toggled, password, &QLineEdit::setDisabled);
    SignInSetup = new QPushButton(tr("Set &up..."), Panel1);
    SignInSetup->setObjectName(QStringLiteral("SignInSetup"));
    SignInSetup->setToolTip(
        tr("The registration with the provider, on the Sign-in page of the settings window"));
    SignInSetup->setAutoDefault(false);

    CoverPnl = new QLabel(tr("Connecting to mail server..."), Panel1);
    CoverPnl->setObjectName(QStringLiteral("CoverPnl"));
    CoverPnl->setAlignment(Qt::AlignCenter);
    CoverPnl->setAutoFillBackground(true);
    QFont coverFont = CoverPnl->font();
    coverFont.setBold(true);
    coverFont.setPixelSize(13);
    CoverPnl->setFont(coverFont);
    CoverPnl->hide();

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    ok = new QPushButton(tr("&OK"), Panel2);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    Cancel = new QPushButton(tr("&Cancel"), Panel2);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    // Enter presses the button that has the focus: on Cancel it cancels.
    Cancel->setAutoDefault(true);

    // The POP3 client's countdown, never shown; while it runs, the windows
    // take no input.
    Wait1 = new TWait(this);
    Wait1->setObjectName(QStringLiteral("Wait1"));
    Wait1->setCaption(QStringLiteral("60"));
    Wait1->setInterval(1000);
    auto* waitInput = new WaitInputFilter(Wait1);
    // A login that waits for a server can always be given up.
    waitInput->setPassThrough(Cancel);

    setTabOrder(userid, password);
    setTabOrder(password, Addressc);
    setTabOrder(Addressc, SignInBox);
    setTabOrder(SignInBox, SignInSetup);
    setTabOrder(SignInSetup, ok);
    setTabOrder(ok, Cancel);

    connect(ok, &QPushButton::clicked, this, &TStart::okClick);
    connect(Cancel, &QPushButton::clicked, this, &TStart::CancelClick);
    connect(SignInSetup, &QPushButton::clicked, this, &TStart::SignInSetupClick);
}

void TStart::layoutControls()
{
    // The designed places, with the fields moved right (and the window
    // widened) only as far as the default font's labels need.
    const int labelWidth =
        std::max({Label1->sizeHint().width(), Label2->sizeHint().width(), Label3->sizeHint().width()});
    const int fieldLeft = std::max(FieldLeft, 5 + labelWidth + LabelGap);
    const int fieldHeight =
        std::max({FieldHeight, userid->sizeHint().height(), Addressc->sizeHint().height()});
    const int rowStep = std::max(32, fieldHeight + 8);
    // Wide enough that a usual server address with its port shows whole,
    // beside the combo box's frame and arrow.
    const int fieldWidth = std::max(
        FieldWidth, Addressc->fontMetrics().horizontalAdvance(QStringLiteral("pop.example.org:995")) + 32);
    // The sign-in choice in a row of its own under the address, from where
    // the labels begin, so that the three fields keep their places.
    // "Set up..." for its registration at the row's end.
    const int signInLeft = fieldLeft - LabelGap - labelWidth;
    const QSize setupHint = SignInSetup->sizeHint();
    const int width =
        std::max(fieldLeft + fieldWidth, signInLeft + SignInBox->sizeHint().width() + 6 + setupHint.width()) +
        5;
    const int signInTop = 8 + 2 * rowStep + fieldHeight + 4;
    const int signInRow = std::max(SignInBox->sizeHint().height(), setupHint.height());
    const int panel1Height = std::max(Panel1Height, signInTop + signInRow + 6);

    const int tops[3] = {8, 8 + rowStep, 8 + 2 * rowStep};
    QLabel* labels[3] = {Label1, Label2, Label3};
    QWidget* fields[3] = {userid, password, Addressc};
    for (int row = 0; row < 3; ++row) {
        const QSize hint = labels[row]->sizeHint();
        labels[row]->setGeometry(fieldLeft - LabelGap - hint.width(),
                                 tops[row] + (fieldHeight - hint.height()) / 2, hint.width(), hint.height());
        fields[row]->setGeometry(fieldLeft, tops[row], fieldWidth, fieldHeight);
    }
    const int setupLeft = width - 5 - setupHint.width();
    SignInSetup->setGeometry(setupLeft, signInTop, setupHint.width(), signInRow);
    SignInBox->setGeometry(signInLeft, signInTop + (signInRow - SignInBox->sizeHint().height()) / 2,
                           setupLeft - 6 - signInLeft, SignInBox->sizeHint().height());
    Panel1->setGeometry(0, 0, width, panel1Height);
    CoverPnl->setGeometry(2, 2, width - 4, panel1Height - 2);

    const int buttonWidth = std::max({73, ok->sizeHint().width(), Cancel->sizeHint().width()});
    const int buttonHeight = std::max(25, ok->sizeHint().height());
    const int panel2Height = std::max(ClientHeight - Panel1Height, buttonHeight + 8);
    Panel2->setGeometry(0, panel1Height, width, panel2Height);
    const int buttonsLeft = (width - 2 * buttonWidth - 8) / 2;
    ok->setGeometry(buttonsLeft, 4, buttonWidth, buttonHeight);
    Cancel->setGeometry(buttonsLeft + buttonWidth + 8, 4, buttonWidth, buttonHeight);

    setFixedSize(std::max(ClientWidth, width), std::max(ClientHeight, panel1Height + panel2Height));
}

void TStart::createComponents(INotificationArea& notificationArea)
{
    m_watch = new MailboxWatch(*Wait1, this);
    m_watch->setReports([this](const ServerTrace& trace) { return popDisplay(trace); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(CheckInterval);
    connect(Timer1, &QTimer::timeout, this, &TStart::Timer1Timer);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(BlinkInterval);
    connect(Timer2, &QTimer::timeout, this, &TStart::Timer2Timer);
    Timer2->start();

    popmenu = new PopMenu(this);
    // Queued: a command runs from the event loop once the menu has closed, so
    // an error it raises (a dropped connection) unwinds through no menu code.
    const auto onItem = [this](QAction* item, void (TStart::*handler)()) {
        connect(item, &QAction::triggered, this, handler, Qt::QueuedConnection);
    };
    onItem(popmenu->CheckNow1, &TStart::CheckNow1Click);
    onItem(popmenu->MailSummary1, &TStart::MailSummary1Click);
    onItem(popmenu->RunMailer1, &TStart::RunMailer1Click);
    onItem(popmenu->Enabled, &TStart::enabledChanged);
    onItem(popmenu->Options1, &TStart::Options1Click);
    onItem(popmenu->Help1, &TStart::Help1Click);
    onItem(popmenu->Exit1, &TStart::Exit1Click);

    m_tray = new TrayPresence(m_application, notificationArea, m_dialogs, *popmenu, this);
    Tray = m_tray->icon();
    // The double-click goes straight to the handler that starts the mail program.
    Tray->OnDblClick = std::bind_front(&TStart::TrayDblClick, this);
    m_schedule = new CheckSchedule(
        *Timer1, *popmenu->Enabled, *m_watch, *m_tray, [this] { Timer1Timer(); }, this);
    m_finder = new ServerLookupWait(this);
    m_lookup = std::make_unique<ServerAddressLookup>(*userid, *Addressc->lineEdit(), *CoverPnl, *Wait1,
                                                     m_dialogs, *m_finder);
}

void TStart::attach(UserOptions& options, std::function<TForm1&()> settingsWindow, TSummary& summary,
                    Settings& settings)
{
    m_userOptions = &options;
    m_settingsWindow = std::move(settingsWindow);
    m_summary = &summary;
    m_settings = &settings;
    m_signIn = new ProviderSignIn(
        loginFields(), *CoverPnl, settings.oauthTokens(), *Wait1, options, m_dialogs, *m_tray,
        [this] { SignInSetupClick(); }, this);
    m_watch->setTokenSource(&m_signIn->tokens());
    // The user's values, read when asked.
    m_options = std::make_unique<PassOptions>([&options] {
        return PassValues{options.sound, options.popUp(), options.ask, options.notify};
    });
    m_announcer =
        std::make_unique<NewMailAnnouncer>(*m_watch, *m_options, *m_tray, m_beeper, [this](int count) {
            SetSinglePlural(count);
            return countHint();
        });
    m_announcer->setSummary(&summary);
    m_announcer->setNotifier(m_notifier);
    m_security =
        std::make_unique<ConnectionSecurity>(*m_watch, settings.serverTrust(), m_dialogs, *m_options);
    m_security->setNotifier(m_notifier);
    m_watch->setClearTextConsent([this] { return m_security->clearTextConsent(!m_quietReports); });

    // The other mailboxes: checked in threads of their own, their new mails
    // read in the check's session; nobody is asked there before a login in
    // the clear, so only a server the user allowed it for gets one.
    m_mailboxes = std::make_unique<MailboxSet>();
    m_mailboxes->setPrefetch([] { return NewMailAnnouncer::MaxMailsPerPass; });
    m_mailboxes->setClearTextAllowed([&settings](const MailboxAccount& account) {
        return settings.serverTrust().ClearTextAllowed(account.address);
    });
    m_others =
        std::make_unique<MailboxesPresenter>(*m_mailboxes, *m_watch, *m_announcer, *m_options, *m_tray);
    m_others->setNotifier(m_notifier);
    m_others->setSummary(&summary);
    m_others->setMailerChosen([this] { return !m_userOptions->mailerPath.isEmpty(); });
    m_others->setQuestion([this](const QString& text) { return m_dialogs.Confirm(text); });
    m_others->setNothingNewText([](const QStringList& names, qint64 waiting) {
        const bool one = waiting == 1;
        return CheckReport::NothingNew(names.join(QStringLiteral(", ")), int(waiting),
                                       one ? tr("There is [ ") : tr("There are [ "),
                                       one ? tr(" ] mail waiting for you") : tr(" ] mails waiting for you"));
    });
    m_others->setOthersWaiting([this](qint64 waiting) {
        if (waiting > 0 && CheckEnabled() && !Timer2->isActive())
            Timer2->start();
    });
    // A "Check Now" picked while their boxes showed runs once they are closed.
    connect(m_others.get(), &MailboxesPresenter::tellingEnded, this, [this] {
        if (std::exchange(m_checkNowWaits, false))
            QMetaObject::invokeMethod(this, &TStart::CheckNow1Click, Qt::QueuedConnection);
    });
}

void TStart::scheduleOthers()
{
    if (m_mailboxes)
        m_mailboxes->setSchedule(m_loggedIn && CheckEnabled(), Timer1->interval());
}

OAuthLogin* TStart::oauthLogin() const
{
    return m_signIn ? &m_signIn->login() : nullptr;
}

TForm1& TStart::settingsWindow()
{
    TForm1& window = m_settingsWindow();
    window.loadOptions();
    return window;
}

void TStart::SignInSetupClick()
{
    if (!m_settingsWindow)
        return;
    TForm1& window = settingsWindow();
    window.PageControl1->setCurrentWidget(window.SignInPage);
    ShowModal(window);
}

MailboxExchange& TStart::exchange() const
{
    return m_watch->exchange();
}

LoginFields TStart::loginFields() const
{
    return {userid, password, Addressc, CoverPnl, SignInBox};
}

void TStart::showCentred()
{
    CentreOnScreen(this);
    show();
    raise();
    activateWindow();
    userid->setFocus(Qt::OtherFocusReason);
}

bool TStart::event(QEvent* event)
{
    if (event->type() == WM_LOGIN_REQUEST) {
        WMLoginRequest();
        return true;
    }
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

void TStart::reject()
{
    // Escape and the window manager's close do nothing: only Cancel ends the
    // program from here.
}

void TStart::FormActivate()
{
    m_application.setIcon(windowIcon());
    // The counts start afresh before the first check, not in its middle: the
    // first check runs with this window on screen, and every box it shows
    // hands the activation back here when it closes.
    if (exchange().allows(MailboxExchange::Purpose::Login) && !m_loggedIn)
        m_watch->startAfresh();
    // The automatic login with a saved password runs once, at start-up. Every
    // box of a failed attempt hands the activation back to this window, and
    // posting again each time would repeat the failing login without end.
    // A saved password that could not be read would log in with an empty
    // one: the user types it instead.
    const bool passwordReadable = !(m_settings && m_settings->SavedPasswordUnreadable());
    const bool savedLogin = (m_userOptions && m_userOptions->savePassword && passwordReadable) ||
                            (m_signIn && m_signIn->savedSignInReady());
    if (savedLogin && !m_autoLoginPosted && !m_loggedIn) {
        m_autoLoginPosted = true;
        m_signIn->nextLoginByItself();
        QCoreApplication::postEvent(this, new QEvent(WM_LOGIN_REQUEST));
    }
}

void TStart::okClick()
{
    QCoreApplication::postEvent(this, new QEvent(WM_LOGIN_REQUEST));
}

void TStart::CancelClick()
{
    // During a lookup Cancel stops the lookup, not the program; during the
    // sign-in's wait for the browser, that wait.
    if (m_lookup->cancelRunning() || (m_signIn && m_signIn->cancelBrowserWait()))
        return;
    m_application.Terminate();
}

void TStart::focusField(QWidget* field)
{
    // A hidden window cannot take the focus; a check from the tray reports
    // into it, and that must neither fail nor disturb the running exchange.
    if (isVisible())
        field->setFocus(Qt::OtherFocusReason);
}

void TStart::loginFailed(QWidget* focus)
{
    CoverPnl->hide();
    CoverPnl->setText(tr("Connecting to mail server..."));
    ok->setEnabled(true);
    if (focus)
        focusField(focus);
}

void TStart::WMLoginRequest()
{
    // A request queued behind a running attempt, or one after the login,
    // finds nothing to do.
    if (!exchange().allows(MailboxExchange::Purpose::Login) || m_loggedIn)
        return;

    ok->setEnabled(false);
    if (userid->text() == CreditWord) {
        // Shown from their first letter: the fields are narrower than the
        // credits, and the text cursor at the end would hide their start.
        userid->setText(tr(AuthorCredit));
        userid->setCursorPosition(0);
        password->clear();
        Addressc->setEditText(tr(MakerCredit));
        Addressc->lineEdit()->setCursorPosition(0);
        return;
    }

    if (!m_lookup->runIfWanted()) {
        loginFailed(Addressc);
        return;
    }

    {
        const MailboxExchange::Turn turn = exchange().begin(MailboxExchange::Purpose::Login);
        // An error that escapes the attempt still leaves the window ready for
        // a correction; the error itself goes on to the default handling.
        ScopeGuard ready([this] { loginFailed(nullptr); }, ScopeGuard::OnException);
        m_lastLogin = attemptLogin();
        if (m_lastLogin.stoppedAtConnect || m_lastLogin.securityStop) {
            loginFailed(Addressc);
            if (const QString found = m_lookup->foundAddress(); !found.isEmpty())
                m_security->tellFoundServerRefused(found);
            // A certificate trusted now is tried at once.
            else if (m_security->tellStop(Addressc->currentText(), {},
                                          [this](const QString& text) { m_dialogs.Message(text); }))
                QCoreApplication::postEvent(this, new QEvent(WM_LOGIN_REQUEST));
            return;
        }
    }

    if (!m_lastLogin.loggedIn()) {
        // A new sign-in that the mail server refused is not kept, and the
        // user may sign in again at once.
        const bool signInRefused = m_signIn->loginRefused(m_lastLogin);
        if (m_lastLogin.untold())
            m_dialogs.Message(
                CheckReport::LoginFailedBox(m_lastLogin.reason.text(), m_lastLogin.reason.serverWords()));
        loginFailed(fieldFor(*this, m_lastLogin.focus()));
        if (signInRefused && m_signIn->askSignInAgain(userid->text().trimmed()))
            okClick();
        return;
    }

    m_loggedIn = true;
    m_signIn->loginAccepted(); // the mail server took the sign-in: now it is kept
    if (m_settings && m_userOptions)
        m_settings->SaveAtLogin(loginFields(), *m_userOptions);
    if (m_mailboxes)
        m_mailboxes->setFirst(m_watch->account(),
                              m_settings ? m_settings->mailboxList().entry(0).name : QString());
    scheduleOthers();
    {
        // The first check after a login is one of every mailbox, at once.
        if (m_others)
            m_others->roundBegins(false);
        const ScopeGuard othersTold([this] {
            if (m_others)
                m_others->roundFirstDone();
        });
        CheckForMailsNow();
    }
    hide();
    m_tray->minimize();
}

LoginOutcome TStart::attemptLogin()
{
    const QString address = Addressc->currentText();
    MailboxAccount account{address, userid->text(), password->text(), {}, false, SignInBox->isChecked()};
    m_security->fill(account, !m_lookup->foundAddress().isEmpty());
    m_watch->setAccount(account);
    m_signIn->setAccount(address, userid->text());
    QString token;
    if (!m_signIn->prepareLoginToken(&token)) {
        loginFailed(SignInBox);
        LoginOutcome outcome;
        outcome.signInFailed = true;
        return outcome;
    }
    const LoginOutcome outcome = m_watch->logIn(token);
    if (outcome.statSucceeded)
        m_security->noteReached();
    return outcome;
}

TraceFindings TStart::popDisplay(const ServerTrace& trace)
{
    TraceFindings found;
    for (const ServerErrorReport& report : ServerErrorReports(trace)) {
        report.noteIn(found);
        // A refused token: a new one is tried before anything is told.
        if (trace.holdRefusal && report.kind == ServerErrorReport::Kind::AuthRefused)
            continue;
        // Nobody asked for a periodic check: its failure goes to the tooltip,
        // and a box would hold up every check after it until pressed.
        if (!m_quietReports)
            m_dialogs.Message(report.textFor(Addressc->currentText(), userid->text()));
        if (report.action == ServerErrorReport::Action::EmptyPasswordFocusUser) {
            password->clear();
            focusField(userid);
        } else if (report.action == ServerErrorReport::Action::FocusPassword) {
            focusField(password);
        }
    }
    return found;
}
