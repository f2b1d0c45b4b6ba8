// The whole support-archive job (system description, reports of 500 products, settings and
// logs through the credentials filter, packing) against "cp -r" of the same folder followed by
// "zip -qr" of the copy, and beside packing the folder alone with compressFolderToZip. Usage: bench_supportarchive
// [folder] [MiB of logs] [rounds]; folder defaults to /dev/shm/orv-bench-support. Prints the median of the rounds.
#include "app/supportarchive.h"
#include "base/archivehelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds the input that all three timed jobs read: four log files of mib / 4 each, then three
// small settings files beside the log folder. With 20 MiB, perFile is 5,242,880 bytes. A file ends
// with the first whole line that reaches that size, so it may run over by part of a line.
void writeLogs(const QString &folder, qint64 mib)
{
    QDir().mkpath(folder + QStringLiteral("/Orvane Raduziver"));
    const qint64 perFile = mib * 1024 * 1024 / 4;
    for (int n = 0; n < 4; ++n) {
        const QString name = n == 0 ? QStringLiteral("log.txt") : QStringLiteral("log.%1.txt").arg(n);
        QFile file(folder + QStringLiteral("/Orvane Raduziver/") + name);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(file.fileName()));
        qint64 written = 0;
        for (int line = 0; written < perFile; ++line) {
            const QByteArray text = line % 1000 == 999
                ? QByteArrayLiteral("[2024-05-06 07:08:09.123] [info] token refreshed, expires in 3600 s\n")
                : QByteArray("[2024-05-06 07:08:09.123] [info] Download started: Library ")
                    + QByteArray::number(line % 500) + " part " + QByteArray::number(line % 7)
                    + " of 7, 1.5 GB at 12.4 MB/s\n";
            written += file.write(text);
        }
    }
    for (const char *ini : {"Orvane Kalrion.ini", "xqjdirs1.ini", "Orvane TAL Pro.ini"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(ini));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", ini);
        file.write("[General]\nbankdirs=/srv/Content/A, /srv/Content/B\nenableUsageDataCollection=true\n");
    }
}

// Apart from the time taken, everything follows from the loop counters, so runs stay comparable.
// The nesting gives 500 * 3 * 4 = 6,000 subcomponent entries.
app::SupportSnapshot snapshotOf500Products()
{
    app::SupportSnapshot snapshot;
    snapshot.userName = QStringLiteral("bench");
    snapshot.takenAt = QDateTime::currentDateTime();
    for (int p = 0; p < 500; ++p) {
        app::SupportSnapshot::Product product;
        product.name = QStringLiteral("Library %1").arg(p);
        product.type = ProductType::Value(1 + p % 4);
        // Products 0, 3, 6 and so on up to 498 are not installed, 167 of the 500; their components
        // are still marked installed.
        product.status = p % 3 == 0 ? StatusCodes::NotInstalled : StatusCodes::Installed;
        product.location = QStringLiteral("/srv/Content/Library %1").arg(p);
        for (int c = 0; c < 3; ++c) {
            app::SupportSnapshot::Component component;
            component.name = QStringLiteral("Part %1").arg(c);
            component.status = StatusCodes::Installed;
            for (int s = 0; s < 4; ++s)
                component.subComponents.append({QStringLiteral("Files %1").arg(s), true, 2, 3, 1, 2});
            product.components.append(component);
        }
        snapshot.products.append(product);
    }
    return snapshot;
}

// Returns the seconds for copying and zipping together. The copy must not exist beforehand: cp -r
// would then put the folder inside it, and zip would add to an archive left from an earlier round.
// That is why both are removed at the end.
double referenceRun(const QString &root)
{
    const QString copy = root + QStringLiteral("/reference-copy");
    QElapsedTimer timer;
    timer.start();
    if (QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), root + QStringLiteral("/XQJ"), copy}) != 0)
        qFatal("cp failed");
    QProcess zip;
    // Running inside the copy keeps the entry names relative to it.
    zip.setWorkingDirectory(copy);
    zip.start(QStringLiteral("zip"),
              {QStringLiteral("-qr"), root + QStringLiteral("/reference.zip"), QStringLiteral(".")});
    // The -1 waits without a time limit, as large logs may take longer than the default 30
    // seconds.
    if (!zip.waitForFinished(-1) || zip.exitCode() != 0)
        qFatal("zip failed");
    // Read before the clean-up, so that deleting the copy is not counted.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QDir(copy).removeRecursively();
    QFile::remove(root + QStringLiteral("/reference.zip"));
    return seconds;
}

// Times only the writing of the archive; the snapshot is built once by the caller and shared by
// all rounds. An empty archivePath is how a failure shows.
double archiveRun(const QString &root, const app::SupportSnapshot &snapshot)
{
    const app::SupportArchiveFolders folders{root + QStringLiteral("/Desktop"), root + QStringLiteral("/XQJ"),
                                             QString()};
    QElapsedTimer timer;
    timer.start();
    const app::SupportArchiveResult result = app::writeSupportArchive(snapshot, folders);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (result.archivePath.isEmpty())
        qFatal("support archive failed: %s", qPrintable(result.error));
    QFile::remove(result.archivePath);
    return seconds;
}

// The zip is written next to the packed folder, not in it, so it cannot become part of its own
// input.
double packRun(const QString &root)
{
    const QString zip = root + QStringLiteral("/packed.zip");
    QElapsedTimer timer;
    timer.start();
    if (!compressFolderToZip(zip, root + QStringLiteral("/XQJ")))
        qFatal("packing failed");
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile::remove(zip);
    return seconds;
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty. For an even
// count it gives the upper middle value: of four, the third smallest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    const QString root = args.size() > 1 ? args[1] : QStringLiteral("/dev/shm/orv-bench-support");
    const qint64 mib = args.size() > 2 ? args[2].toLongLong() : 20;
    const int rounds = args.size() > 3 ? args[3].toInt() : 7;
    // Clears what an aborted run left, since qFatal skips the clean-up at the end. The whole
    // folder is deleted here and again before returning, so the argument must name one that holds
    // nothing worth keeping.
    QDir(root).removeRecursively();
    writeLogs(root + QStringLiteral("/XQJ"), mib);
    const app::SupportSnapshot snapshot = snapshotOf500Products();
    std::printf("support archive: %lld MiB of logs in %s, 500 products, %d rounds\n", static_cast<long long>(mib),
                qPrintable(root), rounds);

    std::vector<double> reference, archive, pack;
    // The three jobs take turns within each round, so a slow change in the machine's load touches
    // them all rather than just one.
    for (int round = 0; round < rounds; ++round) {
        reference.push_back(referenceRun(root));
        archive.push_back(archiveRun(root, snapshot));
        pack.push_back(packRun(root));
        std::printf("round %d: cp -r + zip -qr %.3f s, support archive %.3f s, packing alone %.3f s\n", round + 1,
                    reference.back(), archive.back(), pack.back());
    }
    // The ratio divides the two medians, which may come from different rounds; above 1 the support
    // archive was slower than the reference.
    std::printf("median: cp -r + zip -qr %.3f s, support archive %.3f s (ratio %.2f), packing alone %.3f s\n",
                median(reference), median(archive), median(archive) / median(reference), median(pack));
    QDir(root).removeRecursively();
    return 0;
}
