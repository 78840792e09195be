// TestBrowser: follows a sign-in's authorization page and redirect, as a browser would.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>
#include <functional>

// A browser for the sign-in tests: it opens the authorization page, and
// follows its redirect to the program's loopback address, where the program
// reads the answer. A test may change the redirect on its way (a forged
// state, a spent code), have the browser ask for its icon first or bring a
// stray answer (an old tab's) before the real one, or close it before it
// goes anywhere.
class TestBrowser : public QObject
{
    Q_OBJECT
public:
    // Changes the query items of the redirect before it is followed.
    std::function<void(QUrlQuery&)> alterRedirect;
    // Makes a stray answer out of the redirect, sent before the real one.
    std::function<void(QUrlQuery&)> strayFirst;
    bool closedAtOnce = false;
    bool asksForIcon = false;
    int opened = 0;

    bool open(const QUrl& url)
    {
        ++opened;
        if (closedAtOnce)
            return true;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply* reply = m_network.get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            reply->deleteLater();
            QUrl target = reply->header(QNetworkRequest::LocationHeader).toUrl();
            if (!target.isValid() || target.isEmpty())
                return;
            QUrlQuery query(target);
            if (alterRedirect)
                alterRedirect(query);
            target.setQuery(query);
            const auto real = [this, target] {
                if (asksForIcon)
                    follow(target.resolved(QUrl(QStringLiteral("/favicon.ico"))),
                           [this, target] { follow(target, {}); });
                else
                    follow(target, {});
            };
            if (strayFirst) {
                QUrl stray = target;
                QUrlQuery strayQuery(stray);
                strayFirst(strayQuery);
                stray.setQuery(strayQuery);
                follow(stray, [this, real] {
                    strayPage = lastPage;
                    real();
                });
            } else {
                real();
            }
        });
        return true;
    }

    QByteArray lastPage, strayPage;
    int lastStatus = 0;

private:
    void follow(const QUrl& url, std::function<void()> then)
    {
        QNetworkReply* reply = m_network.get(QNetworkRequest(url));
        connect(reply, &QNetworkReply::finished, this, [this, reply, then] {
            reply->deleteLater();
            lastPage = reply->readAll();
            lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (then)
                then();
        });
    }

    QNetworkAccessManager m_network;
};
