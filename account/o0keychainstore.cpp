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
    , m_app(app)
    , m_name(name)
{}

QString o0keyChainStore::value(const QString &key, const QString &defaultValue)
{
    return m_pairs.value(key, defaultValue);
}

void o0keyChainStore::setValue(const QString &key, const QString &value)
{
    m_pairs.insert(key, value);
}

bool o0keyChainStore::fetchFromKeychain()
{
    auto *job = new QKeychain::ReadPasswordJob(m_app);
    job->setKey(m_name);
    if (!runJob(job, m_jobTimeoutMs, "fetch", m_name))
        return false;
    QByteArray data = job->binaryData();
    QDataStream stream(&data, QIODevice::ReadOnly);
    QMap<QString, QString> pairs;
    stream >> pairs;
    if (stream.status() != QDataStream::Ok) {
        qCWarning(lcAccount).noquote() << "keychain store could not fetch" << m_name << ":"
                                       << "the stored entry is not readable";
        return false;
    }
    m_pairs = pairs;
    return true;
}

bool o0keyChainStore::persist()
{
    QByteArray data;
    {
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream << m_pairs;
    }
    auto *job = new QKeychain::WritePasswordJob(m_app);
    job->setKey(m_name);
    job->setBinaryData(data);
    return runJob(job, m_jobTimeoutMs, "persist", m_name);
}

bool o0keyChainStore::clearFromKeychain()
{
    auto *job = new QKeychain::DeletePasswordJob(m_app);
    job->setKey(m_name);
    return runJob(job, m_jobTimeoutMs, "clear", m_name);
}
