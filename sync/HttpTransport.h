#pragma once
// How a sync reaches its server: one request at a time, answered in full
// or given up. The network one (NetworkTransport.h) sends over HTTP; tests
// put a scripted one in its place.

#include "sync/CardDav.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace oskelo {

class HttpTransport
{
public:
    virtual ~HttpTransport() = default;
    // Sends `request` and waits for the whole answer. The body of a 207
    // goes to `onBody` piece by piece as it arrives when one is given (the
    // response's body then stays empty). A status of 0 means no answer,
    // with the reason in `error`.
    virtual HttpResponse send(const HttpRequest &request, const std::function<void(QByteArrayView)> &onBody,
                              QString &error) = 0;
};

} // namespace oskelo
