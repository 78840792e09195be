/*
 * Takes one mailbox's details from the user and hands them to the list only after a trial login
 * has worked. okClick drives the whole path: the address lookup, the list's refusal, the choice of
 * the secret, the probe's login, then add or change. The window still takes some input while the
 * lookup and the probe wait, so m_busy marks that stretch: it turns away a second OK and tells
 * reject what Cancel has to give up. Each way out of that stretch goes through ready(), which
 * clears the mark and gives the buttons back.
 */
#include "settings/mailboxwindow.h"

#include "platform/dialogs.h"
#include "platform/wait.h"
#include "platform/waitinputfilter.h"
#include "settings/mailboxlist.h"
#include "settings/mailboxprobe.h"
#include "settings/serveraddresslookup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>

namespace {

QLineEdit* field(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(170);
    return edit;
}

} // namespace

MailboxWindow::MailboxWindow(MailboxList& list, IMailboxProbe& probe, IServerFinder& finder,
                             IDialogs& dialogs, int index, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_list(list),
      m_probe(probe), m_dialogs(dialogs), m_index(index)
{
    setObjectName(QStringLiteral("MailboxWindow"));
    setWindowTitle(index < 0 ? tr("Add a mailbox") : tr("Change the mailbox"));

    // The login window's fields in its order and words, and the name.
    UserId = field("UserId", this);
    Password = field("Password", this);
    Address = field("Address", this);
    Password->setEchoMode(QLineEdit::Password);
    MailboxName = field("MailboxName", this);
    // The login window's choice, in its words and under the server address
    // as there: the password is not used then.
    SignInBox = new QCheckBox(QCoreApplication::translate("TStart", "Sign in with the provider"), this);
    SignInBox->setObjectName(QStringLiteral("SignInBox"));
    // Connected before the saved values are filled in below, so that ticking the box for a mailbox
    // that signs in disables the password field at once.
    connect(SignInBox, &QCheckBox::toggled, Password, &QLineEdit::setDisabled);
    auto* grid = new QGridLayout;
    const std::pair<QString, QWidget*> rows[] = {{tr("User ID"), UserId},
                                                 {tr("Password"), Password},
                                                 {tr("POP server address"), Address},
                                                 {{}, SignInBox},
                                                 {tr("Name (optional)"), MailboxName}};
    int row = 0;
    for (const auto& [text, widget] : rows) {
        // The check box carries its own words, so its row has an empty text and gets no label.
        if (!text.isEmpty()) {
            auto* label = new QLabel(text, this);
            label->setBuddy(widget);
            grid->addWidget(label, row, 0, Qt::AlignRight);
        }
        grid->addWidget(widget, row++, 1);
    }
    // Tab follows the order of creation, in which MailboxName comes before SignInBox; without
    // these two calls it would skip past the box and come back to it.
    setTabOrder(Address, SignInBox);
    setTabOrder(SignInBox, MailboxName);
    MailboxName->setToolTip(tr("Shown in the pop-ups and the summary instead of the user and the server"));

    Cover = new QLabel(this);
    Cover->setObjectName(QStringLiteral("Cover"));
    Cover->setAlignment(Qt::AlignCenter);
    // The lookup's steps and findings, with room for a finding of two lines.
    Cover->setWordWrap(true);
    Cover->setMinimumHeight(2 * Cover->fontMetrics().lineSpacing());
    // Its room is kept while hidden: the window does not grow under the pointer.
    QSizePolicy coverPolicy = Cover->sizePolicy();
    coverPolicy.setRetainSizeWhenHidden(true);
    Cover->setSizePolicy(coverPolicy);

    OkBtn = new QPushButton(tr("&OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(tr("&Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(OkBtn, &QPushButton::clicked, this, &MailboxWindow::okClick);
    connect(CancelBtn, &QPushButton::clicked, this, &MailboxWindow::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Cover);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The lookup's wait: the window keeps painting, and takes only Cancel.
    m_wait = new TWait(this);
    auto* waitInput = new WaitInputFilter(m_wait);
    waitInput->setPassThrough(CancelBtn);
    // Comes after the fields, the cover and the wait, since the lookup is given all of them and
    // they must exist by now.
    m_lookup = std::make_unique<ServerAddressLookup>(*UserId, *Address, *Cover, *m_wait, dialogs, finder);
    // Sets the opening state as well: the cover hidden with its usual words, both buttons enabled.
    ready();

    if (index >= 1) {
        const SavedMailbox saved = list.entry(index);
        Address->setText(saved.address);
        UserId->setText(saved.user);
        MailboxName->setText(saved.name);
        SignInBox->setChecked(saved.signIn);
        // The saved password is never put into the field; the placeholder says that leaving it
        // empty keeps it. A mailbox that signs in has no password to keep, so it shows none.
        // okClick draws the same line with hadPassword.
        if (!saved.signIn)
            Password->setPlaceholderText(tr("unchanged"));
    }
}

// Defined here, where ServerAddressLookup is a complete type: the header only declares it, and the
// unique_ptr needs the whole type to delete it.
MailboxWindow::~MailboxWindow() = default;

// Starts from the saved entry when changing, so that whatever the window has no field for is
// carried over. Address and name are trimmed; the user id is taken exactly as typed, spaces
// included.
SavedMailbox MailboxWindow::typed() const
{
    SavedMailbox mailbox = m_index >= 1 ? m_list.entry(m_index) : SavedMailbox{};
    mailbox.address = Address->text().trimmed();
    mailbox.user = UserId->text();
    mailbox.name = MailboxName->text().trimmed();
    mailbox.signIn = SignInBox->isChecked();
    return mailbox;
}

void MailboxWindow::focusField(QWidget* widget)
{
    if (!widget)
        return;
    // A box closed just now may have left no window active.
    activateWindow();
    widget->setFocus(Qt::OtherFocusReason);
}

void MailboxWindow::reject()
{
    // During the lookup Cancel stops the lookup, not the window; in the
    // middle of the login the probe's wait runs in this window's stead, and
    // only its wait for the browser can be given up.
    if (m_lookup->cancelRunning())
        return;
    // m_busy is set during the lookup too, which is why the lookup is asked first. Escape also
    // ends up here, whatever the state of the button, so the disabled CancelBtn alone would not
    // keep the window open during a login.
    if (!m_busy)
        QDialog::reject();
    else
        m_probe.cancelSignIn();
}

MailboxProbeResult MailboxWindow::probe(const SavedMailbox& mailbox, const QString& password,
                                        bool addressFound)
{
    // The cover keeps showing what the lookup found while the probe logs in.
    CancelBtn->setEnabled(false);
    Cover->show();
    if (!mailbox.signIn)
        return m_probe.logIn(mailbox, password, addressFound);
    // Remembered before the callback first overwrites the cover: the empty text means the browser
    // wait is over, and then these words return and Cancel is disabled again.
    const QString connecting = Cover->text();
    return m_probe.signIn(mailbox, m_index, addressFound, *CancelBtn,
                          [this, connecting](const QString& cover) {
                              // Cancel stops the wait for the browser.
                              Cover->setText(cover.isEmpty() ? connecting : cover);
                              CancelBtn->setEnabled(!cover.isEmpty());
                          });
}

void MailboxWindow::focusAfter(const MailboxProbeResult& result)
{
    if (result.clearPassword)
        Password->clear();
    switch (result.focus) {
    case MailboxProbeResult::Focus::Address:
        focusField(Address);
        break;
    case MailboxProbeResult::Focus::UserId:
        focusField(UserId);
        break;
    case MailboxProbeResult::Focus::Password:
        // With the box ticked the password field is disabled and could not take the focus, so the
        // box gets it instead.
        focusField(SignInBox->isChecked() ? static_cast<QWidget*>(SignInBox) : Password);
        break;
    case MailboxProbeResult::Focus::None:
        break;
    }
}

void MailboxWindow::ready()
{
    Cover->hide();
    // Put back while hidden, so that the next login does not start with the finding or the browser
    // text of the last one.
    Cover->setText(tr("Connecting to mail server..."));
    OkBtn->setEnabled(true);
    CancelBtn->setEnabled(true);
    m_busy = false;
}

void MailboxWindow::okClick()
{
    if (m_busy)
        return;
    // Set before the lookup, whose wait could otherwise let a second click start the same work
    // again.
    m_busy = true;
    OkBtn->setEnabled(false);
    if (!m_lookup->runIfWanted()) {
        ready();
        focusField(Address);
        return;
    }
    const bool addressFound = !m_lookup->foundAddress().isEmpty();
    // Read after the lookup, which works on the same address field.
    const SavedMailbox mailbox = typed();
    if (const QString why = m_list.refusal(mailbox, m_index); !why.isEmpty()) {
        ready();
        m_dialogs.Message(why);
        // An address with an empty user id leads to UserId; an empty address, a duplicate or a
        // full list leads to Address.
        focusField(!mailbox.address.isEmpty() && mailbox.user.isEmpty() ? UserId : Address);
        return;
    }
    // Changing with the field left empty: the saved password logs in and stays.
    std::optional<QString> secret;
    QString password = Password->text();
    // A mailbox that signed in until now has no saved password. If it goes back to one with the
    // field left empty, the empty text itself is tried, not taken as "unchanged".
    const bool hadPassword = m_index >= 1 && !m_list.entry(m_index).signIn;
    if (!mailbox.signIn && hadPassword && password.isEmpty()) {
        QString error;
        password = m_list.password(m_index, &error);
        if (!error.isEmpty()) {
            ready();
            m_dialogs.Message(
                tr("The saved password of this mailbox could not be read (%1); please type it.").arg(error));
            focusField(Password);
            return;
        }
    } else if (!mailbox.signIn) {
        secret = password;
    }

    // For a sign-in the password argument is not used; the secret comes back in the result.
    const MailboxProbeResult result = probe(mailbox, password, addressFound);
    ready();
    if (!result.loggedIn) {
        focusAfter(result);
        return;
    }
    if (mailbox.signIn)
        secret = result.signInToKeep;

    QString error;
    // For a change, a secret of nothing keeps the saved one. A new mailbox has none to keep, so
    // nothing becomes the empty text, which for a sign-in means no lasting token.
    const bool saved = m_index < 0 ? m_list.add(mailbox, secret.value_or(QString()), &error)
                                   : m_list.change(m_index, mailbox, secret, &error);
    // Asked for after a failed save too: a new key may have been made before the write went wrong,
    // and the list hands out each notice once.
    if (const QStringList notices = m_list.takeNotices(); !notices.isEmpty())
        m_dialogs.Message(notices.join(QStringLiteral("\n\n")));
    // The window stays open with its fields as typed, and ready() has already run, so OK can be
    // pressed again; it then repeats the login.
    if (!saved) {
        m_dialogs.Message(tr("The mailbox could not be saved : ") + error);
        return;
    }
    accept();
}
