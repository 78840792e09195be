// The saved password's stored forms: the legacy digits, the protected form's round trip
// through the key file, and forms or keys that cannot be read.
#include "platform/dataprotection.h"
#include "platform/keyring.h"
#include "settings/passwordform.h"
#include "settingsfiles.h"
#include "settingstestenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// True for an empty string as well, since the loop then finds nothing to reject. The round-trip
// test uses it to show that a protected form can't be taken for the legacy one, which is digits
// throughout.
bool isAllDigits(const QString& s)
{
    for (QChar c : s) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

// A protected form, with one byte of its sealed part changed.
QString tampered(const QString& stored, qsizetype byteIndex)
{
    QByteArray sealed = QByteArray::fromBase64(stored.mid(3).toLatin1());
    // Flipping the lowest bit always gives a different byte and keeps the length, so a refusal
    // can't come from a changed size. The index must lie inside the decoded bytes.
    sealed[byteIndex] = char(sealed[byteIndex] ^ 0x01);
    return QStringLiteral("S1:") + QString::fromLatin1(sealed.toBase64());
}

} // namespace

// Runs passwords through EncodePassword and DecodePassword with real key files under a test
// environment. Decoding reports failure in two parts, an empty password and a filled error text,
// so the tests check both: an empty password alone may be a valid result. Encoding reports failure
// as nullopt. Tests that need a second run build a new Keyring, so that only the key file links
// the two.
class TestPasswordForm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Qt Test calls init before each test function and again before each data row, so a key
        // file made by one row is never there for the next.
        m_env = std::make_unique<SettingsTestEnv>();
        QVERIFY(m_env->isValid());
    }
    void cleanup() { m_env.reset(); }

    void legacyForm_data();
    void legacyForm();
    void protectedRoundTripThroughKeyFile_data();
    void protectedRoundTripThroughKeyFile();
    void unreadableProtectedForms_data();
    void unreadableProtectedForms();
    void foreignKeyGivesEmptyPassword();
    void keyNeitherOpenedNorCreated();
    void damagedKeyFileIsLeftAlone();

private:
    std::unique_ptr<SettingsTestEnv> m_env;
};

// A stored text is a two-digit length, then one three-digit cell per character, then an optional
// tail that is ignored. In 04 097 098 099 104 the first three cells are the plain codes of a, b
// and c; cell 3 has the length added, so 104 - 4 = 100, which is d.
void TestPasswordForm::legacyForm_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("readable");

    QTest::newRow("abcd with tail") << "04097098099104"
                                       "00"
                                    << "abcd" << true;
    // This tail is as long as a cell, so the reader has to stop at the stated length and not at
    // the end of the text.
    QTest::newRow("abcd with three-digit tail") << "04097098099104"
                                                   "123"
                                                << "abcd" << true;
    QTest::newRow("abcd, no tail") << "04097098099104"
                                   << "abcd" << true;
    // A valid empty password: the result equals that of the unreadable rows below, but no error is
    // set.
    QTest::newRow("length 00") << "00"
                               << "" << true;
    QTest::newRow("length 00 with tail") << "00123"
                                         << "" << true;
    // Cells 3 and 6 carry the length; cell 0 never does.
    QTest::newRow("seven characters") << "07"
                                         "097"
                                         "098"
                                         "099"
                                         "107"
                                         "101"
                                         "102"
                                         "110"
                                         "00"
                                      << "abcdefg" << true;
    // Cell 3 holds 000, and 0 - 4 = -4, which wraps modulo 256 to 252.
    QTest::newRow("below zero wraps") << "04"
                                         "065"
                                         "065"
                                         "065"
                                         "000"
                                      << "AAA" + QString(QChar(252)) << true;
    // 321 - 256 = 65, the code of A. It is cell 0, so no length is taken off.
    QTest::newRow("above 255 wraps") << "01"
                                        "321"
                                     << "A" << true;
    QTest::newRow("Latin-1 code") << "01"
                                     "233"
                                  << QStringLiteral("\u00e9") << true;
    // Length 04 calls for twelve digits after it and only nine follow. The next row has eleven,
    // which ends inside the last cell. No partial password is returned for either.
    QTest::newRow("one cell short") << "04097098099"
                                    << "" << false;
    QTest::newRow("cut inside a cell") << "0409709809910"
                                       << "" << false;
    QTest::newRow("single digit") << "4"
                                  << "" << false;
}

void TestPasswordForm::legacyForm()
{
    QFETCH(QString, stored);
    QFETCH(QString, password);
    QFETCH(bool, readable);

    Keyring keyring;
    DataProtection protection(keyring);
    QString error;
    QCOMPARE(DecodePassword(protection, stored, &error), password);
    // Must follow the decoding, which fills the error. It separates 00, an empty password that was
    // read, from 4, which gives the same empty string because it could not be read.
    QCOMPARE(error.isEmpty(), readable);
    // Reading the legacy form needs no key.
    QVERIFY(!QFileInfo::exists(m_env->keyFile()));
}

void TestPasswordForm::protectedRoundTripThroughKeyFile_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("plain") << QStringLiteral("s3cret");
    // The password itself looks like a legacy form, yet its stored text must not.
    QTest::newRow("all digits") << QStringLiteral("1234567890");
    // The euro sign and the key symbol have no Latin-1 code, and the symbol takes two UTF-16
    // units, so a conversion through Latin-1 or one that splits pairs would fail here.
    QTest::newRow("beyond Latin-1") << QStringLiteral("p\u00e4ss \u20ac\U0001F511");
    QTest::newRow("long") << QString(500, u'x');
}

void TestPasswordForm::protectedRoundTripThroughKeyFile()
{
    QFETCH(QString, password);
    QString stored;
    {
        Keyring keyring;
        DataProtection protection(keyring);
        QString error;
        const std::optional<QString> encoded = EncodePassword(protection, password, &error);
        QVERIFY2(encoded, qPrintable(error));
        stored = *encoded;
        // Asked after encoding, so the key already exists; the answer shows that it is held in the
        // key file and not by another holder.
        std::optional<Keyring::Found> key = keyring.obtainKey(&error);
        QVERIFY(key);
        QCOMPARE(key->holder, Keyring::Holder::KeyFile);
    }
    QVERIFY(stored.startsWith("S1F:"));
    QVERIFY(!isAllDigits(stored));
    // Every string contains the empty string, so the check would fail for the empty password.
    if (!password.isEmpty())
        QVERIFY(!stored.contains(password));
    // The same password never gives the same text twice (a fresh nonce).
    {
        Keyring keyring;
        DataProtection protection(keyring);
        QCOMPARE_NE(EncodePassword(protection, password).value_or(QString()), stored);
    }

    // Octal modes: the file can be read and written by its owner only, and its folder entered by
    // its owner only.
    QCOMPARE(modeOf(m_env->keyFile()), 0600);
    QCOMPARE(modeOf(QFileInfo(m_env->keyFile()).absolutePath()), 0700);
    QCOMPARE(QDir(QFileInfo(m_env->keyFile()).absolutePath()).entryList(QDir::Files), QStringList{"key"});
    const QByteArray keyText = readAll(m_env->keyFile());
    // The file holds the key as base64 text; trimming drops white space around it, and 32 bytes
    // are left.
    QCOMPARE(QByteArray::fromBase64(keyText.trimmed()).size(), 32);

    // A later run reads it with the key from the file.
    Keyring keyring;
    DataProtection protection(keyring);
    QString error;
    QCOMPARE(DecodePassword(protection, stored, &error), password);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Decoding must leave the key file byte for byte as it was: a replaced key would make the
    // forms already stored unreadable.
    QCOMPARE(readAll(m_env->keyFile()), keyText);
}

// The number picks the case in the switch of the test function, so a new row needs a case with the
// same number there.
void TestPasswordForm::unreadableProtectedForms_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("nonce changed") << 0;
    QTest::newRow("cipher text changed") << 1;
    QTest::newRow("tag changed") << 2;
    QTest::newRow("cut short") << 3;
    QTest::newRow("not base64") << 4;
    QTest::newRow("marker only") << 5;
    QTest::newRow("unknown marker") << 6;
    QTest::newRow("letters and digits") << 7;
}

void TestPasswordForm::unreadableProtectedForms()
{
    QFETCH(int, kind);
    Keyring keyring;
    DataProtection protection(keyring);
    const QString good = EncodePassword(protection, QStringLiteral("s3cret")).value_or(QString());
    // Stops here if encoding failed, before an empty text is taken apart and indexed.
    QVERIFY(!good.isEmpty());
    const qsizetype sealedSize = QByteArray::fromBase64(good.mid(3).toLatin1()).size();

    QString bad;
    switch (kind) {
    case 0:
        bad = tampered(good, 0);
        break;
    case 1:
        bad = tampered(good, 24);
        break;
    case 2:
        bad = tampered(good, sealedSize - 1);
        break;
    case 3:
        // Eight characters are as many as two base64 groups hold, so the end of the sealed data is
        // lost.
        bad = good.left(good.size() - 8);
        break;
    case 4:
        bad = QStringLiteral("S1:!!not*base64!!");
        break;
    case 5:
        bad = QStringLiteral("S1:");
        break;
    case 6:
        bad = QStringLiteral("S9:") + good.mid(3);
        break;
    case 7:
        // Close to a legacy form, but the x makes it not all digits, and it has no marker either.
        bad = QStringLiteral("04097x98099104");
        break;
    }
    QString error;
    QCOMPARE(DecodePassword(protection, bad, &error), QString());
    QVERIFY(!error.isEmpty());
    // The message may be shown or logged, so it must not carry the password.
    QVERIFY(!error.contains("s3cret"));
}

void TestPasswordForm::foreignKeyGivesEmptyPassword()
{
    QString stored;
    {
        // A second key file at its own path stands for another user; the block ends its Keyring
        // before this user's is made.
        Keyring other(m_env->root() + "/other-user/key");
        DataProtection protection(other);
        stored = EncodePassword(protection, QStringLiteral("s3cret")).value_or(QString());
    }
    QVERIFY(!stored.isEmpty());
    Keyring keyring;
    DataProtection protection(keyring);
    QVERIFY(EncodePassword(protection, QStringLiteral("mine"))); // this user's key exists too
    QString error;
    QCOMPARE(DecodePassword(protection, stored, &error), QString());
    QVERIFY(!error.isEmpty());
}

void TestPasswordForm::keyNeitherOpenedNorCreated()
{
    QVERIFY(writeAll(m_env->root() + "/blocker", "a file where the data folder should be"));
    // The path runs through blocker, which is a regular file, so the folders for the key can't be
    // made and no key can be read there.
    Keyring keyring(m_env->root() + "/blocker/postlark/key");
    DataProtection protection(keyring);
    QString error;
    QCOMPARE(EncodePassword(protection, QStringLiteral("s3cret"), &error), std::nullopt);
    QVERIFY(!error.isEmpty());
    // Cleared so that the message left by encoding can't satisfy the check after decoding.
    error.clear();
    // Sixty base64 characters decode to 45 bytes, so the text after the marker is well-formed
    // base64.
    QCOMPARE(DecodePassword(protection, QStringLiteral("S1:") + QString(60, u'A'), &error), QString());
    QVERIFY(!error.isEmpty());
}

void TestPasswordForm::damagedKeyFileIsLeftAlone()
{
    QVERIFY(writeAll(m_env->keyFile(), "not a key\n"));
    Keyring keyring;
    DataProtection protection(keyring);
    QString error;
    // Encoding has to give up here instead of writing a new key over the file, because the old
    // contents might still be restored and open earlier passwords.
    QCOMPARE(EncodePassword(protection, QStringLiteral("s3cret"), &error), std::nullopt);
    QVERIFY2(error.contains("damaged"), qPrintable(error));
    QCOMPARE(readAll(m_env->keyFile()), QByteArray("not a key\n"));
}

// Supplies main with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPasswordForm)
#include "tst_passwordform.moc"
