// The Kalrion player's content-folder registration with drive speeds and pre-cache sizes: the
// scan-path table with an injected measurement, the refusals that leave the settings file as
// it was, and the wiring of the ZONext package.
#include "base/globalsettings.h"
#include "packages/kalrionscanpaths.h"
#include "packages/packagefactory.h"
#include "packages/zonextpackage.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

namespace {

// The real path: the registration stores canonical paths.
QString root()
{
    return QFileInfo(testsupport::testRoot()).canonicalFilePath() + QStringLiteral("/lib");
}

// The arguments have to match those of the stores below, or the tests would read a different file
// from the one the registration writes.
QString settingsFile()
{
    return GlobalSettings::filePathFor(false, QStringLiteral("XQJ"), QStringLiteral("Orvane Kalrion"));
}

// A null array leaves the setting absent, which differs from storing an empty text. Anything else
// is written as it stands, even if it is not valid JSON. A failed QVERIFY marks the test as failed
// but returns from this helper alone, so the caller goes on.
void storeValue(const QByteArray &text)
{
    if (text.isNull())
        return;
    GlobalSettings store(false, "XQJ", "", "Orvane Kalrion");
    QVERIFY(store.set("volumeScanPaths", text.toStdString()));
}

nlohmann::json storedValue()
{
    // A new store for each call reads what was saved, not what an earlier object may still hold.
    // An absent setting gives JSON null.
    GlobalSettings store(false, "XQJ", "", "Orvane Kalrion");
    return store.getJson("volumeScanPaths", nullptr);
}

// "@X" stands for the folder X below the root.
QString expand(QString text)
{
    return text.replace(QStringLiteral("@"), root() + QLatin1Char('/'));
}

// Measures by the folder's last name; records what it was asked.
struct FakeMeasure
{
    // L is a link to A and has the same speed. A name that is not listed, such as C or a folder
    // that is gone, counts as 0, the value for a failed measurement.
    QHash<QString, double> speeds{{"A", 50.0}, {"L", 50.0}, {"B", 25.0}, {"Zero", 0.0}};
    QStringList asked;

    // The returned function keeps a pointer to this object, so the object must stay alive and in
    // place as long as the function can be called.
    ReadSpeedMeasure function()
    {
        return [this](const QStringList &folders) {
            asked += folders;
            QList<double> out;
            // One speed per folder in the order asked, since the results carry no names.
            for (const QString &f : folders)
                out.append(speeds.value(QFileInfo(f).fileName(), 0.0));
            return out;
        };
    }
};

} // namespace

class tst_KalrionScanPaths : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        testsupport::resetTestRoot();
        for (const char *name : {"A", "B", "C", "Zero"})
            QVERIFY(QDir().mkpath(root() + QLatin1Char('/') + QLatin1String(name)));
        // Gives A a second path, for the rows that compare folders through a link.
        QVERIFY(QFile::link(root() + QStringLiteral("/A"), root() + QStringLiteral("/L")));
    }

    // Slower drives get larger pre-cache sizes. The limits are 10, 30 and 100, and each belongs to
    // the faster band: 9.99 gives 16384, but 10 gives 8192.
    void preCacheTable_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<int>("samples");
        QTest::newRow("slow") << 9.99 << 16384;
        QTest::newRow("10") << 10.0 << 8192;
        QTest::newRow("just under 30") << 29.9 << 8192;
        QTest::newRow("30") << 30.0 << 4096;
        QTest::newRow("99") << 99.0 << 4096;
        QTest::newRow("100") << 100.0 << 3072;
        QTest::newRow("fast") << 2500.0 << 3072;
    }

    void preCacheTable()
    {
        QFETCH(double, speed);
        QFETCH(int, samples);
        QCOMPARE(preCacheSampleCountForSpeed(speed), samples);
    }

    void registration_data()
    {
        // The columns are the folder to register, the setting before, the setting after, and the
        // folders that must be measured, in order.
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("measured");

        // The element for A when it is new: the fake speed of 50 lies between 30 and 100, so the
        // size is 4096.
        const QString newA = QStringLiteral(R"({"path":"@A","preCacheSampleCount":4096,"speed":50.0})");
        QTest::newRow("absent setting") << "A" << QByteArray() << "[" + newA + "]" << QStringList{"@A"};
        QTest::newRow("unreadable setting") << "A" << QByteArray("{broken") << "[" + newA + "]" << QStringList{"@A"};
        QTest::newRow("not an array") << "A" << QByteArray(R"({"path":"x"})") << "[" + newA + "]" << QStringList{"@A"};
        // The path differs in spelling but names the same folder, so no element is added, the old
        // spelling stays and nothing is measured.
        QTest::newRow("listed, written differently")
            << "A" << QByteArray(R"([{"path":"@A/./","speed":50.0,"preCacheSampleCount":4096}])")
            << R"([{"path":"@A/./","speed":50.0,"preCacheSampleCount":4096}])" << QStringList();
        // The element has no speed yet, so it is measured under its stored path and completed in
        // place. A is recognised as the same folder and not added.
        QTest::newRow("listed through a link, still unmeasured")
            << "A" << QByteArray(R"([{"path":"@L","preCacheSampleCount":-1}])")
            << R"([{"path":"@L","preCacheSampleCount":4096,"speed":50.0}])" << QStringList{"@L"};
        QTest::newRow("registered through a link")
            << "L" << QByteArray(R"([{"path":"@A","speed":50.0,"preCacheSampleCount":4096}])")
            << R"([{"path":"@A","speed":50.0,"preCacheSampleCount":4096}])" << QStringList();
        // A speed of 0 counts as unmeasured. B is asked along with the new folder, gets 25 and so
        // 8192; stored elements keep their place before the new one.
        QTest::newRow("speed 0 is measured again")
            << "A" << QByteArray(R"([{"path":"@B","speed":0,"preCacheSampleCount":-1}])")
            << R"([{"path":"@B","speed":25.0,"preCacheSampleCount":8192},)" + newA + "]" << QStringList{"@B", "@A"};
        // A speed of 120 calls for 3072. B already has 8192 and keeps it, while C rises from -1.
        // Both have a speed, so A alone is measured.
        QTest::newRow("pre-cache sizes are only raised")
            << "A"
            << QByteArray(
                   R"([{"path":"@B","speed":120,"preCacheSampleCount":8192},{"path":"@C","speed":120.0,"preCacheSampleCount":-1}])")
            << R"([{"path":"@B","speed":120,"preCacheSampleCount":8192},{"path":"@C","speed":120.0,"preCacheSampleCount":3072},)"
                + newA + "]"
            << QStringList{"@A"};
        // A missing, null or empty path and an element that is no object are all removed. The
        // member "own" is unknown to the registration and has to survive.
        QTest::newRow("pathless elements are dropped, other members kept")
            << "A"
            << QByteArray(
                   R"([{"name":"x"},{"path":null},{"path":""},5,{"path":"@B","speed":1.5,"preCacheSampleCount":16384,"own":"kept"}])")
            << R"([{"path":"@B","speed":1.5,"preCacheSampleCount":16384,"own":"kept"},)" + newA + "]"
            << QStringList{"@A"};
        // The folder is registered all the same, with speed 0 and no size derived from it, so a
        // later registration measures it again.
        QTest::newRow("a drive that cannot be measured keeps -1")
            << "Zero" << QByteArray() << R"([{"path":"@Zero","preCacheSampleCount":-1,"speed":0.0}])"
            << QStringList{"@Zero"};
        QTest::newRow("a folder gone meanwhile is measured and gets 0")
            << "A" << QByteArray(R"([{"path":"/gone/folder","preCacheSampleCount":-1}])")
            << R"([{"path":"/gone/folder","preCacheSampleCount":-1,"speed":0.0},)" + newA + "]"
            << QStringList{"/gone/folder", "@A"};
    }

    void registration()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, stored);
        QFETCH(QString, expected);
        QFETCH(QStringList, measured);
        // A null value is handed on as it is, so that storeValue() leaves the setting absent.
        storeValue(stored.isNull() ? stored : expand(QString::fromUtf8(stored)).toUtf8());
        FakeMeasure measure;
        registerKalrionScanPath(root() + QLatin1Char('/') + folder, measure.function());
        // Parsing and dumping both sides evens out spaces and member order, but still tells 120
        // from 120.0, so the number types are compared too.
        QCOMPARE(QString::fromStdString(storedValue().dump()),
                 QString::fromStdString(nlohmann::json::parse(expand(expected).toStdString()).dump()));
        for (QString &path : measured)
            path = expand(path);
        QCOMPARE(measure.asked, measured);
    }

    // The new element's speed is written as a floating-point number, the setting compactly.
    void writtenForm()
    {
        FakeMeasure measure;
        registerKalrionScanPath(root() + QStringLiteral("/B"), measure.function());
        const QByteArray text = testsupport::readFileBytes(settingsFile());
        // Members are written in alphabetical order, so the speed is the last one and the closing
        // brace follows it directly.
        QVERIFY2(text.contains(R"("speed":25.0})"), text.constData());
        QVERIFY(storedValue().at(0).at("speed").is_number_float());
        // Registering again adds nothing and measures nothing.
        registerKalrionScanPath(root() + QStringLiteral("/B/"), measure.function());
        // The slash at the end does not make it another folder, and its speed is known by now.
        QCOMPARE(storedValue().size(), std::size_t(1));
        QCOMPARE(measure.asked.size(), 1);
    }

    // Refusals throw before anything is measured and leave the file byte for byte.
    void refusals_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("error");
        // The stored element B is unmeasured, so this row also shows that the folder is checked
        // before any measuring starts.
        QTest::newRow("folder does not exist")
            << "missing" << QByteArray(R"([{"path":"@B","preCacheSampleCount":-1}])") << "Invalid directory: @missing";
        QTest::newRow("a file is no folder") << "file.txt" << QByteArray(R"([])") << "Invalid directory: @file.txt";
        QTest::newRow("path of another kind")
            << "A" << QByteArray(R"([{"path":5}])") << "type must be string, but is number";
        QTest::newRow("speed of another kind")
            << "A" << QByteArray(R"([{"path":"@B","speed":"fast"}])") << "type must be number, but is string";
        // The speed is valid here, so the pre-cache size alone causes the error.
        QTest::newRow("pre-cache size of another kind")
            << "A" << QByteArray(R"([{"path":"@B","speed":1,"preCacheSampleCount":true}])")
            << "type must be number, but is boolean";
    }

    void refusals()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, stored);
        QFETCH(QString, error);
        testsupport::writeFileBytes(root() + QStringLiteral("/file.txt"), "x");
        storeValue(expand(QString::fromUtf8(stored)).toUtf8());
        const QByteArray before = testsupport::readFileBytes(settingsFile());
        // Without content in the file, the comparison at the end could pass by finding nothing
        // both times.
        QVERIFY(!before.isEmpty());
        FakeMeasure measure;
        // Stays empty if nothing is thrown, and the check for the error text then fails.
        QString message;
        try {
            registerKalrionScanPath(root() + QLatin1Char('/') + folder, measure.function());
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        }
        QVERIFY2(message.contains(expand(error)), qPrintable(message));
        QCOMPARE(measure.asked, QStringList());
        QCOMPARE(testsupport::readFileBytes(settingsFile()), before);
    }

    // The ZONext package registers through the same path, with the measurement it is given.
    void zonextPackageRegisters()
    {
        const QString descriptor = testsupport::testRoot() + QStringLiteral("/pkg/package.xqjinfo");
        testsupport::writeFileBytes(descriptor, R"({"type":"zonext","version":3,"id":"i","title":"T","description":"D",
                                                   "files":[],"created":"2024-01-01"})");
        std::unique_ptr<Package> package(openPackage(descriptor.toUtf8().constData()));
        // The measurement can be set on this type alone, so the cast also proves that the
        // descriptor's type led to the right class.
        auto *zonext = qobject_cast<ZONextPackage *>(package.get());
        QVERIFY(zonext);
        FakeMeasure measure;
        // Has to come before the registration, or the package would not use the fake speeds.
        zonext->setReadSpeedMeasure(measure.function());
        package->registerContentFolder(root() + QStringLiteral("/A"));
        QCOMPARE(package->contentFolders(), QStringList{root() + QStringLiteral("/A")});
        // A speed of 50 gives 4096, so the injected function was really used.
        QCOMPARE(storedValue().at(0).at("preCacheSampleCount").get<int>(), 4096);
        // The package lets the error of the registration through to its caller.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, package->registerContentFolder(root() + QStringLiteral("/none")));
    }
};

// No widgets are used, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(tst_KalrionScanPaths)
#include "tst_kalrionscanpaths.moc"
