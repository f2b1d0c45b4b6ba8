/*
 * Builds made-up product catalogues and the matching user licences as JSON from a seed.
 * Generator::run() first plans the products, from the built-in tables and then at random, and
 * product() builds each with its components. A component that is owned adds its entry to
 * m_licenses on the way, so the licences are written out only when all products are done.
 * catalogueTables() goes the other way: it reads finished catalogues and derives the
 * install-folder and data-file tables from them, so that the names agree.
 */
#include "tests/support/fakeservice/cataloguedata.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include "catalogue/catalogueconfig.h"
#include "catalogue/producttables.h"

#include <QFile>

namespace fakeservice {

namespace {

const QStringList nameWords = {
    QStringLiteral("Aurora"), QStringLiteral("Basalt"),  QStringLiteral("Cinder"),  QStringLiteral("Delta"),
    QStringLiteral("Ember"),  QStringLiteral("Fjord"),   QStringLiteral("Granite"), QStringLiteral("Harbor"),
    QStringLiteral("Iris"),   QStringLiteral("Juniper"), QStringLiteral("Kestrel"), QStringLiteral("Lumen"),
    QStringLiteral("Meadow"), QStringLiteral("Nimbus"),  QStringLiteral("Onyx"),    QStringLiteral("Prism"),
};
const QStringList instruments = {
    QStringLiteral("Strings"), QStringLiteral("Brass"),      QStringLiteral("Choir"),   QStringLiteral("Piano"),
    QStringLiteral("Winds"),   QStringLiteral("Percussion"), QStringLiteral("Guitars"), QStringLiteral("Synths"),
};

// The order counts: the value is the index into types in product() and, for the first three, into
// fullTypes in own().
enum class Kind { Kalrion, Zo, Tal, Vks, Software };

// All random choices come from m_random in one sequence, so a draw that is added, dropped or moved
// changes what is generated after it. An object is meant for one run, as m_licenses and m_fileId
// are not reset.
class Generator
{
public:
    Generator(quint32 seed)
        : m_random(seed)
    {}

    CatalogueData run(int productCount, bool allTableRows);

private:
    QString guid()
    {
        // Deterministic version-4 GUIDs from the seeded generator.
        quint32 words[4];
        for (quint32 &w : words)
            w = m_random.generate();
        QByteArray bytes(reinterpret_cast<const char *>(words), 16);
        // Byte 6 gets version 4 in its upper half and byte 8 the variant bits 10 at its top: 0xab
        // becomes 0x4b in the first, 0xff becomes 0xbf in the second. The other 122 bits stay
        // random.
        bytes[6] = char((bytes[6] & 0x0f) | 0x40);
        bytes[8] = char((bytes[8] & 0x3f) | 0x80);
        return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
    }
    // Both ends are included; QRandomGenerator::bounded() leaves out its upper limit, hence the +
    // 1. chance(70) is thus true for 70 of 100 equally likely values.
    int bounded(int lo, int hi) { return int(m_random.bounded(lo, hi + 1)); }
    bool chance(int percent) { return bounded(1, 100) <= percent; }
    QString productName(int index)
    {
        // Index 20 gives word 20 % 16 = 4 and instrument 20 / 3 = 6, hence "Ember Guitars 20". The
        // words repeat, so it is the number at the end that keeps names apart.
        return nameWords.at(index % nameWords.size()) + QLatin1Char(' ')
            + instruments.at((index / 3) % instruments.size()) + QLatin1Char(' ') + QString::number(index);
    }
    QString lastChange()
    {
        // Counts from a fixed day and not from the clock, so the result does not depend on when
        // the tests run.
        const QDateTime base(QDate(2023, 1, 1), QTime(0, 0), Qt::UTC);
        return base.addSecs(qint64(bounded(0, 900)) * 86400 + bounded(0, 86399)).toString(Qt::ISODate);
    }
    // Each step is at least 1, so the ids rise and none is given out twice. The first lies between
    // 998001 and 998097.
    int nextFileId() { return m_fileId += bounded(1, 97); }

    QJsonObject product(const QString &id, Kind kind, const QString &name, int index);
    QJsonArray libraryComponents(const QString &productId, Kind kind, const QString &name, int index);
    QJsonArray vksComponents(const QString &name);
    QJsonArray softwareComponents(const QString &productId, const QString &name);
    void own(const QString &componentId, Kind kind, const QJsonArray &subComponents, bool lossless);

    QRandomGenerator m_random;
    int m_fileId = 998000;
    QJsonArray m_licenses;
};

QJsonObject Generator::product(const QString &id, Kind kind, const QString &name, int index)
{
    static const char *types[] = {"LibraryTypeXY", "LibraryTypeZ", "TalPro", "VksContent", "Software"};
    QJsonObject p;
    // The products at index 5, 16, 27 and so on show their id in upper case, so a reader of the
    // catalogue has to compare ids without regard to case.
    p[QLatin1String("Id")] = (index % 11 == 5) ? id.toUpper() : id;
    QString type = QLatin1String(types[int(kind)]);
    // Kalrion libraries take three type names in turn: index 4 gives 4 % 3 = 1 and so
    // "LibraryTypeXYC". All three begin with "LibraryType", which catalogueTables() looks for.
    if (kind == Kind::Kalrion)
        type = QStringList{QStringLiteral("LibraryTypeXY"), QStringLiteral("LibraryTypeXYC"),
                           QStringLiteral("LibraryTypeC")}
                   .at(index % 3);
    p[QLatin1String("ProductType")] = type;
    p[QLatin1String("Priority")] = bounded(1, 500);
    p[QLatin1String("FullName")] = kind == Kind::Kalrion ? QStringLiteral("KALRION-ized ") + name : name;
    p[QLatin1String("DisplayName")] = name;
    p[QLatin1String("Tags")] = QJsonArray{instruments.at(index % instruments.size()), QStringLiteral("Orchestral")};
    p[QLatin1String("Dependencies")] = QJsonArray{};
    p[QLatin1String("Status")] = index % 17 == 3 ? QStringLiteral("Legacy") : QStringLiteral("Active");
    p[QLatin1String("ReleaseDate")] = lastChange();
    p[QLatin1String("ProductPageUrl")] = QString(QStringLiteral("https://shop.xqj.invalid/products/") + id);
    p[QLatin1String("ManualPageUrl")] = QString(QStringLiteral("https://manuals.xqj.invalid/") + id);
    p[QLatin1String("DescriptionDetailed")] = QString(QStringLiteral("The ") + name + QStringLiteral(" library."));
    // The builders compare the id exactly with those of the configuration, so they get it in lower
    // case, whatever case the catalogue entry shows.
    const QString lowerId = id.toLower();
    switch (kind) {
    case Kind::Vks: p[QLatin1String("Components")] = vksComponents(name); break;
    case Kind::Software: p[QLatin1String("Components")] = softwareComponents(lowerId, name); break;
    default: p[QLatin1String("Components")] = libraryComponents(lowerId, kind, name, index); break;
    }
    return p;
}

QJsonArray Generator::libraryComponents(const QString &productId, Kind kind, const QString &name, int index)
{
    // Only Kalrion can have a second component, and only for it is a number drawn. The "Extra" in
    // the second one's stem keeps the file names of the two apart.
    const int componentCount = kind == Kind::Kalrion ? bounded(1, 2) : 1;
    const QString ext = kind == Kind::Kalrion ? QStringLiteral(".kavolume")
        : kind == Kind::Zo                    ? QStringLiteral(".zovolume")
                                              : QStringLiteral(".talpack");
    const bool prefixed = productId == catalogue::config().patchPrefixProductGuid;
    QJsonArray components;
    for (int c = 0; c < componentCount; ++c) {
        const QString stem = name + (c ? QStringLiteral(" Extra") : QString());
        const int contentVersion = bounded(1, 3);
        QJsonArray subs;
        const auto addSub = [&](const QString &display, const QStringList &files, const QStringList &updates) {
            QJsonObject s;
            s[QLatin1String("DisplayName")] = display;
            // The drawn version belongs to the "Standard" part; the other parts stay at 1.
            s[QLatin1String("ContentVersion")] = display == QLatin1String("Standard") ? contentVersion : 1;
            s[QLatin1String("RelatedFiles")] = QJsonArray::fromStringList(files);
            s[QLatin1String("RelatedUpdateFiles")] = QJsonArray::fromStringList(updates);
            // The half makes this a fraction, for which QJsonValue::toInt() returns its default,
            // so the size has to be read as a double.
            s[QLatin1String("DownloadSize")] = bounded(1000, 9000000) + 0.5;
            s[QLatin1String("InstallationSize")] = bounded(1000, 12000000);
            s[QLatin1String("UpdateDownloadSize")] = updates.isEmpty() ? 0 : bounded(100, 90000);
            s[QLatin1String("UpdateInstallationSize")] = updates.isEmpty() ? 0 : bounded(100, 120000);
            subs.append(s);
        };
        // Required parts first in the array: the parse orders them last.
        if (kind == Kind::Kalrion) {
            const QString patchStem = prefixed ? QStringLiteral("KZX0042_") + stem : stem;
            addSub(QStringLiteral("Patches"), {patchStem + QStringLiteral(" Patches") + ext}, {});
            if (index % 4 == 0)
                addSub(QStringLiteral("XML Data"), {stem + QStringLiteral(" XML") + ext}, {});
        }
        // 0 stands for no update. Otherwise the number is padded to two digits, so update 7 puts
        // "_Update07" before the extension.
        const int update = chance(50) ? bounded(1, 12) : 0;
        QStringList updates;
        if (update)
            updates.append(stem + QStringLiteral(" Standard_Update")
                           + QStringLiteral("%1").arg(update, 2, 10, QLatin1Char('0')) + ext);
        QStringList files{stem + QStringLiteral(" Standard") + ext};
        if (kind == Kind::Kalrion && chance(50))
            files.append(stem + QStringLiteral(" Standard 2") + ext);
        addSub(QStringLiteral("Standard"), files, updates);
        if (kind == Kind::Kalrion) {
            // Zero to three optional parts, lettered from A: a 2 gives "Mic A" and "Mic B".
            // LibrarySwarm::pickLibrary() passes over libraries that have any.
            const int optional = bounded(0, 3);
            for (int o = 0; o < optional; ++o)
                addSub(QStringLiteral("Mic ") + QChar(u'A' + o),
                       {stem + QStringLiteral(" Mic ") + QChar(u'A' + o) + ext}, {});
        }

        QJsonObject component;
        const QString componentId = guid();
        component[QLatin1String("Id")] = componentId;
        component[QLatin1String("DisplayName")] = stem;
        component[QLatin1String("VersionReadable")] = QStringLiteral("1.0.0");
        component[QLatin1String("SubComponents")] = subs;
        components.append(component);

        // About 70 in 100 components are owned. The second draw is made for Kalrion alone, so only
        // its components can have lossless files, about 21 in 100 of them (0.7 times 0.3).
        if (chance(70))
            own(componentId, kind, subs, kind == Kind::Kalrion && chance(30));
    }
    return components;
}

QJsonArray Generator::vksComponents(const QString &name)
{
    QJsonArray components;
    const int count = bounded(1, 2);
    for (int c = 0; c < count; ++c) {
        QJsonObject s;
        s[QLatin1String("DisplayName")] = QStringLiteral("Standard");
        s[QLatin1String("ContentVersion")] = 1;
        // The file name comes from the product, so when there are two components both name the
        // same file.
        s[QLatin1String("RelatedFiles")] = QJsonArray{QString(name + QStringLiteral(".vkscnt"))};
        s[QLatin1String("RelatedUpdateFiles")] = QJsonArray{};
        s[QLatin1String("DownloadSize")] = bounded(1000, 900000);
        s[QLatin1String("InstallationSize")] = bounded(1000, 1200000);
        QJsonObject component;
        const QString id = guid();
        component[QLatin1String("Id")] = id;
        component[QLatin1String("DisplayName")] = QString(name + QStringLiteral(" VKS"));
        component[QLatin1String("VersionReadable")] = QStringLiteral("1.%1.0").arg(bounded(0, 9));
        component[QLatin1String("SubComponents")] = QJsonArray{s};
        components.append(component);
        // VKS content is one zip file, named in meta, so the entry has no torrentInfo. It is built
        // here and not by own(), whose fullTypes has no name for this kind.
        if (chance(70)) {
            QJsonObject file;
            file[QLatin1String("type")] = QStringLiteral("ZipVks");
            file[QLatin1String("state")] = QStringLiteral("Available");
            file[QLatin1String("version")] = 1;
            file[QLatin1String("fileId")] = nextFileId();
            file[QLatin1String("meta")] = QJsonObject{
                {QStringLiteral("originalFileName"), QString(name + QStringLiteral(".zip"))}};
            QJsonObject entry;
            entry[QLatin1String("id")] = id;
            entry[QLatin1String("lastChange")] = lastChange();
            entry[QLatin1String("downloadFileData")] = QJsonArray{file};
            m_licenses.append(entry);
        }
    }
    return components;
}

QJsonArray Generator::softwareComponents(const QString &productId, const QString &name)
{
    QJsonObject win, mac;
    win[QLatin1String("DisplayName")] = QStringLiteral("Windows");
    win[QLatin1String("InternalName")] = QStringLiteral("win");
    win[QLatin1String("DownloadSize")] = bounded(10000, 900000);
    win[QLatin1String("InstallationSize")] = bounded(10000, 1900000);
    mac = win;
    mac[QLatin1String("InternalName")] = QStringLiteral("mac");
    QJsonObject component;
    const QString id = guid();
    const int major = bounded(1, 7);
    component[QLatin1String("Id")] = id;
    component[QLatin1String("DisplayName")] = name;
    component[QLatin1String("VersionReadable")] = QStringLiteral("%1.0.0").arg(major);
    component[QLatin1String("SubComponents")] = QJsonArray{mac, win};

    // A product in the minimum-OS table is owned for certain. Its files get an empty minOS below,
    // so for it the table is the only source of a requirement.
    const bool listed = catalogue::config().minimumOsTable.contains(productId);
    if (listed || chance(70)) {
        QJsonArray files;
        const int builds = bounded(1, 4);
        for (int b = 0; b < builds; ++b) {
            // The minor numbers of successive builds cannot overlap: build 0 gets 0 to 2, build 1
            // gets 3 to 5. The readable version therefore rises together with the file version b +
            // 1. The Windows and Mac files of a build share it but have ids of their own.
            const QString version =
                QStringLiteral("%1.%2.%3").arg(major).arg(b * 3 + bounded(0, 2)).arg(bounded(0, 1500));
            for (const char *type : {"InstallerWin", "InstallerMac"}) {
                QJsonObject file;
                file[QLatin1String("type")] = QLatin1String(type);
                file[QLatin1String("state")] = QStringLiteral("Available");
                file[QLatin1String("version")] = b + 1;
                file[QLatin1String("fileId")] = nextFileId();
                file[QLatin1String("versionReadable")] = version;
                // Drawn even for listed products, which ignore the result; leaving it out for them
                // would shift the random values that follow.
                const bool needsNew = chance(25);
                file[QLatin1String("meta")] = QJsonObject{
                    {QStringLiteral("minOS"), (listed || !needsNew) ? QString() : QStringLiteral("10.0.22000")}};
                files.append(file);
            }
        }
        QJsonObject entry;
        entry[QLatin1String("id")] = id;
        entry[QLatin1String("lastChange")] = lastChange();
        entry[QLatin1String("downloadFileData")] = files;
        m_licenses.append(entry);
    }
    return QJsonArray{component};
}

// Adds the licence entry of one component, with file names taken from the same parts the catalogue
// shows. kind must be Kalrion, Zo or Tal, since fullTypes has just these three names.
void Generator::own(const QString &componentId, Kind kind, const QJsonArray &subComponents, bool lossless)
{
    static const char *fullTypes[] = {"KalrionTorrent", "ZoTorrent", "TalTorrent"};
    const QString fullType = QLatin1String(fullTypes[int(kind)]);
    // An installed file is listed either once, without a download name, or as two halves that each
    // have one. The absence of downloadFileName is how losslessDownload() recognises lossless
    // content.
    const auto torrent = [&](bool update, bool withHalves) {
        QJsonArray info;
        for (const QJsonValue &subValue : subComponents) {
            const QJsonObject sub = subValue.toObject();
            const QJsonArray names =
                sub.value(update ? QLatin1String("RelatedUpdateFiles") : QLatin1String("RelatedFiles")).toArray();
            for (const QJsonValue &nameValue : names) {
                const QString name = nameValue.toString();
                if (!withHalves) {
                    info.append(QJsonObject{{QStringLiteral("installFileName"), name},
                                            {QStringLiteral("installFileSize"), bounded(100, 900000)}});
                    continue;
                }
                // Drawn once for the file, so that both halves state the same installed size; each
                // half's own size is about half of it.
                const int size = bounded(100, 900000);
                for (const char *half : {".x", ".y"}) {
                    // For "Aurora Strings 0 Standard.kavolume" this removes "kavolume" and then
                    // the dot, which gives "Aurora Strings 0 Standard.x" and the same with ".y".
                    QString downloadName = name;
                    downloadName.replace(QLatin1String("kavolume"), QString()).chop(1);
                    info.append(
                        QJsonObject{{QStringLiteral("installFileName"), name},
                                    {QStringLiteral("installFileSize"), size},
                                    {QStringLiteral("downloadFileName"), QString(downloadName + QLatin1String(half))},
                                    {QStringLiteral("downloadFileSize"), size / 2 + bounded(0, 10)}});
                }
            }
        }
        return info;
    };
    const auto file = [&](const QString &type, int version, bool update, bool halves, const char *state) {
        QJsonObject f;
        f[QLatin1String("type")] = type;
        f[QLatin1String("state")] = QLatin1String(state);
        f[QLatin1String("version")] = version;
        f[QLatin1String("fileId")] = nextFileId();
        f[QLatin1String("torrentInfo")] = torrent(update, halves);
        return f;
    };

    QJsonArray files;
    // With version 2 the entry holds the old download at 1, the current one at 2, the update at 3
    // and a withdrawn one at 7. The highest number is therefore the right choice only after type
    // and state have been checked.
    const int version = bounded(1, 3);
    // A superseded full download, listed before or after the current one.
    const QJsonObject old = file(fullType, version - 1, false, true, "Available");
    // The old file may come before the current one, after it, in both places or not at all. The
    // object is made once, so a double listing repeats the same file id.
    if (chance(50))
        files.append(old);
    files.append(file(fullType, version, false, true, "Available"));
    if (chance(50))
        files.append(old);
    // Listed even when the parts have no update files; its torrentInfo is then empty.
    files.append(file(fullType + QStringLiteral("Upd"), version + 1, true, true, "Available"));
    files.append(file(fullType, version + 5, false, true, "Withdrawn"));
    files.append(file(QStringLiteral("Readme"), 1, false, true, "Available"));
    // These have the same versions as the halved files above, so a version alone does not tell the
    // two forms apart.
    if (lossless) {
        files.append(file(fullType, version, false, false, "Available"));
        files.append(file(fullType + QStringLiteral("Upd"), version + 1, true, false, "Available"));
    }
    QJsonObject entry;
    entry[QLatin1String("id")] = componentId;
    entry[QLatin1String("lastChange")] = lastChange();
    entry[QLatin1String("downloadFileData")] = files;
    m_licenses.append(entry);
}

CatalogueData Generator::run(int productCount, bool allTableRows)
{
    const catalogue::CatalogueConfig &cfg = catalogue::config();
    struct Planned
    {
        QString id;
        Kind kind;
    };
    // The first three entries keep their places, as the sort further down starts behind them.
    QList<Planned> planned;
    // The products the built-in tables name.
    planned.append({cfg.excludedProductGuid, Kind::Kalrion});
    planned.append({cfg.plainFilesProductGuid, Kind::Zo});
    planned.append({cfg.patchPrefixProductGuid, Kind::Kalrion});
    // Table rows in a fixed order, so the plan does not depend on hash order.
    const auto rows = [allTableRows](QStringList keys) {
        // Without allTableRows the lowest key stands for the whole table; an empty table gives no
        // rows either way.
        keys.sort();
        return allTableRows ? keys : keys.mid(0, 1);
    };
    for (const QString &id : rows(cfg.ownHeroZoProductGuids.values()))
        planned.append({id, Kind::Zo});
    for (const QString &id : rows(cfg.minimumOsTable.keys()))
        planned.append({id, Kind::Software});
    for (const QString &id : rows(cfg.replacementTable.keys())) {
        planned.append({id, Kind::Kalrion});
        // The replaced products are planned too, so that both sides of a replacement are in the
        // catalogue.
        for (const QString &old : cfg.replacementTable.value(id))
            planned.append({old, Kind::Kalrion});
    }
    for (const QString &id : rows(cfg.bundleProductGuids.values()))
        planned.append({id, Kind::Kalrion});
    // The Kalrion libraries and VKS products of the VKS dependency table.
    QFile csv(QStringLiteral(":/other/resources/vks_dependencies.csv"));
    // The key of the default row is not a product id, so it is taken out of the keys. Its VKS
    // product is planned separately, even when only one row is used. If the table cannot be
    // opened, all these products are left out.
    if (csv.open(QIODevice::ReadOnly)) {
        const QHash<QString, QString> pairs = catalogue::parseVksDependencies(csv.readAll());
        QStringList keys = pairs.keys();
        keys.removeAll(QStringLiteral("DEFAULTGUID"));
        for (const QString &key : rows(keys)) {
            planned.append({key, Kind::Kalrion});
            planned.append({pairs.value(key), Kind::Vks});
        }
        planned.append({pairs.value(QStringLiteral("DEFAULTGUID")), Kind::Vks});
    }
    // Sorted so that the plan does not depend on hash order.
    std::sort(planned.begin() + 3, planned.end(), [](const Planned &a, const Planned &b) { return a.id < b.id; });
    // std::unique removes only neighbouring repeats, so it has to follow the sort. An id that two
    // of the sorted tables name is then built once.
    planned.erase(
        std::unique(planned.begin(), planned.end(), [](const Planned &a, const Planned &b) { return a.id == b.id; }),
        planned.end());

    static const Kind cycle[] = {Kind::Kalrion, Kind::Kalrion,  Kind::Zo,     Kind::Tal,
                                 Kind::Vks,     Kind::Software, Kind::Kalrion};
    // Of each seven products three are Kalrion and one is of each other kind. These ids are the
    // first random values drawn, so for a given seed the earlier ones stay the same when
    // productCount grows.
    for (int i = 0; i < productCount; ++i)
        planned.append({guid(), cycle[i % 7]});

    QJsonArray kalrion, zo, tal, vks, software;
    for (int i = 0; i < planned.size(); ++i) {
        const Planned &p = planned.at(i);
        // The position in the whole plan decides name, type variant and letter case, so a row
        // added to a table alters the products behind it.
        const QJsonObject object = product(p.id, p.kind, productName(i), i);
        switch (p.kind) {
        case Kind::Kalrion: kalrion.append(object); break;
        case Kind::Zo: zo.append(object); break;
        case Kind::Tal: tal.append(object); break;
        case Kind::Vks: vks.append(object); break;
        case Kind::Software: software.append(object); break;
        }
    }
    const auto series = [](const QString &name, const QJsonArray &products) {
        return QJsonObject{{QStringLiteral("DisplayName"), name}, {QStringLiteral("Products"), products}};
    };
    // Outside input that must never become part of a path.
    QJsonObject hostile = product(guid(), Kind::Kalrion, QStringLiteral("Hostile Names"), 1);
    // Replaced only after product() has built the rest, so the components keep proper ids and may
    // still be owned.
    hostile[QLatin1String("Id")] = QStringLiteral("../../outside");
    kalrion.append(hostile);
    QJsonObject unsafeFiles = product(guid(), Kind::Zo, QStringLiteral("Unsafe Files"), 2);
    // JSON objects and arrays are values, and at() gives a copy. Each changed level therefore has
    // to be stored back into the one above it, from sub up to unsafeFiles, or the change is lost.
    QJsonArray components = unsafeFiles.value(QLatin1String("Components")).toArray();
    QJsonObject component = components.at(0).toObject();
    QJsonArray subs = component.value(QLatin1String("SubComponents")).toArray();
    QJsonObject sub = subs.at(0).toObject();
    // A licence entry for this component, if there is one, was made earlier by product() and keeps
    // the original file names.
    sub[QLatin1String("RelatedFiles")] = QJsonArray{QStringLiteral("../escape.zovolume"),
                                                    QStringLiteral("C:\\x.zovolume"), QStringLiteral("Safe.zovolume")};
    subs[0] = sub;
    component[QLatin1String("SubComponents")] = subs;
    components[0] = component;
    unsafeFiles[QLatin1String("Components")] = components;
    zo.append(unsafeFiles);

    QJsonObject document;
    document[QLatin1String("Series")] = QJsonArray{
        series(QStringLiteral("KALRION-ized Collections"), kalrion), series(QStringLiteral("ZO Libraries"), zo),
        series(QStringLiteral("TAL Packs"), tal), series(QStringLiteral("VKS"), vks),
        series(QStringLiteral("Software"), software)};

    CatalogueData data;
    // Both documents are written at the very end, as the two products added by hand may have put
    // entries into m_licenses as well.
    data.productsInfo = QJsonDocument(document).toJson(QJsonDocument::Compact);
    data.userLicenses = QJsonDocument(m_licenses).toJson(QJsonDocument::Compact);
    // Counts the planned products, without the two added by hand.
    data.productCount = int(planned.size());
    return data;
}

} // namespace

// Each call has a new Generator, so nothing carries over from an earlier catalogue.
CatalogueData generateCatalogue(quint32 seed, int productCount, bool allTableRows)
{
    return Generator(seed).run(productCount, allTableRows);
}

CatalogueTables catalogueTables()
{
    QMap<QString, QString> folders;
    QSet<QString> dataFiles;
    // The small catalogue has to come first, since the first name stored for an id stays.
    for (const CatalogueData &data : {smallCatalogue(), largeCatalogue()}) {
        const QJsonArray series =
            QJsonDocument::fromJson(data.productsInfo).object().value(QLatin1String("Series")).toArray();
        for (const QJsonValue &seriesValue : series) {
            for (const QJsonValue &productValue : seriesValue.toObject().value(QLatin1String("Products")).toArray()) {
                const QJsonObject product = productValue.toObject();
                const QString type = product.value(QLatin1String("ProductType")).toString();
                const bool zo = type == QLatin1String("LibraryTypeZ");
                // TAL, VKS and software types do not begin with this, so they get no folder; of
                // the others only ZO goes on to the data files.
                if (!type.startsWith(QLatin1String("LibraryType")))
                    continue;
                // Parsing evens out upper and lower case, so that one product has one key. An id
                // that is no GUID, such as "../../outside", becomes null and is skipped.
                const QUuid id(product.value(QLatin1String("Id")).toString());
                if (id.isNull())
                    continue;
                // A product of both catalogues keeps the small one's name.
                const QString key = id.toString(QUuid::WithoutBraces).toUpper();
                if (!folders.contains(key))
                    folders.insert(key,
                                   product.value(QLatin1String("DisplayName")).toString() + QStringLiteral(" Library"));
                if (!zo)
                    continue;
                for (const QJsonValue &component : product.value(QLatin1String("Components")).toArray()) {
                    for (const QJsonValue &sub : component.toObject().value(QLatin1String("SubComponents")).toArray()) {
                        for (const QJsonValue &file : sub.toObject().value(QLatin1String("RelatedFiles")).toArray()) {
                            QString name = file.toString();
                            // Names with a path separator are left out, so "../escape.zovolume"
                            // adds nothing. The extension has 9 characters, so "Safe.zovolume" is
                            // cut to "Safe" and becomes "Safe.dat".
                            if (name.endsWith(QLatin1String(".zovolume")) && !name.contains(QLatin1Char('/'))
                                && !name.contains(QLatin1Char('\\')))
                                dataFiles.insert(name.chopped(9) + QStringLiteral(".dat"));
                        }
                    }
                }
            }
        }
    }
    CatalogueTables tables;
    // QMap runs in key order, so the lines come out sorted by product id.
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        tables.installFolders += (it.key() + QLatin1Char(';') + it.value()).toUtf8() + "\r\n";
    // A QSet has no fixed order; sorting gives the same text on each run.
    QStringList names = dataFiles.values();
    names.sort();
    // The heading has a semicolon itself and so counts as a note by its own rule. Lines in this
    // table end in two carriage returns and a line feed, so a reader that splits at line feeds has
    // to remove both.
    tables
        .zoDataFiles = "# File names of the ZO libraries' sample-data files (\".dat\"), one per line; lines holding a "
                       "semicolon are notes\r\r\n";
    for (const QString &name : std::as_const(names))
        tables.zoDataFiles += name.toUtf8() + "\r\r\n";
    return tables;
}

} // namespace fakeservice
