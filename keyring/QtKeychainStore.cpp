/*
 * Each request becomes a QtKeychain job of its own that deletes itself when finished. read and
 * write therefore return before the outcome is known, and done gets it later from the finished
 * signal.
 */
#include "keyring/QtKeychainStore.h"

#include <qt6keychain/keychain.h>

namespace oskelo {
namespace {
const QString Service = QStringLiteral("Oskelo");
} // namespace

void QtKeychainStore::read(const QString &key, std::function<void(std::optional<QString>)> done)
{
    auto *job = new QKeychain::ReadPasswordJob(Service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    // Every error becomes nullopt, a missing entry included, while a stored empty password still
    // arrives as a string. Connecting before start means the result cannot be missed.
    QObject::connect(job, &QKeychain::Job::finished, [done = std::move(done)](QKeychain::Job *j) {
        if (j->error() == QKeychain::NoError)
            done(static_cast<QKeychain::ReadPasswordJob *>(j)->textData());
        else
            done(std::nullopt);
    });
    job->start();
}

void QtKeychainStore::write(const QString &key, const QString &password, std::function<void(bool)> done)
{
    auto *job = new QKeychain::WritePasswordJob(Service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(password);
    QObject::connect(job, &QKeychain::Job::finished,
                     [done = std::move(done)](QKeychain::Job *j) { done(j->error() == QKeychain::NoError); });
    job->start();
}

} // namespace oskelo
