#pragma once
// HTTP over QNetworkAccessManager for a sync: every request bounded in
// time, sent again once when the connection dropped before the answer (all
// the sync's requests may be sent twice, HttpRequest::idempotent), the
// user's credentials offered for Basic and Digest. Credentials go only to
// loopback addresses and over TLS (allowedServer), and never into a message.

#include "sync/HttpTransport.h"

#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <chrono>

namespace oskelo {

// Whether `url` may be used: https, or http to a loopback address. When not,
// `why` says so.
bool allowedServer(const QUrl &url, QString &why);

class NetworkTransport : public HttpTransport
{
public:
    NetworkTransport(QString user, QString password, std::chrono::milliseconds timeLimit);
    HttpResponse send(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                      QString &error) override;
    int requestsSent() const { return sent_; }

private:
    HttpResponse sendOnce(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                          QString &error, bool &dropped);

    QNetworkAccessManager manager_;
    QString user_;
    QString password_;
    std::chrono::milliseconds timeLimit_;
    int sent_ = 0;
};

} // namespace oskelo
