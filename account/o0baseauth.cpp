#include "account/o0baseauth.h"

#include "account/o0abstractstore.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>

namespace {

// A store in memory for a kit that was given none.
class MemoryStore : public O0AbstractStore
{
public:
    using O0AbstractStore::O0AbstractStore;
    QString value(const QString &key, const QString &defaultValue) override { return values_.value(key, defaultValue); }
    void setValue(const QString &key, const QString &value) override { values_.insert(key, value); }

private:
    QMap<QString, QString> values_;
};

} // namespace

O0BaseAuth::O0BaseAuth(QObject *parent, O0AbstractStore *store)
    : QObject(parent)
{
    setStore(store);
}

void O0BaseAuth::setStore(O0AbstractStore *store)
{
    if (store) {
        store_ = store;
        return;
    }
    if (!ownStore_)
        ownStore_ = new MemoryStore(this);
    store_ = ownStore_;
}

void O0BaseAuth::setClock(Clock clock)
{
    clock_ = std::move(clock);
}

qint64 O0BaseAuth::now() const
{
    return clock_ ? clock_() : QDateTime::currentSecsSinceEpoch();
}

QString O0BaseAuth::storedValue(const QString &name)
{
    if (!store_)
        return {};
    return store_->value(name + QLatin1Char('.') + clientId_);
}

void O0BaseAuth::setStoredValue(const QString &name, const QString &value)
{
    if (store_)
        store_->setValue(name + QLatin1Char('.') + clientId_, value);
}

bool O0BaseAuth::linked()
{
    return storedValue(QStringLiteral("linked")) == QLatin1String("1");
}

void O0BaseAuth::setLinked(bool value)
{
    const bool old = linked();
    setStoredValue(QStringLiteral("linked"), value ? QStringLiteral("1") : QString());
    if (old != value)
        Q_EMIT linkedChanged();
}

QString O0BaseAuth::token()
{
    return storedValue(QStringLiteral("token"));
}

void O0BaseAuth::setToken(const QString &value)
{
    setStoredValue(QStringLiteral("token"), value);
    Q_EMIT tokenChanged();
}

QString O0BaseAuth::tokenSecret()
{
    return storedValue(QStringLiteral("tokensecret"));
}

void O0BaseAuth::setTokenSecret(const QString &value)
{
    setStoredValue(QStringLiteral("tokensecret"), value);
}

QVariantMap O0BaseAuth::extraTokens()
{
    const QByteArray json = storedValue(QStringLiteral("extratokens")).toUtf8();
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

void O0BaseAuth::setExtraTokens(const QVariantMap &value)
{
    const QString json = value.isEmpty()
        ? QString()
        : QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value)).toJson(QJsonDocument::Compact));
    setStoredValue(QStringLiteral("extratokens"), json);
}
