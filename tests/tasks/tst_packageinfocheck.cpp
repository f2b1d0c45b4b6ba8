// The package information check: summaries of descriptors of every version as a table, the
// check folder's name, and the whole check against the test double and a loopback swarm (the
// full package's and the update's descriptors fetched alone and summarised apart).
#include "account/apixqj.h"
#include "base/constants.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "platform/systemfolders.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/queue/packageinfocheck.h"
#include "tests/support/fakeservice/fileroutes.h"
#include "tests/support/swarm/swarm.h"
#include "tests/support/testsupport.h"
#include "tests/tasks/transferfixture.h"

#include <libtorrent/session.hpp>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace fakeservice;

namespace {

// Reads the "downloads" array of a summary. A missing or unparsable file gives an empty array, so
// a test then fails on its comparison instead of crashing.
QJsonArray summaryOf(const QString &file)
{
    return QJsonDocument::fromJson(testsupport::readFileBytes(file))
        .object()
        .value(QLatin1String("downloads"))
        .toArray();
}

// Lets the expected entries be written as JSON text. Objects are compared by key and value, so the
// order of keys in the text does not matter.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class tst_PackageInfoCheck : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // the files of the one before.
    void init() { testsupport::resetTestRoot(); }

    void entry_data()
    {
        // Descriptors are raw bytes, not objects, so that a row can also hold text that is no
        // JSON.
        QTest::addColumn<QByteArray>("descriptor");
        QTest::addColumn<QJsonObject>("expected");
        // Both pairs of keys are present with different values, so the result shows which pair was
        // read: "p" and "c" come from guid and guid2, while "x" and "y" have to be ignored.
        QTest::newRow("version 2 takes guid and guid2")
            << QByteArray(R"({"type":"zonext","version":2,"guid":"p","guid2":"c","productGuid":"x","componentGuid":"y",
                             "title":"T","description":"D","installFolder":"F"})")
            << object(R"({"type":"zonext","installFolder":"F","packageVersion":2,"productGuid":"p","componentGuid":"c",
                          "title":"T","description":"D"})");
        // From version 3 the plain guid is ignored, here "p". The missing installFolder and
        // description appear as empty strings and are not left out.
        QTest::newRow("version 3 takes productGuid and componentGuid")
            << QByteArray(R"({"type":"zo","version":3,"guid":"p","productGuid":"x","componentGuid":"y","title":"T"})")
            << object(R"({"type":"zo","installFolder":"","packageVersion":3,"productGuid":"x","componentGuid":"y",
                          "title":"T","description":""})");
        // The identifiers are left out of the entry altogether, although the descriptor has them.
        // An empty productGuid would fail the comparison.
        QTest::newRow("version 5 has neither")
            << QByteArray(R"({"type":"zonext","version":5,"guid":"p","productGuid":"x","title":"T","description":"D"})")
            << object(R"({"type":"zonext","installFolder":"","packageVersion":5,"title":"T","description":"D"})");
        // The title and description values "no" are decoys: for this type the entry's title comes
        // from productName and its description from componentName.
        QTest::newRow("VKS names its product and component")
            << QByteArray(R"({"type":"xqjvks","version":4,"productGuid":"x","componentGuid":"y","title":"no",
                             "productName":"Pads","componentName":"Core","description":"no"})")
            << object(R"({"type":"xqjvks","installFolder":"","packageVersion":4,"productGuid":"x","componentGuid":"y",
                          "title":"Pads","description":"Core"})");
        // A broken descriptor still yields an entry, with version 0 and no identifiers, so it
        // stays visible in the summary.
        QTest::newRow("unparsable counts as empty")
            << QByteArray("{ not json")
            << object(R"({"type":"","installFolder":"","packageVersion":0,"title":"","description":""})");
    }

    // Writes one descriptor, summarises its folder and compares the complete entry. A key too many
    // fails the row just like a wrong value.
    void entry()
    {
        QFETCH(QByteArray, descriptor);
        QFETCH(QJsonObject, expected);
        const QString folder = testsupport::testRoot() + QStringLiteral("/check/");
        testsupport::writeFileBytes(folder + QStringLiteral("Lib/package.info"), descriptor);
        QVERIFY(packagecheck::writeSummary(folder, folder + QStringLiteral("s.json"), false));
        QCOMPARE(summaryOf(folder + QStringLiteral("s.json")), QJsonArray{expected});
    }

    // Full and update packages go to their own files, in a stable order; every ".info" and
    // ".xqjinfo" file below the folder counts; writing again replaces the file.
    void summariesSplitByUpdate()
    {
        const QString folder = testsupport::testRoot() + QStringLiteral("/check/");
        // B is written first but belongs to the update summary because of its update flag.
        testsupport::writeFileBytes(folder + QStringLiteral("B/package.xqjinfo"),
                                    R"({"version":3,"title":"B","update":true})");
        testsupport::writeFileBytes(folder + QStringLiteral("A/package.info"), R"({"version":3,"title":"A"})");
        // Covers three rules at once: a file in a nested folder is found, the suffix matches
        // regardless of case, and "update": false counts the same as no update key at all.
        testsupport::writeFileBytes(folder + QStringLiteral("A/Sub/extra.INFO"),
                                    R"({"version":3,"title":"C","update":false})");
        // Valid descriptor text under another suffix has to be ignored; otherwise the title "no"
        // would appear among the full packages.
        testsupport::writeFileBytes(folder + QStringLiteral("A/readme.txt"), R"({"version":3,"title":"no"})");
        // The target already exists with other content, so appending to it or keeping it would
        // leave text that does not parse.
        testsupport::writeFileBytes(folder + QStringLiteral("old.json"), "stale");
        QVERIFY(packagecheck::writeSummary(folder, folder + QStringLiteral("old.json"), false));
        QVERIFY(packagecheck::writeSummary(folder, folder + QStringLiteral("old_update.json"), true));
        // Reduces a summary to its titles in file order, which is enough to check both the split
        // and the sorting.
        const auto titles = [](const QJsonArray &entries) {
            QStringList out;
            for (const QJsonValue &e : entries)
                out << e.toObject().value(QLatin1String("title")).toString();
            return out;
        };
        // The expected lists are exact, order included: A/package.info comes before
        // A/Sub/extra.INFO, and B appears solely in the update file.
        QCOMPARE(titles(summaryOf(folder + QStringLiteral("old.json"))), (QStringList{"A", "C"}));
        QCOMPARE(titles(summaryOf(folder + QStringLiteral("old_update.json"))), QStringList{"B"});
        // Indented, as a person reads it.
        QVERIFY(testsupport::readFileBytes(folder + QStringLiteral("old.json")).contains("\n    \"downloads\""));
        // A folder in the file's place: nothing written, and the failure is reported.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("dir.json")));
        QVERIFY(!packagecheck::writeSummary(folder, folder + QStringLiteral("dir.json"), false));
    }

    void productFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("colons go") << "Strings: Vol. 2"
                                   << "Strings Vol. 2";
        // Two dots are refused only as a whole path part. Inside a longer name, as in "A..B", they
        // lead nowhere and stay.
        QTest::newRow("dots inside a name stay") << "A..B"
                                                 << "A..B";
        QTest::newRow("leading up-level refused") << "../x"
                                                  << "";
        // The path part ".." is refused at any position, not just at the start.
        QTest::newRow("up-level inside refused") << "a/../../x"
                                                 << "";
        // A backslash separates path parts too, so this form is refused on every platform.
        QTest::newRow("backslash up-level refused") << "a\\..\\x"
                                                    << "";
        // Removing the colon turns ".:." into "..". The up-level test therefore has to run on the
        // name after the colons are gone; run before, it would let this one through.
        QTest::newRow("colon hides nothing") << ".:."
                                             << "";
        // A name made of colons alone has nothing left and gives the same empty result as a
        // refused one.
        QTest::newRow("empty") << ":"
                               << "";
    }

    // An empty result means the name was refused, so the folder is built just for names that
    // passed.
    void productFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fileName);
        QCOMPARE(packagecheck::productFileName(name), fileName);
        if (!fileName.isEmpty())
            QCOMPARE(packagecheck::checkFolder(QStringLiteral("/d"), fileName),
                     QStringLiteral("/d/OA Package Check/") + fileName + QLatin1Char('/'));
    }

    // Against the test double and two loopback swarms: only the descriptors are fetched, each
    // summary lists its kind, the metainfo files leave the cache, and no task enters the list.
    void wholeCheck()
    {
        FakeService service;
        QVERIFY(service.start());
        FileRoutes files(service);
        // The service is set up before APIXQJ is constructed, so the object talks to the test
        // double from its first request on.
        transfers::useService(service);
        APIXQJ api;
        QVERIFY(transfers::signIn(api));
        swarm::Swarm::configureDownloader(*api.torrentSession());

        QTemporaryDir work;
        // Builds a swarm that seeds one package, made of a descriptor and a content file, and
        // serves its metainfo under the package's name. The caller has to keep the returned
        // pointer, since the seeding swarm goes when it is destroyed.
        const auto makeSwarm = [&](const QString &name, const QString &descriptorName, const QByteArray &descriptor) {
            auto s = std::make_unique<swarm::Swarm>(work.path() + QLatin1Char('/') + name);
            testsupport::writeFileBytes(s->seedDir() + QLatin1Char('/') + name + QLatin1Char('/') + descriptorName,
                                        descriptor);
            swarm::Swarm::writeContent(s->seedDir() + QLatin1Char('/') + name + QStringLiteral("/Data/a.zcw"), 1 << 20,
                                       7);
            // A failure here is just logged; it shows up later as a timeout while waiting for the
            // summary, with this warning in the output to explain it.
            if (!s->makeTorrentOfContent(name) || !s->start())
                qWarning() << s->error();
            QFile torrent(s->torrentFile());
            FileRoutes::File metainfo;
            if (torrent.open(QIODevice::ReadOnly))
                metainfo.data = torrent.readAll();
            files.add(name, metainfo);
            return s;
        };
        // The two descriptors differ in version, 3 and 2, and so in the key that holds the product
        // identifier. Mixing up the summaries would show in the version numbers checked below.
        const auto full = makeSwarm(QStringLiteral("Full"), QStringLiteral("package.info"),
                                    R"({"type":"zonext","version":3,"title":"Strings","productGuid":"p"})");
        const auto update = makeSwarm(QStringLiteral("Upd"), QStringLiteral("package.xqjinfo"),
                                      R"({"type":"zonext","version":2,"title":"Strings","guid":"p","update":true})");

        ProductObject product;
        // The colon is dropped from the folder and file names, so the results are expected under
        // "Strings Full".
        product.setName(QStringLiteral("Strings: Full"));
        product.setProductType(ProductType::KALibrary);
        auto *component = new ComponentObject;
        component->setCompID(QStringLiteral("7a6c1f00-3333-4c3e-9f60-000000000003"));
        // The download and update identifiers equal the names under which makeSwarm published the
        // metainfo files.
        component->setDownloadID(QStringLiteral("Full"));
        component->setUpdateID(QStringLiteral("Upd"));
        product.components()->add(component);

        DownloadModel model(&api);
        model.packageInfoCheck(&product);
        const QString folder = platform::specialFolder(platform::SpecialFolder::Downloads)
            + QStringLiteral("/OA Package Check/Strings Full/");
        // The check runs in the background, so the test waits for the update summary. The full
        // summary is read afterwards without a wait of its own, so it has to be complete by then.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(folder + QStringLiteral("Strings Full_update.json")), 90000);
        QCOMPARE(model.downloads()->size(), 0);

        const QJsonArray fullEntries = summaryOf(folder + QStringLiteral("Strings Full.json"));
        QCOMPARE(fullEntries.size(), 1);
        QCOMPARE(fullEntries.first().toObject().value(QLatin1String("productGuid")).toString(), QStringLiteral("p"));
        QCOMPARE(fullEntries.first().toObject().value(QLatin1String("packageVersion")).toInt(), 3);
        // The update's entry is looked for in its own file, and a size of 1 shows that the full
        // package did not slip in.
        const QJsonArray updateEntries = summaryOf(folder + QStringLiteral("Strings Full_update.json"));
        QCOMPARE(updateEntries.size(), 1);
        QCOMPARE(updateEntries.first().toObject().value(QLatin1String("packageVersion")).toInt(), 2);
        // The descriptors alone were fetched.
        QCOMPARE(
            testsupport::filesBelow(folder),
            (QStringList{"Full/package.info", "Strings Full.json", "Strings Full_update.json", "Upd/package.xqjinfo"}));
        // The cached metainfo file is named after the component's identifier. Its removal may come
        // slightly after the summary, hence the polling.
        QTRY_VERIFY(!QFile::exists(downloadCachePath() + QLatin1Char('/') + component->compID()
                                   + QStringLiteral(".xqjdownload")));
        // Torrents leave the session asynchronously, so the list may still hold entries right
        // after the check has finished.
        QTRY_VERIFY_WITH_TIMEOUT(api.torrentSession()->get_torrents().empty(), 10000);
    }

    // Software and VKS products, and names that would lead outside the check folder, start nothing.
    void refusedProducts()
    {
        APIXQJ api;
        DownloadModel model(&api);
        const QString base = platform::specialFolder(platform::SpecialFolder::Downloads);
        // The first two rows are refused for their type and the third for its name, although
        // KALibrary is a type that wholeCheck accepts.
        for (const auto &[type, name] : {std::pair{ProductType::Software, QStringLiteral("Player")},
                                         std::pair{ProductType::XQJVKS, QStringLiteral("Pads")},
                                         std::pair{ProductType::KALibrary, QStringLiteral("../../Escape")}}) {
            ProductObject product;
            product.setName(name);
            product.setProductType(type);
            product.components()->add(new ComponentObject);
            model.packageInfoCheck(&product);
        }
        // A null product has to be ignored like the refused ones.
        model.packageInfoCheck(nullptr);
        // Not even the common parent folder may appear, so a refusal has to come before any folder
        // is made.
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/OA Package Check")));
        QVERIFY(!QFileInfo::exists(testsupport::testRoot() + QStringLiteral("/Escape")));
    }
};

QTEST_GUILESS_MAIN(tst_PackageInfoCheck)
#include "tst_packageinfocheck.moc"
