// BearerLogin: the SASL step of a login with an OAuth 2.0 access token.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QStringList>

// The SASL step of a login with an OAuth 2.0 access token instead of a
// password: AUTH XOAUTH2 (the form the large providers take) or OAUTHBEARER
// (RFC 7628), chosen from the server's CAPA reply.
namespace BearerLogin {

enum class Mechanism
{
    None,
    XOAuth2,
    OAuthBearer,
};

// The mechanism to use with a server whose CAPA reply was capabilities:
// XOAUTH2 when its SASL line lists it, else OAUTHBEARER, else None.
Mechanism choose(const QStringList& capabilities);

// The mechanism's name as AUTH takes it.
QString name(Mechanism mechanism);

// The client's first (and only) response, base64-encoded. It holds the token.
QString initialResponse(Mechanism mechanism, const QString& user, const QString& token);

// What the client answers to a challenge that reports a failure, so that the
// server ends the exchange with its -ERR: OAUTHBEARER wants a lone %x01,
// XOAUTH2 an empty line.
QString failureAcknowledgement(Mechanism mechanism);

// Whether an access token may go over a connection: only an encrypted one,
// or one to this machine. A token opens the whole mailbox to whoever reads it.
bool mayTravel(bool encrypted, const QHostAddress& peer);

// Whether a reply line is a SASL challenge ("+ ..." or "+"), not "+OK".
bool isChallenge(const QString& line);

// RFC 5034: an AUTH command with its initial response longer than this is
// sent without it, and the response follows the server's empty challenge.
constexpr qsizetype MaxAuthCommand = 255;

} // namespace BearerLogin
