#include "account/o0keychainstore.h"

#include "account/accountlog.h"

#include <QDataStream>
#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

// Runs a keychain job in a local event loop, bounded by timeoutMs.
// Returns false when the job failed or did not answer in time.
bool runJob(QKeychain::Job *job, int timeoutMs, const char *operation, const QString &key)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    job->start();
    if (!finished)
        loop.exec();
    bool ok = false;
    if (!finished) {
        qCWarning(lcAccount).noquote() << "keychain store could not" << operation << key << ":"
                                       << "no answer from the credential store (timed out)";
        // The job may still answer later; let it delete itself then.
        job->setAutoDelete(true);
        return false;
    }
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcAccount).noquote() << "keychain store could not" << operation << key << ":" << job->errorString()
                                       << "(" << int(job->error()) << ")";
    } else {
        ok = true;
    }
    job->deleteLater();
    return ok;
}

} // namespace

o0keyChainStore::o0keyChainStore(const QString &app, const QString &name, QObject *parent)
    : O0AbstractStore(parent)
    , app_(app)
    , name_(name)
{}

QString o0keyChainStore::value(const QString &key, const QString &defaultValue)
{
    return pairs_.value(key, defaultValue);
}

void o0keyChainStore::setValue(const QString &key, const QString &value)
{
    pairs_.insert(key, value);
}

bool o0keyChainStore::fetchFromKeychain()
{
    auto *job = new QKeychain::ReadPasswordJob(app_);
    job->setKey(name_);
    if (!runJob(job, jobTimeoutMs_, "fetch", name_))
        return false;
    QByteArray data = job->binaryData();
    QDataStream stream(&data, QIODevice::ReadOnly);
    QMap<QString, QString> pairs;
    stream >> pairs;
    if (stream.status() != QDataStream::Ok) {
        qCWarning(lcAccount).noquote() << "keychain store could not fetch" << name_ << ":"
                                       << "the stored entry is not readable";
        return false;
    }
    pairs_ = pairs;
    return true;
}

bool o0keyChainStore::persist()
{
    QByteArray data;
    {
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream << pairs_;
    }
    auto *job = new QKeychain::WritePasswordJob(app_);
    job->setKey(name_);
    job->setBinaryData(data);
    return runJob(job, jobTimeoutMs_, "persist", name_);
}

bool o0keyChainStore::clearFromKeychain()
{
    auto *job = new QKeychain::DeletePasswordJob(app_);
    job->setKey(name_);
    return runJob(job, jobTimeoutMs_, "clear", name_);
}
