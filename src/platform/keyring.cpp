/*
 * Finds or makes the settings key, held in the desktop's Secret Service or, if the caller accepts
 * that, in a key file. obtainKey searches the keyring, unlocking it if need be, then the file, and
 * makes a key only when the places it may use yield none; existingKeys collects without making
 * any. The steps answer with a Lookup: Absent means a place was reached but showed no key,
 * NoHolder that it cannot be used, Locked and Blocked that a key may be there, so no new one may
 * be made. The libsecret calls need a successful connectToService first.
 */
#include "platform/keyring.h"

#include "platform/privatefile.h"
#include "platform/privatefolders.h"
#include "platform/secretlibrary.h"
#include "platform/sodiumlibrary.h"
#include "platform/wipememory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace {

// Each proxy has its own timeout: connectToService sets this one on the service,
// storeInSecretService on the default collection.
constexpr int kServiceTimeoutMs = 3000;
constexpr const char* kPurpose = "settings-key";

// With SECRET_SCHEMA_NONE a search matches the schema's name as well as the attribute, so changing
// the name, "purpose" or kPurpose would leave keys stored earlier unfound. The zeroed rest of the
// struct ends the attribute list.
const SecretSchema* keySchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.postlark.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "purpose";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// A bus must already run: without one, GLib would try to start a bus of its
// own through X11, which outlives the program.
bool sessionBusPresent()
{
    // An address in the environment is enough; otherwise the socket "bus" in the runtime folder
    // has to exist, which is where GLib looks by default.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

// Frees the error and sets the caller's pointer back to null, so that the variable can go into
// another GLib call. A null error gives "unknown error".
QString takeError(GError*& error)
{
    QString text =
        error ? QString::fromUtf8(error->message) : QCoreApplication::translate("Keyring", "unknown error");
    g_clear_error(&error);
    return text;
}

// libsecret, loaded by the first connectToService: every other call here
// follows one that found a service.
const SecretLibrary& secret()
{
    return *SecretLibrary::get();
}

// Owns one GLib reference.
template <typename T> struct GRef
{
    T* p = nullptr;
    explicit GRef(T* object = nullptr) : p(object) {}
    ~GRef()
    {
        if (p)
            secret().objectUnref(p);
    }
    // A copy would drop the same reference a second time.
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
};

// The Secret Service with the short D-Bus timeout, or nullptr with *error in
// words when none serves.
SecretService* connectToService(SecretServiceFlags flags, QString* error)
{
    // Checked before libsecret is loaded, so a session without a bus does not load it for nothing.
    if (!sessionBusPresent()) {
        *error = QCoreApplication::translate("Keyring", "no desktop session bus");
        return nullptr;
    }
    if (!SecretLibrary::get()) {
        *error = QCoreApplication::translate("Keyring", "the keyring library (libsecret) is not installed");
        return nullptr;
    }
    GError* gerror = nullptr;
    SecretService* service = secret().serviceGet(flags, nullptr, &gerror);
    if (!service) {
        *error = takeError(gerror);
        return nullptr;
    }
    // A SecretService is a GDBusProxy (G_DBUS_PROXY would need GIO linked).
    secret().proxySetTimeout(reinterpret_cast<GDBusProxy*>(service), kServiceTimeoutMs);
    return service;
}

// When the collection cannot be looked up, the error is dropped and the answer is false, so the
// caller's Absent stands.
bool defaultCollectionLocked(SecretService* service)
{
    GError* gerror = nullptr;
    GRef<SecretCollection> collection(secret().collectionForAlias(service, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &gerror));
    g_clear_error(&gerror);
    return collection.p && secret().collectionLocked(collection.p);
}

// The table stores bare pointers and frees neither keys nor values, so whatever goes in must
// outlive it; both strings here are constants.
struct Attributes
{
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    Attributes() { g_hash_table_insert(table, const_cast<char*>("purpose"), const_cast<char*>(kPurpose)); }
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

// data() detaches an array that shares its bytes, and then only the detached copy is overwritten.
// To clear the bytes themselves, call this on their last holder.
void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty())
        WipeMemory(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

// Accepts white space around the text, such as the newline that ends the key file, but no stray
// character within it and no other length than the key's. The key is written only on success, so a
// failed attempt leaves the caller's value as it was.
bool keyFromText(QByteArray text, Keyring::Key& key)
{
    auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    wipe(text);
    const bool ok = decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok &&
                    decoded.decoded.size() == qsizetype(key.size());
    if (ok)
        std::memcpy(key.data(), decoded.decoded.constData(), key.size());
    wipe(decoded.decoded);
    return ok;
}

// A new random key; false, with *error in words, when libsodium cannot start.
bool newKey(Keyring::Key& key, QString* error)
{
    const SodiumLibrary* sodium = SodiumLibrary::get();
    if (!sodium) {
        *error = QCoreApplication::translate("DataProtection", "the encryption library could not start");
        return false;
    }
    sodium->randomBytes(key.data(), key.size());
    return true;
}

// The raw copy is wiped here; wiping the returned text is up to the caller.
QByteArray keyToText(const Keyring::Key& key)
{
    QByteArray raw(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
    QByteArray text = raw.toBase64();
    wipe(raw);
    return text;
}

} // namespace

// An empty path selects the default one, which may be empty as well; readKeyFile then answers
// NoHolder and createKeyFile false.
Keyring::Keyring(const QString& keyFilePath)
    : m_keyFilePath(keyFilePath.isEmpty() ? defaultKeyFilePath() : keyFilePath)
{
}

Keyring::~Keyring()
{
    if (m_cached)
        WipeMemory(m_cached->key.data(), m_cached->key.size());
}

QString Keyring::defaultKeyFilePath()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    // Usually ~/.local/share/postlark/key. createKeyFile recognises the folder by the name
    // "postlark", so the two must change together.
    return data + QStringLiteral("/postlark/key");
}

// Makes one search without unlocking anything. Go by the returned Lookup, not by *error: a damaged
// or locked item may have left its text there before a later item gave the key.
Keyring::Lookup Keyring::lookUpSecretService(Key& key, QString* error)
{
    GRef<SecretService> service(connectToService(SECRET_SERVICE_NONE, error));
    if (!service.p)
        return Lookup::NoHolder;

    // Without SECRET_SEARCH_UNLOCK the service never prompts: locked items
    // come back without their secret.
    Attributes attributes;
    GError* gerror = nullptr;
    GList* items = secret().serviceSearch(service.p, keySchema(), attributes.table,
                                          SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                          nullptr, &gerror);
    if (gerror) {
        *error = takeError(gerror);
        return Lookup::NoHolder;
    }
    // The first usable key ends the loop. Until then Locked outranks Blocked: a damaged item and a
    // locked one give Locked in either order, so that lookUpUnlocking tries to unlock and searches
    // again. An item without a secret changes nothing.
    Lookup result = Lookup::Absent;
    for (GList* at = items; at && result != Lookup::Found; at = at->next) {
        auto* item = static_cast<SecretItem*>(at->data);
        if (secret().itemLocked(item)) {
            result = Lookup::Locked;
            *error = QCoreApplication::translate("Keyring", "the desktop keyring is locked");
            continue;
        }
        SecretValue* value = secret().itemSecret(item);
        if (!value)
            continue;
        gsize length = 0;
        const gchar* text = secret().valueGet(value, &length);
        if (keyFromText(QByteArray(text, qsizetype(length)), key)) {
            result = Lookup::Found;
        } else if (result == Lookup::Absent) {
            result = Lookup::Blocked;
            *error = QCoreApplication::translate("Keyring", "the key in the desktop keyring is damaged");
        }
        secret().valueUnref(value);
    }
    // The search handed over the list together with a reference to each item, so both are
    // released.
    g_list_free_full(items, secret().objectUnref);
    if (result == Lookup::Absent && defaultCollectionLocked(service.p)) {
        // A locked keyring need not show what it holds.
        result = Lookup::Locked;
        *error = QCoreApplication::translate("Keyring", "the desktop keyring is locked");
    }
    return result;
}

// Unlocks at most once. If that fails, the answer stays Locked with unlockSecretService's reason
// in *error; if it succeeds, the second search decides, and its Absent lets obtainKey store a new
// key.
Keyring::Lookup Keyring::lookUpUnlocking(Key& key, QString* error)
{
    const Lookup first = lookUpSecretService(key, error);
    if (first != Lookup::Locked || !unlockSecretService(error))
        return first;
    return lookUpSecretService(key, error);
}

// Asks the service to unlock the default collection and our locked items.
// The service shows its own prompt; true when all of them are unlocked.
bool Keyring::unlockSecretService(QString* error)
{
    GRef<SecretService> service(connectToService(SECRET_SERVICE_NONE, error));
    if (!service.p)
        return false;
    GError* gerror = nullptr;
    GRef<SecretCollection> collection(secret().collectionForAlias(service.p, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &gerror));
    g_clear_error(&gerror);
    // This list only borrows its pointers: the collection belongs to the GRef, the items to the
    // search result. That is why it is freed without dropping references, and before the items
    // are.
    GList* objects = nullptr;
    if (collection.p && secret().collectionLocked(collection.p))
        objects = g_list_append(objects, collection.p);
    Attributes attributes;
    // Secrets are not loaded, since only the lock state of the items matters here.
    GList* items =
        secret().serviceSearch(service.p, keySchema(), attributes.table, SECRET_SEARCH_ALL, nullptr, &gerror);
    g_clear_error(&gerror);
    for (GList* at = items; at; at = at->next) {
        if (secret().itemLocked(static_cast<SecretItem*>(at->data)))
            objects = g_list_append(objects, at->data);
    }
    GList* unlocked = nullptr;
    const guint wanted = g_list_length(objects);
    if (wanted > 0)
        secret().serviceUnlock(service.p, objects, nullptr, &unlocked, &gerror);
    // With a locked collection and one locked item, wanted is 2, and unlocking just one of them
    // counts as failure. With nothing locked, no call is made and 0 == 0 gives true.
    const bool all = g_list_length(unlocked) == wanted;
    g_list_free_full(unlocked, secret().objectUnref);
    g_list_free(objects);
    g_list_free_full(items, secret().objectUnref);
    // The call can come back without an error and still unlock too little, for instance when the
    // user dismisses the prompt; hence the two texts.
    if (!all) {
        *error = gerror ? QCoreApplication::translate("Keyring", "the desktop keyring stayed locked (%1)")
                              .arg(takeError(gerror))
                        : QCoreApplication::translate(
                              "Keyring", "the desktop keyring is locked, and it was not unlocked");
    }
    g_clear_error(&gerror);
    return all;
}

// Found here means stored. Locked and NoHolder must stay apart: after NoHolder obtainKey may turn
// to the key file, after Locked it gives up. The session that carries secrets is opened while
// connecting, before the key is turned into text.
Keyring::Lookup Keyring::storeInSecretService(const Key& key, QString* error)
{
    GRef<SecretService> service(connectToService(SECRET_SERVICE_OPEN_SESSION, error));
    if (!service.p)
        return Lookup::NoHolder;
    GError* gerror = nullptr;
    GRef<SecretCollection> collection(secret().collectionForAlias(service.p, SECRET_COLLECTION_DEFAULT,
                                                                  SECRET_COLLECTION_NONE, nullptr, &gerror));
    if (!collection.p) {
        *error =
            gerror ? takeError(gerror)
                   : QCoreApplication::translate("Keyring", "the desktop keyring has no default collection");
        return Lookup::NoHolder;
    }
    secret().proxySetTimeout(reinterpret_cast<GDBusProxy*>(collection.p), kServiceTimeoutMs);
    // Unlocked before we came here; locked again since, it is still a keyring.
    if (secret().collectionLocked(collection.p)) {
        *error = QCoreApplication::translate("Keyring", "the desktop keyring is locked");
        return Lookup::Locked;
    }
    QByteArray text = keyToText(key);
    // The SecretValue holds its own copy, so the text can be wiped at once.
    SecretValue* value = secret().valueNew(text.constData(), text.size(), "text/plain");
    wipe(text);
    Attributes attributes;
    // SECRET_ITEM_CREATE_REPLACE overwrites an item with the same attributes instead of adding a
    // second one beside it.
    GRef<SecretItem> item(secret().itemCreate(collection.p, keySchema(), attributes.table,
                                              "Postlark settings key", value, SECRET_ITEM_CREATE_REPLACE,
                                              nullptr, &gerror));
    secret().valueUnref(value);
    if (!item.p) {
        *error = takeError(gerror);
        return Lookup::NoHolder;
    }
    return Lookup::Found;
}

// Of the failures, only Absent and NoHolder let obtainKey go on to make a key. Whatever else is
// wrong with the path is Blocked, because something is there that a new key must not pass over.
Keyring::Lookup Keyring::readKeyFile(Key& key, QString* error)
{
    using PrivateFile::Refusal;
    if (m_keyFilePath.isEmpty()) {
        *error = QCoreApplication::translate("Keyring", "no data folder for the key file (HOME is not set)");
        return Lookup::NoHolder;
    }
    const QString shown = QDir::toNativeSeparators(m_keyFilePath);
    // A link planted at the path would make us use a key of someone else's.
    PrivateFile::ReadResult file = PrivateFile::read(m_keyFilePath, 256);
    switch (file.refusal) {
    case Refusal::Absent:
        return Lookup::Absent;
    case Refusal::None:
    case Refusal::TooLarge: // not a key file of ours: damaged, below
        break;
    case Refusal::Link:
        *error =
            QCoreApplication::translate("Keyring", "the key file %1 is a symbolic link, which Postlark does "
                                                   "not follow; remove it")
                .arg(shown);
        return Lookup::Blocked;
    case Refusal::CannotOpen:
    case Refusal::CannotRead:
        *error = QCoreApplication::translate("Keyring", "the key file %1 cannot be read: %2")
                     .arg(shown, PrivateFile::systemErrorText(file.systemError));
        return Lookup::Blocked;
    case Refusal::Folder:
    case Refusal::NotPlain:
        *error = QCoreApplication::translate("Keyring", "the key file %1 is not a plain file").arg(shown);
        return Lookup::Blocked;
    case Refusal::OtherOwner:
        *error = QCoreApplication::translate("Keyring", "the key file %1 belongs to another user; remove it")
                     .arg(shown);
        return Lookup::Blocked;
    case Refusal::OthersMayWrite:
        *error = QCoreApplication::translate("Keyring", "other users may change the key file %1; remove it")
                     .arg(shown);
        return Lookup::Blocked;
    }
    // Noted before the content is checked, so the notice is kept even when the file turns out to
    // be damaged.
    if (file.wasReadable)
        m_notices.append(QCoreApplication::translate(
                             "Keyring", "Other users could read Postlark's key file %1; it is now yours "
                                        "alone. Anyone who read it and your settings file could read your "
                                        "saved password: consider changing that password.")
                             .arg(shown));
    const bool read = file.refusal == Refusal::None && keyFromText(file.bytes, key);
    // keyFromText took its argument by value and wiped a detached copy; this call clears the bytes
    // that were read.
    wipe(file.bytes);
    if (!read) {
        *error = QCoreApplication::translate("Keyring", "the key file %1 is damaged").arg(shown);
        return Lookup::Blocked;
    }
    return Lookup::Found;
}

// Hands out each notice once: the swap leaves the member list empty.
QStringList Keyring::takeNotices()
{
    QStringList notices;
    notices.swap(m_notices);
    return notices;
}

// Created under a temporary name and linked into place, so that the key file
// appears whole or not at all, and never replaces a key another run made:
// key then becomes that run's key.
bool Keyring::createKeyFile(Key& key, QString* error)
{
    if (m_keyFilePath.isEmpty()) {
        *error = QCoreApplication::translate("Keyring", "no data folder for the key file (HOME is not set)");
        return false;
    }
    const QFileInfo info(m_keyFilePath);
    // The folder postlark of the user's data folder is ours alone.
    const bool usualPlace = QFileInfo(info.absolutePath()).fileName() == QLatin1String("postlark");
    // Only a folder named "postlark" is passed on as private. For a key file at /mnt/stick/key the
    // last argument is empty, as that folder may serve other uses.
    if (!CreatePrivateFolders(info.absolutePath(), error, usualPlace ? info.absolutePath() : QString()))
        return false;

    QByteArray text = keyToText(key);
    // keyFromText trims this newline off again.
    text.append('\n');
    QString reason;
    const PrivateFile::Created created = PrivateFile::create(m_keyFilePath, text, &reason);
    wipe(text);
    switch (created) {
    case PrivateFile::Created::Yes:
        return true;
    case PrivateFile::Created::AlreadyThere:
        // Another run was faster: its key is the one.
        return readKeyFile(key, error) == Lookup::Found;
    case PrivateFile::Created::Failed:
        break;
    }
    *error = QCoreApplication::translate("Keyring", "the key file %1 could not be created: %2")
                 .arg(QDir::toNativeSeparators(m_keyFilePath), reason);
    return false;
}

// Passes the lookup through and records why the keyring could not be reached. Any other outcome
// clears the text, so m_unreachable describes the latest search; an answer from the cache leaves
// it alone.
Keyring::Lookup Keyring::noteReach(Lookup lookup, const QString& error)
{
    m_unreachable = lookup == Lookup::NoHolder ? error : QString();
    return lookup;
}

// Gives the key from the cache, the keyring or the key file, in that order, or makes one; weakest
// is the last holder the caller accepts. A key cached from the file does not satisfy a caller who
// wants the keyring, so the search runs again and its result replaces the cached key. *error is
// written only when nothing is returned.
std::optional<Keyring::Found> Keyring::obtainKey(QString* error, Holder weakest)
{
    // The holders run from the safest to the weakest.
    if (m_cached && m_cached->holder <= weakest)
        return m_cached;
    QString serviceError;
    QString fileError;
    Found found;
    // The key found or made is the one for the rest of the run.
    const auto keep = [this, &found](Holder holder) {
        found.holder = holder;
        m_cached = found;
        return m_cached;
    };

    const Lookup inService = noteReach(lookUpUnlocking(found.key, &serviceError), serviceError);
    if (inService == Lookup::Found)
        return keep(Holder::SecretService);
    if (inService == Lookup::Blocked || inService == Lookup::Locked) {
        // Our key may be in the keyring; a second key elsewhere would orphan
        // it, and a key file would protect less than the keyring.
        *error = serviceError;
        return std::nullopt;
    }
    // From here on the keyring answered Absent or could not be reached.
    if (weakest == Holder::SecretService) {
        // Only the keyring will do: no key file is read or made.
        if (inService == Lookup::NoHolder) {
            *error = QCoreApplication::translate("Keyring", "the desktop keyring cannot be reached (%1)")
                         .arg(serviceError);
            return std::nullopt;
        }
        // A key is made only after the keyring answered that it has none, and it counts only once
        // stored there: if storing fails it is wiped, not cached, since no later run could find
        // it.
        if (!newKey(found.key, error))
            return std::nullopt;
        if (storeInSecretService(found.key, &serviceError) == Lookup::Found)
            return keep(Holder::SecretService);
        WipeMemory(found.key.data(), found.key.size());
        *error = serviceError;
        return std::nullopt;
    }
    // A key already on file is used even if the keyring works but is empty; a new key could not
    // decrypt what was encrypted with the old one.
    const Lookup inFile = readKeyFile(found.key, &fileError);
    if (inFile == Lookup::Found)
        return keep(Holder::KeyFile);
    if (inFile == Lookup::Blocked) {
        *error = fileError;
        return std::nullopt;
    }

    if (!newKey(found.key, error))
        return std::nullopt;
    // The keyring is tried only if the search reached it; after NoHolder a second attempt would
    // just repeat the wait.
    const Lookup stored =
        inService == Lookup::Absent ? storeInSecretService(found.key, &serviceError) : Lookup::NoHolder;
    if (stored == Lookup::Found)
        return keep(Holder::SecretService);
    // Locked between search and storing: as above, a keyring that exists rules out a key file.
    if (stored == Lookup::Locked) {
        WipeMemory(found.key.data(), found.key.size());
        *error = serviceError;
        return std::nullopt;
    }
    // The file lookup was Absent or NoHolder. The latter means there is no path to create a file
    // at, and fileError already says so.
    if (inFile == Lookup::Absent && createKeyFile(found.key, &fileError))
        return keep(Holder::KeyFile);
    WipeMemory(found.key.data(), found.key.size());
    *error = fileError.isEmpty() ? serviceError : fileError;
    return std::nullopt;
}

// Returns up to two keys, the keyring's first, for the two places may hold different ones. Unlike
// obtainKey, it goes on to the key file when the keyring is locked or its key damaged, and it
// neither uses nor fills the cache.
QList<Keyring::Found> Keyring::existingKeys(QString* error)
{
    QList<Found> keys;
    QString serviceError;
    QString fileError;
    Found found;
    const Lookup inService = noteReach(lookUpUnlocking(found.key, &serviceError), serviceError);
    if (inService == Lookup::Found) {
        found.holder = Holder::SecretService;
        keys.append(found);
    }
    const Lookup inFile = readKeyFile(found.key, &fileError);
    if (inFile == Lookup::Found) {
        found.holder = Holder::KeyFile;
        keys.append(found);
    }
    // The list has its own copies by now, so the working key can go.
    WipeMemory(found.key.data(), found.key.size());
    // *error is set only for an empty list, and a locked or damaged keyring is named before
    // trouble with the file. With the keyring unreachable and the file absent, the text is the
    // general one; noteReach has kept the reason in m_unreachable.
    if (keys.isEmpty()) {
        if (inService == Lookup::Blocked || inService == Lookup::Locked)
            *error = serviceError;
        else if (inFile == Lookup::Blocked || inFile == Lookup::NoHolder)
            *error = fileError;
        else
            *error = QCoreApplication::translate("Keyring", "no key for it was found");
    }
    return keys;
}
