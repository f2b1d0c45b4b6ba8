/*
 * Changes files and folders for a client only where the configured roots allow it. Each change
 * starts in locate(), which splits the path as text into a root and the rest; the root is then
 * opened and the rest is walked from its descriptor. Writing and deleting end in calls on a single
 * name relative to the folder reached, so renaming a folder on the way cannot redirect them. A
 * failure returns false and leaves its reason in error, which must point to a string.
 */
#include "privileged/allowedfolders.h"

#include "platform/beneathpath.h"
#include "platform/uniquefd.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Reads errno, so it has to be called before anything else can change it.
QString systemError(const char *what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// A symbolic link at the end of a path is neither followed nor replaced.
bool isLink(int parent, const QByteArray &name)
{
    struct stat status = {};
    return ::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// One write may take only part of the data: of 10 bytes it may take 4, and the next pass offers
// the other 6. Empty data succeeds without a write.
bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t count = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (count < 0 && errno == EINTR)
            continue;
        // A count of 0 is a failure too, otherwise the loop could spin without progress.
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

} // namespace

AllowedFolders::AllowedFolders(QStringList roots, QStringList folderRoots)
    : m_roots(std::move(roots))
    , m_folderRoots(std::move(folderRoots))
{}

// The first matching root wins. With the root "/srv/data", "/SRV/data/a/b.txt" gives the rest
// "a/b.txt", while "/srv/data/../x" is cleaned to "/srv/x" and matches nothing. The root is
// returned as configured, the rest in the client's own letter case.
std::optional<AllowedFolders::Location> AllowedFolders::locate(const QString &path, const QStringList &roots) const
{
    if (path.contains(QChar(0)))
        return std::nullopt;
    QString cleaned = path;
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    cleaned = QDir::cleanPath(cleaned);
    if (!cleaned.startsWith(QLatin1Char('/')))
        return std::nullopt;
    for (const QString &root : roots) {
        if (cleaned.compare(root, Qt::CaseInsensitive) == 0)
            return Location{root, QString()};
        // The separator test keeps siblings out: in "/srv/database" the character at index 9, the
        // length of "/srv/data", is "b" and not "/".
        if (cleaned.size() > root.size() && cleaned.at(root.size()) == QLatin1Char('/')
            && cleaned.startsWith(root, Qt::CaseInsensitive))
            return Location{root, cleaned.mid(root.size() + 1)};
    }
    return std::nullopt;
}

// The caller owns the descriptor returned.
int AllowedFolders::openRoot(const Location &location, bool create, QString *error) const
{
    // The root itself is the helper's own setting; it is made when missing.
    if (create && !QDir().mkpath(location.root)) {
        *error = QStringLiteral("cannot create ") + location.root;
        return -1;
    }
    const int root = ::open(QFile::encodeName(location.root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        *error = systemError("cannot open the root");
    return root;
}

// Splits the rest at its last "/": "a/b.txt" gives the name "b.txt" and the folder "a", while
// "b.txt" alone has no slash (-1) and its parent is the root. The caller owns the descriptor
// returned.
int AllowedFolders::openParent(const Location &location, bool create, QString *name, QString *error) const
{
    const qsizetype slash = location.relative.lastIndexOf(QLatin1Char('/'));
    *name = location.relative.mid(slash + 1);
    // Checked before anything is opened or made, so a refused name leaves no new folders behind.
    if (!platform::isPlainFileName(*name)) {
        *error = QStringLiteral("not a file below the folder");
        return -1;
    }
    const platform::UniqueFd root(openRoot(location, create, error));
    if (root.get() < 0)
        return -1;
    const int parent = platform::openFolderBeneath(
        root.get(), slash < 0 ? QString() : location.relative.left(slash), create,
        m_walk ? platform::BeneathResolution::ComponentWalk : platform::BeneathResolution::Best);
    if (parent < 0)
        *error = systemError("cannot reach the folder");
    return parent;
}

bool AllowedFolders::writeFile(const QString &path, const QByteArray &data, QString *error) const
{
    const std::optional<Location> location = locate(path);
    if (!location) {
        *error = QStringLiteral("outside the allowed folders");
        return false;
    }
    QString name;
    const platform::UniqueFd parent(openParent(*location, true, &name, error));
    if (parent.get() < 0)
        return false;
    if (isLink(parent.get(), QFile::encodeName(name))) {
        *error = QStringLiteral("the file is a symbolic link");
        return false;
    }

    // The temporary file lies in the target's own folder because a rename works only within one
    // file system. O_EXCL below makes a name already taken an error instead of opening what is
    // there.
    const QByteArray temporary = ".orvane-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const platform::UniqueFd file(
        ::openat(parent.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file.get() < 0) {
        *error = systemError("cannot create the file");
        return false;
    }
    // The mode given to openat is cut by the umask (077 would leave 0600), so it is set again
    // here. The data is synced before the rename, so that a crash does not leave the final name on
    // a file not yet on disk.
    const bool written = ::fchmod(file.get(), 0644) == 0 && writeAll(file.get(), data) && ::fsync(file.get()) == 0;
    if (!written)
        *error = systemError("cannot write the file");
    else if (::renameat(parent.get(), temporary.constData(), parent.get(), QFile::encodeName(name).constData()) != 0)
        *error = systemError("cannot replace the file");
    else
        return true;
    ::unlinkat(parent.get(), temporary.constData(), 0);
    return false;
}

bool AllowedFolders::deleteFile(const QString &path, QString *error) const
{
    const std::optional<Location> location = locate(path);
    if (!location) {
        *error = QStringLiteral("outside the allowed folders");
        return false;
    }
    QString name;
    // Nothing is created on the way: a missing parent folder is an error here.
    const platform::UniqueFd parent(openParent(*location, false, &name, error));
    if (parent.get() < 0)
        return false;
    if (isLink(parent.get(), QFile::encodeName(name))) {
        *error = QStringLiteral("the file is a symbolic link");
        return false;
    }
    if (::unlinkat(parent.get(), QFile::encodeName(name).constData(), 0) != 0) {
        *error = systemError("cannot delete the file");
        return false;
    }
    return true;
}

bool AllowedFolders::createFolder(const QString &path, QString *error) const
{
    // Only this operation adds the folder roots; files are looked up below m_roots alone.
    const std::optional<Location> location = locate(path, m_roots + m_folderRoots);
    if (!location) {
        *error = QStringLiteral("outside the allowed folders");
        return false;
    }
    const platform::UniqueFd root(openRoot(*location, true, error));
    if (root.get() < 0)
        return false;
    // The whole rest is walked, since its last part is a folder as well. For a root itself the
    // rest is empty, and openRoot() has already made it.
    const platform::UniqueFd folder(platform::openFolderBeneath(root.get(), location->relative, true,
                                                                m_walk ? platform::BeneathResolution::ComponentWalk
                                                                       : platform::BeneathResolution::Best));
    if (folder.get() < 0) {
        *error = systemError("cannot make the folder");
        return false;
    }
    return true;
}
