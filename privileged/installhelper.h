#pragma once

#include <QLocalServer>
#include <QObject>

class QLocalSocket;

// The elevated second program: serves the main program's requests on a local socket
// until it is asked to close.
class InstallHelper : public QObject
{
    Q_OBJECT
public:
    explicit InstallHelper(const QString &serverName, QObject *parent = nullptr);

    bool isListening() const { return m_server->isListening(); }

private slots:
    void parseCommand();
    void closeHelper();

private:
    void handleCommand(QLocalSocket *client);

    QLocalServer *m_server;
};
