/*
 * Turns a CAPA reply into the strings of a bearer-token login, without doing any I/O or keeping
 * state. The Mechanism from choose selects the text in name, initialResponse and
 * failureAcknowledgement, and None gives an empty string from each. Nothing here calls mayTravel,
 * so the caller must ask it before sending a token.
 */
#include "pop3/bearerlogin.h"

#include <QByteArray>

namespace BearerLogin {

Mechanism choose(const QStringList& capabilities)
{
    bool xoauth2 = false, oauthBearer = false;
    for (const QString& line : capabilities) {
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty() || words.first().compare(QLatin1String("SASL"), Qt::CaseInsensitive) != 0)
            continue;
        // Whole words are compared, so "SASL PLAIN XOAUTH2" sets xoauth2 but "XOAUTH2X" would not.
        for (const QString& word : words) {
            xoauth2 = xoauth2 || word.compare(QLatin1String("XOAUTH2"), Qt::CaseInsensitive) == 0;
            oauthBearer = oauthBearer || word.compare(QLatin1String("OAUTHBEARER"), Qt::CaseInsensitive) == 0;
        }
    }
    if (xoauth2)
        return Mechanism::XOAuth2;
    return oauthBearer ? Mechanism::OAuthBearer : Mechanism::None;
}

QString name(Mechanism mechanism)
{
    switch (mechanism) {
    case Mechanism::XOAuth2:
        return QStringLiteral("XOAUTH2");
    case Mechanism::OAuthBearer:
        return QStringLiteral("OAUTHBEARER");
    case Mechanism::None:
        break;
    }
    return {};
}

QString initialResponse(Mechanism mechanism, const QString& user, const QString& token)
{
    // The literals are split after \x01 because a hex escape would otherwise swallow the "a" of
    // "auth". "=" is escaped before ",", or the "=" of "=2C" would be escaped again: "a=b,c"
    // becomes "a=3Db=2Cc".
    QByteArray message;
    if (mechanism == Mechanism::XOAuth2)
        message = "user=" + user.toUtf8() +
                  "\x01"
                  "auth=Bearer " +
                  token.toUtf8() + "\x01\x01";
    else if (mechanism == Mechanism::OAuthBearer)
        // The GS2 header names the user; "=" and "," in it are escaped (RFC 5801).
        message = "n,a=" + user.toUtf8().replace('=', "=3D").replace(',', "=2C") +
                  ",\x01"
                  "auth=Bearer " +
                  token.toUtf8() + "\x01\x01";
    else
        return {};
    return QString::fromLatin1(message.toBase64());
}

QString failureAcknowledgement(Mechanism mechanism)
{
    // Already base64: the single byte 0x01.
    return mechanism == Mechanism::OAuthBearer ? QStringLiteral("AQ==") : QString();
}

bool isChallenge(const QString& line)
{
    // The space matters: "+OK" also starts with a plus.
    return line == QLatin1String("+") || line.startsWith(QLatin1String("+ "));
}

bool mayTravel(bool encrypted, const QHostAddress& peer)
{
    // Encryption suffices for any peer; unencrypted, a null address is refused.
    return encrypted || (!peer.isNull() && peer.isLoopback());
}

} // namespace BearerLogin
