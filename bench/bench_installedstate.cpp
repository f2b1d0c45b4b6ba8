// Installed-state detection over 1,000 installed library products on a temporary tree, and the
// library folder scan of a 100,000-file tree side by side with find(1) for the same patterns.
// A small program: prints the best of several runs of each.
#include "base/constants.h"
#include "base/enums.h"
#include "catalogue/componentobject.h"
#include "catalogue/installedstate.h"
#include "catalogue/libraryscan.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdio>

namespace {

// Replaces an existing file. A failed open is passed over silently, so the parent folder has to
// exist before the call.
void touch(const QString &path, const QByteArray &content = {})
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
}

// Keeps the fastest run, in milliseconds, since other load on the machine can only add time; a
// first run with cold caches drops out this way.
template<typename F>
double bestMs(int runs, F &&f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    // Set before the first call into the catalogue code, so that a lookup of the variable there
    // already finds the temporary tree.
    qputenv("ORVANE_ROOT", root.path().toLocal8Bit());

    // 1,000 installed KA libraries, each with three volumes and two update files on disk.
    const int products = 1000;
    QJsonObject database;
    ObjectModel model;
    // A volume file here is a 28-byte header followed by JSON. The header is zero but for its last
    // four bytes, at offset 24, which hold the JSON length in little-endian order: 21 for this
    // text, so each file has 49 bytes.
    QByteArray header(28, '\0');
    const QByteArray json = R"({"contentVersion": 2})";
    qToLittleEndian<quint32>(quint32(json.size()), header.data() + 24);
    for (int p = 0; p < products; ++p) {
        // The index fills the last group, padded to 12 digits: product 7 ends in 000000000007. The
        // same string is the product's ID and its key in the database, which is how the two are
        // matched.
        const QString guid = QStringLiteral("bbbbbbbb-0000-4000-8000-%1").arg(p, 12, 10, QLatin1Char('0'));
        const QString folder = root.path() + QStringLiteral("/libs/lib%1").arg(p);
        QDir().mkpath(folder);
        database.insert(guid, folder);
        auto *product = new ProductObject;
        product->setProductID(guid);
        product->setProductType(ProductType::KALibrary);
        auto *component = new ComponentObject;
        component->setLicenseStatus(true);
        for (int v = 0; v < 3; ++v) {
            const QString name = QStringLiteral("Lib%1_%2.kavolume").arg(p).arg(v);
            touch(folder + QLatin1Char('/') + name, header + json);
            auto *sub = new SubComponentObject;
            sub->setInstalledFileNames({name});
            sub->setInstalledFileNamesUpdate({QStringLiteral("Lib%1_%2_Update1.kavolume").arg(p).arg(v)});
            // The same version as in the JSON written to the volume files.
            sub->setContentVersion(2);
            // Every subcomponent names an update file, but only the one of volume 0 is created,
            // empty: for product 7 that is Lib7_0_Update1.kavolume.
            if (v == 0)
                touch(folder + QStringLiteral("/Lib%1_%2_Update1.kavolume").arg(p).arg(v));
            component->subComponents()->add(sub);
        }
        product->components()->add(component);
        model.add(product);
    }
    // The folder comes first, because touch() would otherwise leave the database unwritten without
    // a word.
    QDir().mkpath(QFileInfo(userDatabasePath()).absolutePath());
    touch(userDatabasePath(), QJsonDocument(database).toJson());

    // All five runs go over the same product objects, so the later ones refresh states that are
    // already set. The cast holds because only ProductObject instances were added to the model.
    const double states = bestMs(5, [&] {
        for (QObject *object : model.objects()) {
            auto *product = static_cast<ProductObject *>(object);
            refreshContentVersion(product);
            refreshSoftwareStatus(product);
        }
    });
    // With 1,000 products, the milliseconds per run and the microseconds per product are the same
    // number.
    std::printf("checkAllProductStates, %d installed libraries: %.1f ms (%.1f us per product)\n", products, states,
                states * 1000 / products);

    // 100,000 files in 1,000 folders of 100 (two levels), 1 in 50 a volume file.
    const QString tree = root.path() + QStringLiteral("/tree");
    // 40 * 25 folders of 100 files. In each folder f = 0 and f = 50 become volume files, 2,000 in
    // all; their mixed-case suffix matches only if case is ignored, as -iname does.
    int files = 0;
    for (int a = 0; a < 40; ++a) {
        for (int b = 0; b < 25; ++b) {
            const QString folder = tree + QStringLiteral("/d%1/e%2").arg(a).arg(b);
            QDir().mkpath(folder);
            for (int f = 0; f < 100; ++f, ++files)
                touch(folder
                      + (f % 50 == 0 ? QStringLiteral("/v%1.ZOvolume").arg(f) : QStringLiteral("/f%1.wav").arg(f)));
        }
    }
    qsizetype ours = 0;
    // The tree lies beside the libs folder, so the volumes of the first part are not found here.
    const double scan = bestMs(5, [&] { ours = findLibraryVolumeFiles(tree).size(); });
    qsizetype theirs = 0;
    // The time includes starting the process and collecting its output through the pipe.
    const double find = bestMs(5, [&] {
        QProcess process;
        process.start(QStringLiteral("find"),
                      {tree, QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("("),
                       QStringLiteral("-iname"), QStringLiteral("*.kavolume"), QStringLiteral("-o"),
                       QStringLiteral("-iname"), QStringLiteral("*.zovolume"), QStringLiteral("-o"),
                       QStringLiteral("-iname"), QStringLiteral("*.tal"), QStringLiteral("-o"),
                       QStringLiteral("-iname"), QStringLiteral("*.tal3d"), QStringLiteral("-o"),
                       QStringLiteral("-iname"), QStringLiteral("*.corvanel"), QStringLiteral(")")});
        process.waitForFinished(-1);
        // find prints one path per line and no name here contains a line break, so the line breaks
        // count the files.
        theirs = process.readAllStandardOutput().count('\n');
    });
    // A ratio below 1 means the scan was faster than find; the two counts show whether both found
    // the same number of files.
    std::printf("scan of %d files: %.1f ms, %lld found; find: %.1f ms, %lld found; ratio %.2f\n", files, scan,
                (long long)ours, find, (long long)theirs, scan / find);
    return 0;
}
