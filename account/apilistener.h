#pragma once

#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// Loopback HTTP listener (127.0.0.1:31574) through which the maker's web pages may ask
// the program for its sign-in state. It answers CORS preflights of allowed origins and
// reports a status request through loginStateRequested; the receiver writes the answer
// with a direct connection, since the socket is closed right after the signal.
class ApiListener : public QTcpServer
{
    Q_OBJECT
public:
    static constexpr quint16 Port = 31574;

    // Starts listening on 127.0.0.1 at port (a taken port is not reported).
    explicit ApiListener(QObject *parent = nullptr, quint16 port = Port);
    ~ApiListener() override;

Q_SIGNALS:
    void loginStateRequested(QTcpSocket *socket, const QString &peerAddress);

public Q_SLOTS:
    void onIncomingConnection();
    void onBytesReady();

private:
    QStringList m_allowedOrigins;
};
