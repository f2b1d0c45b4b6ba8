#pragma once

#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

// Keeps account of the bytes that queued and running tasks will still write, per drive, so
// that a new task is refused when the drive's free space less what earlier tasks claimed would
// not hold it. Each claim sits under one key ("download_", "install_", "move_" or "copy_"
// followed by a component or product id); reserving again under a key replaces its claim.
//
// reserve and release run on the main thread; reservedBytes and hasSpace also run on pool
// threads (storage-location refreshes). Every access to the map holds the mutex.
//
// A "drive" is a mounted file system: the root of a local path is the mount point of the
// volume that holds its nearest existing ancestor, with a trailing "/". The forms "D:/..."
// and "\\server\share\..." keep their own roots ("D:/", "//server/"), which name no volume here.
class StorageManagement : public QObject
{
    Q_OBJECT
public:
    // What the platform knows of the volume that holds a path.
    struct VolumeInfo
    {
        bool ready = false;
        QString rootPath;
        QString name;
        QString fileSystemType;
        qint64 bytesTotal = 0;
        qint64 bytesAvailable = 0;
    };

    explicit StorageManagement(QObject *parent = nullptr);

    void reserve(const QString &key, const QString &path, qint64 bytes);
    void release(const QString &key);
    qint64 reservedBytes(const QString &path) const;
    // True when the free bytes of the path's drive less the given and the reserved bytes stay
    // above 0; a drive filled up to the last byte counts as too small.
    bool hasSpace(const QString &path, qint64 bytes) const;

    static QString rootOf(const QString &path);
    // Bytes available to the user on the path's drive; 0 when the drive is missing or not ready.
    static qint64 bytesAvailable(const QString &path);
    // "Name (root)" of the volume that holds the path; empty when it is missing or not ready.
    static QString driveLabel(const QString &path);
    static QStringList driveList();
    static bool sameDrive(const QString &a, const QString &b);
    // The volume that holds the path; not ready when there is none.
    static VolumeInfo volumeInfo(const QString &path);

private:
    struct Reservation
    {
        QString root;
        qint64 bytes = 0;
    };

    qint64 reservedOnRoot(const QString &root) const;

    mutable QMutex m_mutex;
    QMap<QString, Reservation> m_reservations;
};
