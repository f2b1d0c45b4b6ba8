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
    // Files are written and deleted below roots; folders are made below roots and folderRoots.
    explicit AllowedFolders(QStringList roots, QStringList folderRoots = {});

    struct Location
    {
        QString root;     // as configured
        QString relative; // the rest below it, "" for the root itself
    };
    std::optional<Location> locate(const QString &path) const { return locate(path, m_roots); }
    bool isPathAllowed(const QString &path) const { return locate(path).has_value(); }

    // Replaces the file (written beside it, then renamed over it), making missing folders.
    bool writeFile(const QString &path, const QByteArray &data, QString *error) const;
    // Deletes a file, not a folder.
    bool deleteFile(const QString &path, QString *error) const;
    // Both refuse a symbolic link at the end of the path as well as on the way.

    // Makes the folder and its missing parents, the same way below a root or a folder root;
    // true when it is a folder afterwards.
    bool createFolder(const QString &path, QString *error) const;

    // Tests use the walk that kernels without openat2 get.
    void setComponentWalk(bool walk) { m_walk = walk; }

private:
    std::optional<Location> locate(const QString &path, const QStringList &roots) const;
    int openRoot(const Location &location, bool create, QString *error) const;
    int openParent(const Location &location, bool create, QString *name, QString *error) const;

    QStringList m_roots;
    QStringList m_folderRoots;
    bool m_walk = false;
};
