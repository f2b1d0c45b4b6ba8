/*
 * Makes one catalogue library downloadable from a swarm on this machine. start() has pickLibrary()
 * choose a library and keep its names and ids, writes a seeded file for each volume name and a
 * descriptor into the swarm's seed folder, turns that folder into a torrent and starts the swarm.
 * Only then is the metainfo registered with the file routes under the chosen file id, so a start
 * that fails leaves those routes as they were. The reason for a failure is kept in error_.
 */
#include "tests/support/demo/libraryswarm.h"

#include "tests/support/packagegenerator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace demo {

namespace {

// 3145728 bytes for each volume file, whatever sizes the catalogue states. The descriptor's
// installedSize uses the same constant, so the two agree.
constexpr qint64 fileSize = 3 * 1024 * 1024;

// The current lossless download of an owned component: the available "KalrionTorrent" file of
// the highest version whose entries name no separate download files.
QString losslessDownload(const QJsonArray &licenses, const QString &componentId)
{
    for (const QJsonValue &value : licenses) {
        const QJsonObject entry = value.toObject();
        if (entry.value(QLatin1String("id")).toString() != componentId)
            continue;
        QString fileId;
        // Starting at -1 lets a file of version 0 count, and the strict comparison below keeps the
        // first of several files with an equal version.
        int version = -1;
        for (const QJsonValue &fileValue : entry.value(QLatin1String("downloadFileData")).toArray()) {
            const QJsonObject file = fileValue.toObject();
            if (file.value(QLatin1String("type")).toString() != QLatin1String("KalrionTorrent")
                || file.value(QLatin1String("state")).toString() != QLatin1String("Available"))
                continue;
            const QJsonArray entries = file.value(QLatin1String("torrentInfo")).toArray();
            // none_of is true for an empty list, so a file without torrent entries has to be ruled
            // out separately.
            const bool lossless = !entries.isEmpty()
                && std::none_of(entries.begin(), entries.end(), [](const QJsonValue &e) {
                       return e.toObject().contains(QLatin1String("downloadFileName"));
                   });
            if (lossless && file.value(QLatin1String("version")).toInt() > version) {
                version = file.value(QLatin1String("version")).toInt();
                // The generated catalogue stores file ids as JSON numbers, for which
                // QJsonValue::toString() gives an empty string; going through QVariant turns
                // 998042 into "998042".
                fileId = file.value(QLatin1String("fileId")).toVariant().toString();
            }
        }
        // The first entry for the component decides; the result is empty when that entry holds no
        // lossless file.
        return fileId;
    }
    return {};
}

} // namespace

// Keeps references to service and files, so both must outlive this object. Nothing is picked or
// written before start().
LibrarySwarm::LibrarySwarm(fakeservice::FakeService &service, fakeservice::FileRoutes &files, const QString &workDir)
    : service_(service)
    , files_(files)
    , workDir_(workDir)
{}

LibrarySwarm::~LibrarySwarm() = default;

// The first Kalrion library, in catalogue order, with one owned component that downloads as
// lossless content (its volume files go straight into the library's folder), only required
// parts and no update files.
bool LibrarySwarm::pickLibrary()
{
    const QJsonObject info = QJsonDocument::fromJson(service_.catalogue().productsInfo).object();
    const QJsonArray licenses = QJsonDocument::fromJson(service_.catalogue().userLicenses).array();
    for (const QJsonValue &seriesValue : info.value(QLatin1String("Series")).toArray()) {
        const QJsonObject series = seriesValue.toObject();
        if (!series.value(QLatin1String("DisplayName")).toString().startsWith(QLatin1String("KALRION")))
            continue;
        for (const QJsonValue &productValue : series.value(QLatin1String("Products")).toArray()) {
            const QJsonObject product = productValue.toObject();
            const QJsonArray components = product.value(QLatin1String("Components")).toArray();
            if (components.size() != 1)
                continue;
            const QJsonObject component = components.first().toObject();
            QStringList names;
            bool updates = false;
            for (const QJsonValue &subValue : component.value(QLatin1String("SubComponents")).toArray()) {
                const QJsonObject sub = subValue.toObject();
                // Optional parts (the microphone positions) are not selected at first.
                updates = updates
                    || sub.value(QLatin1String("DisplayName")).toString().startsWith(QLatin1String("Mic"));
                updates = updates || !sub.value(QLatin1String("RelatedUpdateFiles")).toArray().isEmpty();
                for (const QJsonValue &name : sub.value(QLatin1String("RelatedFiles")).toArray())
                    names.append(name.toString());
            }
            const QString id = component.value(QLatin1String("Id")).toString();
            const QString fileId = losslessDownload(licenses, id);
            // The slash tests keep out ids that could not be a single part of a path, such as the
            // generated "../../outside". The members are set only past this point, so a product
            // that is passed over leaves nothing in them.
            if (updates || names.isEmpty() || fileId.isEmpty() || id.contains(QLatin1Char('/'))
                || product.value(QLatin1String("Id")).toString().contains(QLatin1Char('/')))
                continue;
            productName_ = product.value(QLatin1String("DisplayName")).toString();
            productId_ = product.value(QLatin1String("Id")).toString();
            componentId_ = id;
            fileId_ = fileId;
            fileNames_ = names;
            return true;
        }
    }
    error_ = QStringLiteral("the catalogue has no owned lossless library without updates");
    return false;
}

bool LibrarySwarm::start(int timeoutMs)
{
    if (!pickLibrary())
        return false;
    swarm_ = std::make_unique<swarm::Swarm>(workDir_);
    const QString folderName = QStringLiteral("Package");
    const QString folder = swarm_->seedDir() + QLatin1Char('/') + folderName;
    QDir().mkpath(folder);

    // Every volume file the catalogue names, and a descriptor beside them.
    QJsonArray entries;
    // Raised before each file, so the files get the seeds 8, 9, 10 and so on: one of its own for
    // each, and the same ones on each run.
    quint64 seed = 7;
    for (const QString &name : std::as_const(fileNames_)) {
        const quint32 crc = testsupport::writeSeededFile(folder + QLatin1Char('/') + name, fileSize, ++seed);
        entries.append(QJsonObject{{QStringLiteral("file"), name},
                                   {QStringLiteral("checksum"), qint64(crc)},
                                   {QStringLiteral("installedSize"), fileSize}});
    }
    testsupport::DescriptorEnvelope envelope;
    envelope.type = QStringLiteral("kalrion");
    envelope.id = QStringLiteral("demo-") + componentId_;
    envelope.title = productName_;
    envelope.productGuid = productId_;
    envelope.componentGuid = componentId_;
    testsupport::writeDescriptor(folder + QStringLiteral("/package.xqjinfo"),
                                 testsupport::makeDescriptor(envelope, entries));

    // The volume files and the descriptor must be complete by now, since a torrent's piece hashes
    // are taken from the content on disk.
    if (!swarm_->makeTorrentOfContent(folderName) || !swarm_->start(timeoutMs)) {
        error_ = swarm_->error();
        return false;
    }
    QFile torrent(swarm_->torrentFile());
    if (!torrent.open(QIODevice::ReadOnly)) {
        error_ = torrent.errorString();
        return false;
    }
    fakeservice::FileRoutes::File metainfo;
    metainfo.data = torrent.readAll();
    files_.add(fileId_, metainfo);
    // Every other download says why it fails (in the status line's reason, which clients
    // show): printable ASCII only.
    QByteArray name = productName_.toLatin1();
    for (char &c : name) {
        // Where char is signed, Latin-1 bytes from 0x80 up are negative and meet the first test;
        // where it is unsigned they meet the second. A line break left in the name would end the
        // status line early.
        if (c < 0x20 || c > 0x7e)
            c = '?';
    }
    files_.setMissingFileReason("Not part of this demo, which delivers only the library \"" + name + '"');
    return true;
}

} // namespace demo
