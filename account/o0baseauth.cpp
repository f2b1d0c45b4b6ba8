/*
 * Turns the sign-in state into strings in a key-value store and back. The getters and setters here
 * go through storedValue() and setStoredValue(), which join the value's name with the client id,
 * so the client id must be set before values are read or written. Changes to the linked flag and
 * the token are also announced through signals.
 */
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
    QString value(const QString &key, const QString &defaultValue) override { return m_values.value(key, defaultValue); }
    void setValue(const QString &key, const QString &value) override { m_values.insert(key, value); }

private:
    QMap<QString, QString> m_values;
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
        m_store = store;
        return;
    }
    // The fallback is made once and kept, so its values are still there after a switch to another
    // store and back.
    if (!m_ownStore)
        m_ownStore = new MemoryStore(this);
    m_store = m_ownStore;
}

void O0BaseAuth::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

qint64 O0BaseAuth::now() const
{
    return m_clock ? m_clock() : QDateTime::currentSecsSinceEpoch();
}

QString O0BaseAuth::storedValue(const QString &name)
{
    // The pointer turns null when an outside store is destroyed; reads then give an empty string
    // and writes are dropped.
    if (!m_store)
        return {};
    return m_store->value(name + QLatin1Char('.') + m_clientId);
}

void O0BaseAuth::setStoredValue(const QString &name, const QString &value)
{
    if (m_store)
        m_store->setValue(name + QLatin1Char('.') + m_clientId, value);
}

bool O0BaseAuth::linked()
{
    return storedValue(QStringLiteral("linked")) == QLatin1String("1");
}

void O0BaseAuth::setLinked(bool value)
{
    // Read before the write, because linkedChanged is emitted only when the flag really changes.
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
    // An empty or unreadable string parses to a null document, which ends as an empty map.
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

void O0BaseAuth::setExtraTokens(const QVariantMap &value)
{
    const QString json = value.isEmpty()
        ? QString()
        : QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(value)).toJson(QJsonDocument::Compact));
    setStoredValue(QStringLiteral("extratokens"), json);
}
