#pragma once

#include <QObject>
#include <QTimer>

// While the maker's services cannot be reached, says when to ask again: as soon as the
// system reports the network reachable again (Qt's network information, where a backend
// for it is there and knows the state), otherwise after a pause, again and again until
// stopped.
class ConnectionRetry : public QObject
{
    Q_OBJECT

public:
    // pauseMs: the pause between tries without the system's reachability. useReachability:
    // whether to ask the system at all (tests leave it out).
    explicit ConnectionRetry(int pauseMs, bool useReachability = true, QObject *parent = nullptr);
    void configure(int pauseMs, bool useReachability);

    // Starts waiting for a moment to try again (the last try failed).
    void arm();
    // No more tries: the services answered, or a try is under way.
    void stop();
    bool armed() const { return m_armed; }

Q_SIGNALS:
    // Time to ask the services again.
    void retry();

private:
    bool systemKnowsReachability();
    void onReachabilityChanged();

    QTimer m_pause;
    bool m_useReachability;
    bool m_armed = false;
    bool m_reachabilityConnected = false;
};
