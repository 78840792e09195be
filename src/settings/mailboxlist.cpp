#include "settings/mailboxlist.h"

#include "platform/keyring.h"
#include "settings/oauthtokenstore.h"
#include "settings/passwordform.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QMap>
#include <algorithm>
#include <optional>

namespace {

// The fields of a mailbox after the first, as the part of the value name after its number.
constexpr QLatin1StringView AddressField{"Address"};
constexpr QLatin1StringView UserField{"User"};
constexpr QLatin1StringView EnabledField{"Enabled"};
constexpr QLatin1StringView SignInField{"SignIn"};
constexpr QLatin1StringView NameField{"Name"};
constexpr QLatin1StringView PasswordField{"Dimensions"};
constexpr QLatin1StringView TokenField{"OAuthRefreshToken"};

QString truth(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// A value name of a mailbox's group: "Mailbox<number><field>", "Mailbox" in
// any letter case, the number of 1 to 9 digits without a leading zero (so
// that one mailbox has one spelling, and it stays within MaxNumber), the
// field of ASCII letters.
struct GroupName
{
    int number = 0;
    QStringView field;
};

bool asciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool asciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Read by hand rather than by a regular expression: the load at every
// start would otherwise map and run the expression library's compiler.
std::optional<GroupName> groupName(QStringView name)
{
    constexpr QLatin1StringView prefix{"Mailbox"};
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    qsizetype at = prefix.size();
    const qsizetype digitsFrom = at;
    while (at < name.size() && at - digitsFrom < 9 && asciiDigit(name.at(at)))
        ++at;
    if (at == digitsFrom || name.at(digitsFrom) == QLatin1Char('0'))
        return std::nullopt;
    const QStringView digits = name.sliced(digitsFrom, at - digitsFrom);
    const QStringView field = name.sliced(at);
    if (field.isEmpty() || !std::all_of(field.begin(), field.end(), asciiLetter))
        return std::nullopt;
    return GroupName{digits.toInt(), field};
}

// The number of the group a value name belongs to; 0 for any other name.
int numberOf(const QString& name)
{
    const std::optional<GroupName> group = groupName(name);
    return group ? group->number : 0;
}

// The values of one group by field, the field's letter case folded.
using Group = QMap<QString, SettingsStore::Value>;

QString fieldKey(QLatin1StringView field)
{
    return QString(field).toCaseFolded();
}

// A boolean field: missing gives the default; nothing for any text but True or False.
std::optional<bool> truthOf(const Group& group, QLatin1StringView field, bool missing)
{
    const auto at = group.constFind(fieldKey(field));
    if (at == group.constEnd())
        return missing;
    if (at->data == QLatin1String("True"))
        return true;
    if (at->data == QLatin1String("False"))
        return false;
    return std::nullopt;
}

} // namespace

MailboxList::MailboxList(SettingsStore& store, DataProtection& protection, Keyring& keyring, QObject* parent)
    : QObject(parent), m_store(store), m_protection(protection), m_keyring(keyring)
{
}

QString MailboxList::valueName(int number, const QString& field)
{
    return QStringLiteral("Mailbox%1%2").arg(number).arg(field);
}

QStringList MailboxList::load()
{
    m_extras.clear();
    m_usedNumbers.clear();
    QMap<int, Group> groups;
    for (const SettingsStore::Value& value : m_store.values()) {
        if (value.kept != SettingsStore::Value::Kept::No)
            continue;
        const std::optional<GroupName> group = groupName(value.name);
        if (!group)
            continue;
        const int number = group->number;
        groups[number].insert(group->field.toString().toCaseFolded(), value);
        m_usedNumbers.insert(number);
    }

    QStringList notes;
    const auto unusable = [&notes](int number, const QString& why) {
        notes.append(tr("Postlark cannot use the mailbox %1 of its settings (%2). It is not watched, and "
                        "its lines stay in the settings file as they are.")
                         .arg(valueName(number, {}), why));
    };
    int beyond = 0;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const int number = it.key();
        const Group& group = it.value();
        QString notText;
        for (const SettingsStore::Value& value : group) {
            if (!value.isString && notText.isEmpty())
                notText = value.name;
        }
        const auto text = [&group](QLatin1StringView field) { return group.value(fieldKey(field)).data; };
        Extra extra;
        extra.number = number;
        extra.entry.address = text(AddressField).trimmed();
        extra.entry.user = text(UserField);
        extra.entry.name = text(NameField);
        const std::optional<bool> enabled = truthOf(group, EnabledField, true);
        const std::optional<bool> signIn = truthOf(group, SignInField, false);
        const QString stored = text(PasswordField);
        if (!notText.isEmpty()) {
            unusable(number, tr("%1 is not a text value").arg(notText));
        } else if (extra.entry.address.isEmpty()) {
            unusable(number, tr("it has no server address"));
        } else if (extra.entry.user.isEmpty()) {
            unusable(number, tr("it has no user id"));
        } else if (!enabled) {
            unusable(number, tr("%1 is neither True nor False").arg(valueName(number, EnabledField)));
        } else if (!signIn) {
            unusable(number, tr("%1 is neither True nor False").arg(valueName(number, SignInField)));
        } else if (!*signIn && stored.isEmpty()) {
            unusable(number, tr("it has no saved password"));
        } else if (!*signIn && !IsProtectedForm(stored)) {
            // No other form is ever written for these mailboxes, so no other is taken.
            unusable(number, tr("its password is in no known form"));
        } else if (const QString why = sameAs(extra.entry, -1, false); !why.isEmpty()) {
            // The list never holds one mailbox twice. The login window's may
            // have become this one since it was added: that one stays, for
            // the user to remove.
            unusable(number, why);
        } else if (count() >= MaxMailboxes) {
            ++beyond;
        } else {
            // A sign-in's refresh token that is missing or cannot be read is
            // told when the mailbox is checked, and stays in the file as it is.
            extra.entry.enabled = *enabled;
            extra.entry.signIn = *signIn;
            m_extras.append(extra);
        }
    }
    if (beyond > 0)
        notes.append(tr("The settings name more than %1 mailboxes; Postlark watches the first %1, and the "
                        "others stay in the settings file as they are.")
                         .arg(MaxMailboxes));
    emit changed();
    return notes;
}

SavedMailbox MailboxList::first() const
{
    SavedMailbox entry;
    entry.address = m_store.readString(QStringLiteral("LastIP")).value_or(QString());
    entry.user = m_store.readString(QStringLiteral("MailAccountName")).value_or(QString());
    entry.signIn =
        m_store.readString(QStringLiteral("OAuthSignIn")).value_or(QString()) == QLatin1String("True");
    return entry;
}

QList<SavedMailbox> MailboxList::entries() const
{
    QList<SavedMailbox> list{first()};
    for (const Extra& extra : m_extras)
        list.append(extra.entry);
    return list;
}

SavedMailbox MailboxList::entry(int index) const
{
    if (index == 0)
        return first();
    return isExtra(index) ? m_extras.at(index - 1).entry : SavedMailbox{};
}

QString MailboxList::password(int index, QString* error) const
{
    QString stored;
    if (index == 0) {
        if (m_store.readString(QStringLiteral("SavePass")).value_or(QString()) != QLatin1String("True"))
            return {};
        stored = m_store.readString(QStringLiteral("Dimensions")).value_or(QString());
    } else if (isExtra(index)) {
        if (m_extras.at(index - 1).entry.signIn)
            return {};
        stored =
            m_store.readString(valueName(m_extras.at(index - 1).number, PasswordField)).value_or(QString());
        if (!IsProtectedForm(stored)) {
            if (error)
                *error = tr("the stored value is in no known form");
            return {};
        }
    }
    return DecodePassword(m_protection, stored, error);
}

QString MailboxList::refusal(const SavedMailbox& entry, int index) const
{
    if (entry.address.trimmed().isEmpty())
        return tr("Please enter the server address.");
    if (entry.user.isEmpty())
        return tr("Please enter the user id.");
    if (index < 0 && count() >= MaxMailboxes)
        return tr("Postlark watches at most %1 mailboxes.").arg(MaxMailboxes);
    return sameAs(entry, index, true);
}

QString MailboxList::sameAs(const SavedMailbox& entry, int index, bool withFirst) const
{
    const QString key = entry.key();
    const QList<SavedMailbox> list = entries();
    for (int i = withFirst ? 0 : 1; i < list.size(); ++i) {
        // The first counts once it has an address: before the first login it names no mailbox.
        if (i != index && !list.at(i).address.isEmpty() && list.at(i).key() == key)
            return i == 0 ? tr("%1 is the login window's mailbox already.").arg(list.at(i).shownName())
                          : tr("%1 is in the list of mailboxes already.").arg(list.at(i).shownName());
    }
    return {};
}

Keyring::Holder MailboxList::weakestFor(int number, QLatin1StringView field) const
{
    // Never under a weaker key than the value it replaces, nor than the
    // first mailbox's secrets.
    QString stored = m_store.readString(valueName(number, field)).value_or(QString());
    if (stored.isEmpty())
        stored = m_store.readString(OAuthTokenStore::ValueName()).value_or(QString());
    if (stored.isEmpty() &&
        m_store.readString(QStringLiteral("SavePass")).value_or(QString()) == QLatin1String("True"))
        stored = m_store.readString(QStringLiteral("Dimensions")).value_or(QString());
    return stored.isEmpty() ? Keyring::Holder::KeyFile : WeakestHolderReplacing(m_protection, stored);
}

bool MailboxList::write(int number, const SavedMailbox& entry, const std::optional<QString>& secret,
                        QString* error)
{
    QList<SettingsStore::Change> changes{
        {valueName(number, AddressField), entry.address.trimmed()},
        {valueName(number, UserField), entry.user},
        {valueName(number, EnabledField), truth(entry.enabled)},
        // Written only when set, as the first mailbox's sign-in is.
        {valueName(number, SignInField), entry.signIn ? std::optional<QString>(truth(true)) : std::nullopt},
        {valueName(number, NameField),
         entry.name.isEmpty() ? std::nullopt : std::optional<QString>(entry.name)}};
    // A mailbox keeps the secret of the way it logs in, and no other.
    const QLatin1StringView kept = entry.signIn ? TokenField : PasswordField;
    changes.append({valueName(number, entry.signIn ? PasswordField : TokenField), std::nullopt});
    if (secret && entry.signIn && secret->isEmpty()) {
        // The provider gave no lasting sign-in: none is kept.
        changes.append({valueName(number, kept), std::nullopt});
    } else if (secret) {
        // Protected before anything is written: never a mailbox without its
        // secret, and never under a weaker key than the one it replaces.
        const std::optional<QString> sealed =
            EncodePassword(m_protection, *secret, error, weakestFor(number, kept));
        if (!sealed)
            return false;
        changes.append({valueName(number, kept), *sealed});
    }
    return m_store.apply(changes, error);
}

// The next number after every group of the file; past the largest number a
// name may carry, the lowest one no group has.
int MailboxList::nextNumber() const
{
    const int highest =
        m_usedNumbers.isEmpty() ? 1 : *std::max_element(m_usedNumbers.begin(), m_usedNumbers.end());
    if (highest < MaxNumber)
        return std::max(highest, 1) + 1;
    int number = 2;
    while (m_usedNumbers.contains(number))
        ++number;
    return number;
}

bool MailboxList::add(const SavedMailbox& entry, const QString& secret, QString* error)
{
    if (const QString why = refusal(entry); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    const int number = nextNumber();
    SavedMailbox added = entry;
    added.address = entry.address.trimmed();
    if (!write(number, added, secret, error))
        return false;
    m_usedNumbers.insert(number);
    m_extras.append({number, added});
    emit changed();
    return true;
}

bool MailboxList::change(int index, const SavedMailbox& entry, const std::optional<QString>& secret,
                         QString* error)
{
    if (!isExtra(index))
        return false;
    if (const QString why = refusal(entry, index); !why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    Extra& extra = m_extras[index - 1];
    SavedMailbox changed = entry;
    changed.address = entry.address.trimmed();
    // Back to a password, or a new sign-in for another account: the sign-in
    // it had goes, here and at the provider.
    const bool dropsSignIn =
        extra.entry.signIn && (!changed.signIn || (secret && changed.key() != extra.entry.key()));
    const SavedMailbox before = extra.entry;
    const QString dropped = dropsSignIn ? refreshToken(index) : QString();
    if (!write(extra.number, changed, secret, error))
        return false;
    extra.entry = changed;
    if (dropsSignIn)
        emit signInDropped(before, dropped);
    emit this->changed();
    return true;
}

bool MailboxList::setEnabled(int index, bool enabled, QString* error)
{
    if (!isExtra(index))
        return false;
    Extra& extra = m_extras[index - 1];
    if (!m_store.writeString(valueName(extra.number, EnabledField), truth(enabled), error))
        return false;
    extra.entry.enabled = enabled;
    emit changed();
    return true;
}

bool MailboxList::remove(int index, QString* error)
{
    if (!isExtra(index))
        return false;
    const int number = m_extras.at(index - 1).number;
    // Every value of the group goes, its password and any field a later
    // version added.
    QList<SettingsStore::Change> changes;
    for (const SettingsStore::Value& value : m_store.values()) {
        if (value.kept == SettingsStore::Value::Kept::No && numberOf(value.name) == number)
            changes.append({value.name, std::nullopt});
    }
    const SavedMailbox before = m_extras.at(index - 1).entry;
    const QString dropped = before.signIn ? refreshToken(index) : QString();
    if (!m_store.apply(changes, error))
        return false;
    m_extras.removeAt(index - 1);
    if (before.signIn)
        emit signInDropped(before, dropped);
    emit changed();
    return true;
}

QString MailboxList::tokenValueName(int index) const
{
    if (index == 0)
        return OAuthTokenStore::ValueName();
    return isExtra(index) ? valueName(m_extras.at(index - 1).number, TokenField) : QString();
}

QString MailboxList::refreshToken(int index, QString* error) const
{
    const QString name = tokenValueName(index);
    if (name.isEmpty())
        return {};
    return tokenStore(name)->load(error);
}

std::unique_ptr<OAuthTokenStore> MailboxList::tokenStore(const QString& valueName) const
{
    auto store = std::make_unique<OAuthTokenStore>(m_store, m_protection, valueName);
    // Before the first mailbox's own, whose form the login has always chosen alone.
    if (valueName != OAuthTokenStore::ValueName())
        store->setFloor({OAuthTokenStore::ValueName(), QStringLiteral("Dimensions")});
    return store;
}

QStringList MailboxList::takeNotices()
{
    return m_keyring.takeNotices();
}
