#pragma once

#include "account/o0abstractstore.h"

#include <QMap>

// The sign-in kit's values in memory, moved as one map to and from one entry of the
// system's credential store (the Secret Service through QtKeychain). The values never
// go anywhere else: no file, no setting, no log line.
class o0keyChainStore : public O0AbstractStore
{
    Q_OBJECT
public:
    o0keyChainStore(const QString &app, const QString &name, QObject *parent = nullptr);

    QString value(const QString &key, const QString &defaultValue = QString()) override;
    void setValue(const QString &key, const QString &value) override;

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
    const QString m_app;
    const QString m_name;
    QMap<QString, QString> m_pairs;
    int m_jobTimeoutMs = 15000;
};
