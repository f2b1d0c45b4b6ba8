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
    int jobTimeout() const { return jobTimeoutMs_; }
    void setJobTimeout(int ms) { jobTimeoutMs_ = ms; }

    QString service() const { return app_; }
    QString key() const { return name_; }

private:
    const QString app_;
    const QString name_;
    QMap<QString, QString> pairs_;
    int jobTimeoutMs_ = 15000;
};
