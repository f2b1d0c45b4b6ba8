#include "account/connectionretry.h"

#include <QNetworkInformation>

ConnectionRetry::ConnectionRetry(int pauseMs, bool useReachability, QObject *parent)
    : QObject(parent)
    , m_useReachability(useReachability)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_pause, &QTimer::timeout, this, [this] {
        if (!m_armed)
            return;
        m_armed = false;
        Q_EMIT retry();
    });
}

void ConnectionRetry::configure(int pauseMs, bool useReachability)
{
    m_pause.setInterval(pauseMs);
    m_useReachability = useReachability;
}

void ConnectionRetry::arm()
{
    m_armed = true;
    // With the system's word on the network, the next try waits for it to come back.
    if (systemKnowsReachability())
        return;
    m_pause.start();
}

void ConnectionRetry::stop()
{
    m_armed = false;
    m_pause.stop();
}

bool ConnectionRetry::systemKnowsReachability()
{
    if (!m_useReachability)
        return false;
    // The backend is loaded once, on the first failure: a program that is online never pays for it.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return false;
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!m_reachabilityConnected) {
        m_reachabilityConnected = true;
        connect(info, &QNetworkInformation::reachabilityChanged, this, &ConnectionRetry::onReachabilityChanged);
    }
    return info->reachability() != QNetworkInformation::Reachability::Unknown;
}

void ConnectionRetry::onReachabilityChanged()
{
    const auto reachability = QNetworkInformation::instance()->reachability();
    if (!m_armed)
        return;
    if (reachability == QNetworkInformation::Reachability::Online) {
        m_armed = false;
        m_pause.stop();
        Q_EMIT retry();
    } else if (reachability == QNetworkInformation::Reachability::Unknown && !m_pause.isActive()) {
        // The backend lost track of the network: fall back to trying after a pause.
        m_pause.start();
    }
}
