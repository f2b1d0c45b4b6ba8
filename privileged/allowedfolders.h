#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The folders below which the helper writes and deletes files for its client.
//
// A path is taken with "\" as a separator too and cleaned ("." and ".." steps resolved as
// text); it lies in a root when it equals the root or continues it with "/", compared without
// regard to letter case. The folders and the file below the root are then reached through the
// root's descriptor without following symbolic links, so nothing a user puts below a root can
// lead a write or a deletion out of it.
class AllowedFolders
{
public:
    explicit AllowedFolders(QStringList roots);

    struct Location
    {
        QString root;           // as configured
        QString relative;       // the rest below it, "" for the root itself
    };
    std::optional<Location> locate(const QString &path) const;
    bool isPathAllowed(const QString &path) const { return locate(path).has_value(); }

    // Replaces the file (written beside it, then renamed over it), making missing folders.
    bool writeFile(const QString &path, const QByteArray &data, QString *error) const;
    // Deletes a file, not a folder.
    bool deleteFile(const QString &path, QString *error) const;
    // Both refuse a symbolic link at the end of the path as well as on the way.

    // Tests use the walk that kernels without openat2 get.
    void setComponentWalk(bool walk) { m_walk = walk; }

private:
    int openParent(const Location &location, bool create, QString *name, QString *error) const;

    QStringList m_roots;
    bool m_walk = false;
};
