#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A folder on a file system other than the scratch root's: a tmpfs mounted for the test when
// the test may mount (root), else a folder in /dev/shm when that is a file system of its own.
// Unmounted and removed on destruction.
class OtherFileSystem
{
public:
    explicit OtherFileSystem(const QString &nearPath, qint64 megabytes = 64);
    ~OtherFileSystem();
    OtherFileSystem(const OtherFileSystem &) = delete;
    OtherFileSystem &operator=(const OtherFileSystem &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    // Why there is none.
    QString error() const { return m_error; }

    // Whether two existing paths lie on one file system.
    static bool sameFileSystem(const QString &a, const QString &b);

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    QString m_path;
    QString m_error;
};

} // namespace testsupport
