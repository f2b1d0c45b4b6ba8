#include "account/o0keychainstore.h"

#include "account/accountlog.h"

#include <QDataStream>
#include <QEventLoop>
#include <QIODevice>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

void prepare(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
}

// Waits in a local event loop until the started job has finished, at most timeoutMs.
void waitFor(QKeychain::Job *job, const bool &finished, qint64 timeoutMs)
{
    if (finished || timeoutMs <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(int(timeoutMs));
    loop.exec();
}

// Whether a job that was given its time succeeded; logs why not, and lets the job go.
bool succeeded(QKeychain::Job *job, bool finished, const char *operation, const QString &key)
{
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

// Runs a keychain job to its end, bounded by timeoutMs.
// Returns false when the job failed or did not answer in time.
bool runJob(QKeychain::Job *job, int timeoutMs, const char *operation, const QString &key)
{
    prepare(job);
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    waitFor(job, finished, timeoutMs);
    // The job outlives this frame when it did not answer: it must not reach `finished` later.
    QObject::disconnect(job, &QKeychain::Job::finished, job, nullptr);
    return succeeded(job, finished, operation, key);
}

} // namespace

o0keyChainStore::o0keyChainStore(const QString &app, const QString &name, QObject *parent)
    : O0AbstractStore(parent)
    , m_app(app)
    , m_name(name)
{}

o0keyChainStore::~o0keyChainStore()
{
    // A read still under way deletes itself when it ends.
    if (m_fetch && m_fetchFinished)
        m_fetch->deleteLater();
    else if (m_fetch)
        m_fetch->setAutoDelete(true);
}

QString o0keyChainStore::value(const QString &key, const QString &defaultValue)
{
    endFetch();
    return m_pairs.value(key, defaultValue);
}

void o0keyChainStore::setValue(const QString &key, const QString &value)
{
    endFetch();
    m_pairs.insert(key, value);
}

void o0keyChainStore::startFetch()
{
    if (m_fetch)
        return;
    auto *job = new QKeychain::ReadPasswordJob(m_app);
    job->setKey(m_name);
    prepare(job);
    m_fetch = job;
    m_fetchFinished = false;
    connect(job, &QKeychain::Job::finished, this, [this, job] {
        if (job == m_fetch)
            m_fetchFinished = true;
    });
    m_fetchClock.start();
    job->start();
}

bool o0keyChainStore::fetchFromKeychain()
{
    startFetch();
    return endFetch();
}

bool o0keyChainStore::endFetch()
{
    if (!m_fetch)
        return m_fetchOk;
    const QPointer<QKeychain::ReadPasswordJob> job = m_fetch;
    waitFor(job, m_fetchFinished, m_jobTimeoutMs - m_fetchClock.elapsed());
    // A value asked for by an event handled while waiting ended the read already.
    if (!job || job != m_fetch)
        return m_fetchOk;
    m_fetch = nullptr;
    job->disconnect(this);
    m_fetchOk = readFetched(job);
    return m_fetchOk;
}

bool o0keyChainStore::readFetched(QKeychain::ReadPasswordJob *job)
{
    if (!succeeded(job, m_fetchFinished, "fetch", m_name))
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
    endFetch();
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
    endFetch();
    auto *job = new QKeychain::DeletePasswordJob(m_app);
    job->setKey(m_name);
    return runJob(job, m_jobTimeoutMs, "clear", m_name);
}
