#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// The QML utility object ("utils"): formatting and file-system checks for the views.
class Utils : public QObject
{
    Q_OBJECT
public:
    explicit Utils(QObject *parent = nullptr);

    // "<value> <unit>" with one decimal: bytes/sec, kB/s, MB/s, or bps, kbps, Mbps when
    // inBits is set (the speed is then counted in bits).
    Q_INVOKABLE static QString formatSpeed(double speed, bool inBits);

    // "hh:mm:ss left"; negative counts as 0, hours keep all their digits.
    Q_INVOKABLE static QString formatTime(int secondsTotal);

    // Whether a file can be created in the folder: creates and removes the probe
    // "__tmpOMtest", never touching an existing file or link of that name.
    Q_INVOKABLE static bool checkDirectoryWriteable(const QUrl &location);

    // False for FAT file systems (FAT12/16/32 and exFAT), true otherwise and when unknown.
    Q_INVOKABLE static bool checkValidDriveFormat(const QUrl &location);

    // Whether the folder lies on a network file system.
    Q_INVOKABLE static bool isNetworkDrive(const QUrl &location);

    // Whether the folder lies on a disk attached over USB.
    Q_INVOKABLE static bool isUSBDrive(const QUrl &location);

    // The file URL of a folder to show in the file manager: only an absolute path of an
    // existing folder gives one; anything else gives an empty URL.
    Q_INVOKABLE static QUrl existingFolderUrl(const QString &path);
};
