/*
 * Walks a folder tree for library volume files and ties the files found to the products that list
 * them. The blocking and the background scan share one walk and differ in how a cancel reaches it:
 * through the caller's atomic flag or through the promise of the future. The resulting paths are
 * then handed to the attach step, which matches them by file name and updates the products. That
 * step evaluates product state, so it belongs on the main thread, while the walk itself touches no
 * product.
 */
#include "catalogue/libraryscan.h"

#include "base/enums.h"
#include "base/playersettings.h"
#include "base/producttyperules.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productdatabase.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

#include <QDir>
#include <QFileInfo>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <vector>

namespace {

bool hasVolumeSuffix(const char *name, size_t length)
{
    // The name must be longer than the suffix, so a file called just ".tal" does not count.
    // "Piano.TAL" has 9 characters and the suffix 4, so the comparison starts at offset 5 and
    // ignores letter case.
    static const char *const suffixes[] = {".kavolume", ".zovolume", ".tal", ".tal3d", ".corvanel"};
    for (const char *suffix : suffixes) {
        const size_t n = std::strlen(suffix);
        if (length > n && strncasecmp(name + length - n, suffix, n) == 0)
            return true;
    }
    return false;
}

// Depth-first walk with readdir: the entry type comes with the name, so only entries of
// unknown type cost a stat.
template<typename Cancelled>
void walk(const QByteArray &folder, QStringList &out, Cancelled cancelled)
{
    std::vector<QByteArray> pending{folder};
    while (!pending.empty()) {
        // Asked once per folder, not per entry: a folder already being read is finished before a
        // cancel takes effect.
        if (cancelled())
            return;
        const QByteArray current = std::move(pending.back());
        pending.pop_back();
        DIR *dir = opendir(current.constData());
        if (!dir)
            continue;
        std::vector<QByteArray> subfolders;
        while (dirent *entry = readdir(dir)) {
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            unsigned char type = entry->d_type;
            QByteArray path = current;
            if (!path.endsWith('/'))
                path += '/';
            path += name;
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (lstat(path.constData(), &st) != 0)
                    continue;
                // lstat does not follow links. Whatever is neither a folder nor a regular file is
                // treated as a link here, and the isFile() test below then drops sockets, devices
                // and the like.
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                subfolders.push_back(std::move(path));
            } else if (hasVolumeSuffix(name, std::strlen(name))) {
                // isFile() follows the link, so a link to a volume file is kept, while a broken
                // link or one to a folder is skipped.
                if (type == DT_LNK && !QFileInfo(QFile::decodeName(path)).isFile())
                    continue;
                if (type == DT_REG || type == DT_LNK)
                    out.append(QFile::decodeName(path));
            }
        }
        closedir(dir);
        // Keep the walk order: first subfolder first.
        for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it)
            pending.push_back(std::move(*it));
    }
}

} // namespace

bool isLibraryVolumeName(const QString &fileName)
{
    const QByteArray name = fileName.toUtf8();
    return hasVolumeSuffix(name.constData(), size_t(name.size()));
}

QStringList findLibraryVolumeFiles(const QString &folder, const std::atomic_bool *cancel)
{
    QStringList out;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return out;
    walk(QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())), out,
         [cancel] { return cancel && cancel->load(std::memory_order_relaxed); });
    return out;
}

QFuture<QStringList> startLibraryScan(const QString &folder)
{
    return QtConcurrent::run([folder](QPromise<QStringList> &promise) {
        QStringList out;
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            walk(QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())), out,
                 [&promise] { return promise.isCanceled(); });
        // A cancelled scan adds no result at all, unlike the blocking variant, which returns its
        // partial list. Whoever reads the future must expect it to be without a result.
        if (!promise.isCanceled())
            promise.addResult(out);
    });
}

bool attachFoundLibraries(ObjectModel *products, const QStringList &paths)
{
    if (!products)
        return false;
    bool found = false;
    for (const QString &path : paths) {
        const QString fileName = QFileInfo(path).fileName();
        ProductObject *match = nullptr;
        for (QObject *object : products->objects()) {
            auto *product = qobject_cast<ProductObject *>(object);
            if (!product)
                continue;
            for (QObject *componentObject : product->components()->objects()) {
                auto *component = qobject_cast<ComponentObject *>(componentObject);
                if (!component)
                    continue;
                for (QObject *subObject : component->subComponents()->objects()) {
                    auto *sub = qobject_cast<SubComponentObject *>(subObject);
                    // The file name must match exactly, letter case included. The break leaves
                    // only the innermost loop, so if several products list the same name, the last
                    // one in the model is taken.
                    if (sub && sub->installedFileNames().contains(fileName)) {
                        match = product;
                        break;
                    }
                }
            }
        }
        // Files that no product lists, or whose product is not a library, are passed over and do
        // not count as found.
        if (!match || !producttype::isLibrary(match->productType()))
            continue;
        const QString folder = QFileInfo(path).absolutePath();
        match->setLocation(folder);
        registerProductFolderWithPlayer(match->productType(), folder);
        refreshSoftwareStatus(match);
        writeProductDatabaseEntry(match, false);
        found = true;
    }
    return found;
}
