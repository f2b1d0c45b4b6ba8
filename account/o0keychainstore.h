#pragma once

#include "account/o0abstractstore.h"

#include <QElapsedTimer>
#include <QMap>
#include <QPointer>

namespace QKeychain {
class ReadPasswordJob;
}

// The sign-in kit's values in memory, moved as one map to and from one entry of the
// system's credential store (the Secret Service through QtKeychain). The values never
// go anywhere else: no file, no setting, no log line.
class o0keyChainStore : public O0AbstractStore
{
    Q_OBJECT
public:
    o0keyChainStore(const QString &app, const QString &name, QObject *parent = nullptr);
    ~o0keyChainStore() override;

    QString value(const QString &key, const QString &defaultValue = QString()) override;
    void setValue(const QString &key, const QString &value) override;

    // Starts reading the entry into the map without waiting for it. The read is ended (at
    // most jobTimeout() after its start) by the first value(), setValue(), fetch, persist or
    // clear that follows, so none of them sees the map before it.
    void startFetch();
    // Each runs its keychain job to the end (at most jobTimeout()) and reports success.
    // fetch replaces the map in memory; clear deletes the entry and leaves the map alone.
    bool fetchFromKeychain();
    bool persist();
    bool clearFromKeychain();

    // Upper limit of one keychain job; a job that does not answer counts as failed.
    int jobTimeout() const { return m_jobTimeoutMs; }
    void setJobTimeout(int ms) { m_jobTimeoutMs = ms; }

    QString service() const { return m_app; }
    QString key() const { return m_name; }

private:
    // Waits for the read under way, if any, and takes its values; false when the last read
    // failed.
    bool endFetch();
    bool readFetched(QKeychain::ReadPasswordJob *job);

    const QString m_app;
    const QString m_name;
    QMap<QString, QString> m_pairs;
    int m_jobTimeoutMs = 15000;
    QPointer<QKeychain::ReadPasswordJob> m_fetch;
    bool m_fetchFinished = false;
    bool m_fetchOk = false;
    QElapsedTimer m_fetchClock;
};
