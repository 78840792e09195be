#include "settings/settings.h"

#include "platform/dataprotection.h"
#include "platform/dialogs.h"
#include "platform/keyring.h"
#include "settings/mailboxlist.h"
#include "settings/oauthtokenstore.h"
#include "settings/passwordform.h"
#include "settings/servertrust.h"
#include "settings/settingsstore.h"
#include "settings/useroptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace {

// The login keeps at most this many addresses; a hand-edited count may say
// more, but a count in the millions would stall start-up on empty lines.
constexpr int kHistorySize = 6;
constexpr int kMaxLoadedAddresses = 100;

// The sign-in with the provider.
constexpr QLatin1StringView SignInValue{"OAuthSignIn"};
constexpr QLatin1StringView ClientIdValue{"OAuthClientId"};
constexpr QLatin1StringView ClientSecretValue{"OAuthClientSecret"};
constexpr QLatin1StringView AuthorizationUrlValue{"OAuthAuthorizationUrl"};
constexpr QLatin1StringView TokenUrlValue{"OAuthTokenUrl"};
constexpr QLatin1StringView ScopeValue{"OAuthScope"};
constexpr QLatin1StringView RevocationUrlValue{"OAuthRevocationUrl"};

QString historyEntry(int n)
{
    return QStringLiteral("IPAddress%1").arg(n);
}

QString truth(bool ticked)
{
    return ticked ? QStringLiteral("True") : QStringLiteral("False");
}

bool isTrue(const QString& text)
{
    return text == QLatin1String("True");
}

std::optional<int> decimal(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

struct Settings::Impl
{
    Impl(IDialogs& d, const QString& path)
        : dialogs(d), store(path), trust(store), protection(keyring), tokens(store, protection),
          mailboxes(store, protection, keyring)
    {
    }

    IDialogs& dialogs;
    SettingsStore store;
    ServerTrust trust;
    Keyring keyring;
    DataProtection protection;
    OAuthTokenStore tokens;
    MailboxList mailboxes;
    int addressCount = 0;
    QStringList notes; // told to the user once, at the end of the load
    bool savedPasswordUnreadable = false;
    std::optional<QString> loginPassword; // of the last successful login

    // One failed write ends the save step: later writes of the step do
    // nothing, and the user is told once what failed.
    struct SaveStep
    {
        Impl& impl;
        bool failed = false;

        void write(const QString& name, const QString& text)
        {
            QString error;
            if (!failed && !impl.store.writeString(name, text, &error))
                fail(error);
        }
        void remove(const QString& name)
        {
            QString error;
            if (!failed && !impl.store.removeValue(name, &error))
                fail(error);
        }
        void fail(const QString& error)
        {
            failed = true;
            impl.dialogs.Message(
                QCoreApplication::translate("Settings", "Postlark could not save its settings to %1: %2.")
                    .arg(QDir::toNativeSeparators(impl.store.filePath()), error));
        }
    };

    bool CheckAddressHistory(const LoginFields& login, SaveStep& step);
    // The protected form of secret for the value name, whose key is kept no
    // weaker than the stored value's: where that is in the keyring and the
    // keyring cannot be reached, the user is asked whether the key file will
    // do; No sets *keptAsItWas and leaves the stored value as it is.
    std::optional<QString> protectReplacing(const QString& name, const QString& secret, QString* error,
                                            bool* keptAsItWas = nullptr);
    void loadSignIn(const LoginFields& login, UserOptions& options,
                    const std::function<std::optional<QString>(const QString&)>& read);
    void saveSignIn(const UserOptions& options, SaveStep& step);
    void tellNotes();
};

Settings::Settings(IDialogs& dialogs, const QString& filePath)
    : d(std::make_unique<Impl>(dialogs, filePath.isEmpty() ? SettingsStore::defaultFilePath() : filePath))
{
}

Settings::~Settings() = default;

ServerTrust& Settings::serverTrust()
{
    return d->trust;
}

OAuthTokenStore& Settings::oauthTokens()
{
    return d->tokens;
}

MailboxList& Settings::mailboxList()
{
    return d->mailboxes;
}

QString Settings::mailboxPassword(int index, QString* error) const
{
    if (index == 0 && d->loginPassword)
        return *d->loginPassword;
    return d->mailboxes.password(index, error);
}

void Settings::Open()
{
    d->addressCount = 0;
    d->store.open();
    d->notes = d->store.notes();
}

bool Settings::SettingsExist() const
{
    return d->store.existedBefore();
}

int Settings::AddressCount() const
{
    return d->addressCount;
}

bool Settings::SavedPasswordUnreadable() const
{
    return d->savedPasswordUnreadable;
}

void Settings::Impl::tellNotes()
{
    if (!notes.isEmpty())
        dialogs.Message(notes.join(QStringLiteral("\n\n")));
    notes.clear();
}

void Settings::Load(const LoginFields& login, UserOptions& options, QTimer& checkTimer)
{
    d->notes.append(d->mailboxes.load());
    // No file, or one set aside as unreadable, leaves nothing to load: the defaults.
    if (!d->store.valuesLoaded()) {
        d->tellNotes();
        return;
    }

    QStringList notText;
    auto read = [&](const QString& name) {
        std::optional<QString> value = d->store.readString(name);
        if (!value)
            notText.append(name);
        return value;
    };

    // 1-3: the address, the count and the history list.
    if (const std::optional<QString> lastIP = read(QStringLiteral("LastIP")))
        login.Addressc->setCurrentText(*lastIP);
    const QString address = login.Addressc->currentText();
    d->addressCount = 0;
    if (const std::optional<QString> count = read(QStringLiteral("IPAddressCount")))
        d->addressCount = decimal(*count).value_or(0);
    // A negative count would keep the login from ever recording an address.
    d->addressCount = std::max(d->addressCount, 0);
    if (d->addressCount > kMaxLoadedAddresses) {
        d->notes.append(QCoreApplication::translate(
                            "Settings", "The settings name %1 server addresses; Postlark keeps the first %2.")
                            .arg(d->addressCount)
                            .arg(kMaxLoadedAddresses));
        d->addressCount = kMaxLoadedAddresses;
    }
    for (int n = 0; n < d->addressCount; ++n)
        login.Addressc->addItem(read(historyEntry(n)).value_or(QString()));
    // Adding the first item selects it, which replaced the loaded address.
    login.Addressc->setCurrentText(address);

    // 4-6: the account, the mail program and the interval.
    if (const std::optional<QString> account = read(QStringLiteral("MailAccountName")))
        login.userid->setText(*account);
    if (const std::optional<QString> mailer = read(QStringLiteral("DefaultMailerPath")))
        options.mailerPath = *mailer;
    if (const std::optional<QString> interval = read(QStringLiteral("Interval")))
        options.setMinutes(decimal(*interval).value_or(UserOptions::DefaultMinutes));
    checkTimer.setInterval(options.checkIntervalMs());

    // 7: pop-ups last, so that their rule has the final word on ask.
    // Read as "Popup", the one value that the saves write as "PopUp" or
    // "Popup" (names compare without regard to case).
    if (const std::optional<QString> askMe = read(QStringLiteral("AskMe")))
        options.ask = isTrue(*askMe);
    if (const std::optional<QString> beep = read(QStringLiteral("Beep")))
        options.sound = isTrue(*beep);
    if (const std::optional<QString> notify = read(QStringLiteral("Notify")))
        options.notify = isTrue(*notify);
    if (const std::optional<QString> popup = read(QStringLiteral("Popup")))
        options.setPopUp(isTrue(*popup));

    // 8: the saved password; a value that cannot be read ends this step.
    d->savedPasswordUnreadable = false;
    if (const std::optional<QString> savePass = read(QStringLiteral("SavePass"))) {
        if (isTrue(*savePass)) {
            login.CoverPnl->show();
            options.savePassword = true;
            const std::optional<QString> stored = read(QStringLiteral("Dimensions"));
            QString error;
            login.password->setText(stored ? DecodePassword(d->protection, *stored, &error) : QString());
            d->notes.append(d->keyring.takeNotices());
            if (!error.isEmpty() && KeptInUnreachableKeyring(d->protection, *stored)) {
                // Not a lost key: the saved form stays as it is for a later start.
                d->notes.append(QCoreApplication::translate(
                                    "Settings", "Postlark could not read your saved password: the desktop "
                                                "keyring that keeps its key cannot be reached (%1). The "
                                                "password stays saved as it is; please type it in the "
                                                "login window for this time.")
                                    .arg(d->keyring.keyringUnreachable()));
            } else if (!error.isEmpty()) {
                d->notes.append(QCoreApplication::translate(
                                    "Settings", "Postlark could not read your saved password (%1); "
                                                "please type it in the login window.")
                                    .arg(error));
            }
            // Nothing to log in with: the fields stay open for typing.
            d->savedPasswordUnreadable = !stored || !error.isEmpty();
            if (d->savedPasswordUnreadable)
                login.CoverPnl->hide();
        } else {
            login.CoverPnl->hide();
            options.savePassword = false;
        }
    }

    d->loadSignIn(login, options, read);

    if (!notText.isEmpty()) {
        d->notes.append(
            QCoreApplication::translate("Settings",
                                        "These settings in %1 are not text values and were not loaded: %2.")
                .arg(QDir::toNativeSeparators(d->store.filePath()), notText.join(QStringLiteral(", "))));
    }
    d->tellNotes();
}

// Whether the address is in the history list loaded at start-up; when it is
// new and the history full, the stored entries move down by one, freeing the
// last.
bool Settings::Impl::CheckAddressHistory(const LoginFields& login, SaveStep& step)
{
    const QString address = login.Addressc->currentText();
    bool found = false;
    for (int i = 0; i < addressCount; ++i) {
        if (login.Addressc->itemText(i) == address)
            found = true;
    }
    if (addressCount >= kHistorySize && !found) {
        for (int i = 1; i < addressCount; ++i)
            step.write(historyEntry(i - 1), store.readString(historyEntry(i)).value_or(QString()));
    }
    return found;
}

// Each step writes its values in the fixed order; after a failed write the
// rest of the step does nothing (SaveStep).
void Settings::SaveAtLogin(const LoginFields& login, const UserOptions& options)
{
    Impl::SaveStep step{*d};
    const QString address = login.Addressc->currentText();

    if (d->addressCount > 0 && !d->CheckAddressHistory(login, step)) {
        if (d->addressCount < kHistorySize)
            ++d->addressCount;
        step.write(historyEntry(d->addressCount - 1), address);
    }
    if (d->addressCount == 0) {
        step.write(historyEntry(0), address);
        d->addressCount = 1;
    }

    step.write(QStringLiteral("LastIP"), address);
    step.write(QStringLiteral("IPAddressCount"), QString::number(d->addressCount));
    step.write(QStringLiteral("MailAccountName"), login.userid->text());
    step.write(QStringLiteral("DefaultMailerPath"), options.mailerPath);
    step.write(QStringLiteral("Interval"), QString::number(options.minutes()));
    step.write(QStringLiteral("AskMe"), truth(options.ask));
    step.write(QStringLiteral("Beep"), truth(options.sound));
    step.write(QStringLiteral("Notify"), truth(options.notify));
    step.write(QStringLiteral("PopUp"), truth(options.popUp()));
    if (login.signInWithProvider && login.signInWithProvider->isChecked())
        step.write(SignInValue, truth(true));
    else if (login.signInWithProvider) {
        step.remove(SignInValue);
        // Logged in with the password now: a sign-in kept from before is forgotten.
        step.remove(OAuthTokenStore::ValueName());
    }
    // The server took this password: the one to save, whatever a later
    // failed check does to the field.
    d->loginPassword = login.password->text();
}

void Settings::SaveFromSettingsWindow(const LoginFields& login, UserOptions& options)
{
    Impl::SaveStep step{*d};
    step.write(QStringLiteral("DefaultMailerPath"), options.mailerPath);
    step.write(QStringLiteral("Interval"), QString::number(options.minutes()));

    if (options.savePassword) {
        // Protected before "SavePass" is written, so that it never says
        // "True" beside a password that could not be stored.
        QString error;
        const QString password = d->loginPassword.value_or(login.password->text());
        std::optional<QString> protectedForm;
        bool keptAsItWas = false;
        if (!step.failed)
            protectedForm = d->protectReplacing(QStringLiteral("Dimensions"), password, &error, &keptAsItWas);
        const QStringList notices = d->keyring.takeNotices();
        if (!notices.isEmpty())
            d->dialogs.Message(notices.join(QStringLiteral("\n\n")));
        if (keptAsItWas || (!step.failed && !protectedForm)) {
            // The other options of this OK are saved all the same; the
            // password stays stored as it was, never weaker than before,
            // and the option says what is stored. After the question's No
            // the question has said so.
            if (!keptAsItWas)
                d->dialogs.Message(
                    QCoreApplication::translate("Settings", "Postlark saved the other settings, but not "
                                                            "the password: it could not be protected (%1).")
                        .arg(error));
            options.savePassword =
                isTrue(d->store.readString(QStringLiteral("SavePass")).value_or(QString()));
        } else {
            step.write(QStringLiteral("SavePass"), QStringLiteral("True"));
            step.write(QStringLiteral("Dimensions"), protectedForm.value_or(QString()));
        }
    } else {
        step.write(QStringLiteral("SavePass"), QStringLiteral("False"));
        // A password the user asked us to forget does not stay behind.
        step.remove(QStringLiteral("Dimensions"));
    }

    step.write(QStringLiteral("AskMe"), truth(options.ask));
    step.write(QStringLiteral("Beep"), truth(options.sound));
    step.write(QStringLiteral("Notify"), truth(options.notify));
    // "PopUp" and "Popup" are one value (names compare without regard to
    // case); each step keeps the spelling it has always written.
    if (options.popUp())
        step.write(QStringLiteral("PopUp"), QStringLiteral("True"));
    else
        step.write(QStringLiteral("Popup"), QStringLiteral("False"));
    d->saveSignIn(options, step);
}

std::optional<QString> Settings::Impl::protectReplacing(const QString& name, const QString& secret,
                                                        QString* error, bool* keptAsItWas)
{
    const QString stored = store.readString(name).value_or(QString());
    const Keyring::Holder weakest = WeakestHolderReplacing(protection, stored);
    std::optional<QString> sealed = EncodePassword(protection, secret, error, weakest);
    if (sealed || weakest != Keyring::Holder::SecretService || keyring.keyringUnreachable().isEmpty() ||
        !keptAsItWas)
        return sealed;
    // Never a weaker place than before without the user's word.
    const QString question =
        QCoreApplication::translate(
            "Settings", "The desktop keyring, which keeps the key of your saved password, cannot be "
                        "reached (%1).\n\nSave the password with Postlark's key file instead? The key "
                        "file protects it less: programs you run can read it.\n\nNo keeps the saved "
                        "password as it is.")
            .arg(keyring.keyringUnreachable());
    if (!dialogs.ConfirmRisk(question)) {
        *keptAsItWas = true;
        return std::nullopt;
    }
    return EncodePassword(protection, secret, error);
}

void Settings::Impl::loadSignIn(const LoginFields& login, UserOptions& options,
                                const std::function<std::optional<QString>(const QString&)>& read)
{
    if (login.signInWithProvider)
        if (const std::optional<QString> signIn = read(SignInValue))
            login.signInWithProvider->setChecked(isTrue(*signIn));
    const std::pair<QString*, QLatin1StringView> plain[] = {
        {&options.clientId, ClientIdValue},
        {&options.authorizationUrl, AuthorizationUrlValue},
        {&options.tokenUrl, TokenUrlValue},
        {&options.scope, ScopeValue},
        {&options.revocationUrl, RevocationUrlValue}};
    for (const auto& [field, name] : plain)
        if (const std::optional<QString> value = read(name))
            *field = *value;
    const QString stored = read(ClientSecretValue).value_or(QString());
    if (stored.isEmpty())
        return;
    // Only ever written protected: any other form is not taken.
    QString error;
    const QString secret = IsProtectedForm(stored) ? DecodePassword(protection, stored, &error) : QString();
    if (!IsProtectedForm(stored))
        error = QCoreApplication::translate("Settings", "it is in no known form");
    options.clientSecret = secret;
    notes.append(keyring.takeNotices());
    if (!error.isEmpty())
        notes.append(QCoreApplication::translate("Settings",
                                                 "Postlark could not read the client secret of your "
                                                 "sign-in (%1); please enter it in the settings "
                                                 "window again.")
                         .arg(error));
}

void Settings::Impl::saveSignIn(const UserOptions& options, SaveStep& step)
{
    // Written only when given: the settings of a user who logs in with the
    // password stay as they were.
    const std::pair<QString, QLatin1StringView> plain[] = {
        {options.clientId.trimmed(), ClientIdValue},
        {options.authorizationUrl.trimmed(), AuthorizationUrlValue},
        {options.tokenUrl.trimmed(), TokenUrlValue},
        {options.scope.simplified(), ScopeValue},
        {options.revocationUrl.trimmed(), RevocationUrlValue}};
    for (const auto& [text, name] : plain) {
        if (text.isEmpty())
            step.remove(name);
        else
            step.write(name, text);
    }
    const QString secret = options.clientSecret;
    if (secret.isEmpty()) {
        step.remove(ClientSecretValue);
        return;
    }
    // Protected, as the password is; never written in the clear.
    QString error;
    const std::optional<QString> sealed =
        step.failed ? std::nullopt : protectReplacing(ClientSecretValue, secret, &error);
    const QStringList notices = keyring.takeNotices();
    if (!notices.isEmpty())
        dialogs.Message(notices.join(QStringLiteral("\n\n")));
    if (!step.failed && !sealed) {
        step.fail(QCoreApplication::translate("Settings", "the client secret could not be protected (%1)")
                      .arg(error));
        return;
    }
    step.write(ClientSecretValue, sealed.value_or(QString()));
}
