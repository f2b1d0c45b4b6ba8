#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class APIXQJ;
class ClientUpdater;
class ServiceAddresses;

// The program's self-update: whether the discovery document names a newer version this
// system can run, the start of its download through the task side, the downloaded file,
// and the program's latest changes.
class ClientUpdateCheck : public QObject
{
    Q_OBJECT

public:
    ClientUpdateCheck(APIXQJ &api, const ServiceAddresses &addresses);
    ~ClientUpdateCheck() override;

    // The task side of the self-update; without it no update is started. The client's
    // progress object, when it has none yet, becomes the updater's idle one.
    void setUpdater(std::unique_ptr<ClientUpdater> updater);
    // The updater's idle progress object (a child of the client); none without an updater.
    QObject *idleProgress();
    // Starts the update when a newer version is published: the update's progress object.
    std::optional<QObject *> startIfNewer();
    void removeUpdateFile();
    // Fetches the program's latest changes and hands them over as HTML, or the error text.
    void fetchChangelog(std::function<void(const QString &html)> done);

    // The setup's file name in the Downloads folder: "OA_Client_Update" and the system's suffix.
    static QString updateFileName();
    // The readable form of a program version: a four-part version reads as its first, second
    // and fourth part ("2.5.0.81" is "2.5.81"), any other as written; empty when it has no parts.
    static QString readableVersion(const QString &version);

private:
    APIXQJ &m_api;
    const ServiceAddresses &m_addresses;
    std::unique_ptr<ClientUpdater> m_updater;
};
