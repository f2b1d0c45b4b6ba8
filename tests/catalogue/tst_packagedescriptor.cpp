// Package descriptors are outside input: type, version and id rules, and the checks on ids
// and file names.
#include "catalogue/packagedescriptor.h"
#include "tests/support/testsupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Upper case on purpose: the accepted rows expect the product id in lower case, so a missing
// conversion shows up. The component id is lower case already.
const QString kProduct = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
const QString kComponent = QStringLiteral("cccccccc-0000-4000-8000-000000000002");

// Reuses one path, and WriteOnly truncates what an earlier call left there. The QFile closes and
// flushes on leaving the function, so the content is on disk before the caller reads it.
QString write(const QByteArray &content)
{
    const QString path = testsupport::testRoot() + QStringLiteral("/package.xqjinfo");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

class TestPackageDescriptor : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before each test method and again before each row of a data table, so no
    // package file carries over from one case to the next.
    void init() { testsupport::resetTestRoot(); }

    void descriptor_data()
    {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("productGuid");
        QTest::addColumn<QString>("componentGuid");

        const QString lower = kProduct.toLower();
        // Builds the layout with productGuid and componentGuid. The version is a parameter because
        // the same fields are also tried with versions that don't read them.
        auto v3 = [](const QString &type, int version) {
            return QJsonObject{
                {"type", type}, {"version", version}, {"productGuid", kProduct}, {"componentGuid", kComponent}};
        };
        QTest::newRow("ka v3") << v3("ka", 3) << true << int(ProductType::KALibrary) << lower << kComponent;
        QTest::newRow("ka2 v4") << v3("ka2", 4) << true << int(ProductType::KALibrary) << lower << kComponent;
        QTest::newRow("roompack v3") << v3("roompack", 3) << true << int(ProductType::TALPack) << lower << kComponent;
        QTest::newRow("xqjvks v4") << v3("xqjvks", 4) << true << int(ProductType::XQJVKS) << lower << kComponent;
        // A type without a rule of its own falls back to ZOLibrary, as does a descriptor that
        // gives no type.
        QTest::newRow("other type") << v3("zo", 3) << true << int(ProductType::ZOLibrary) << lower << kComponent;
        // Versions 1 and 5 are accepted, but their ids stay empty: productGuid and componentGuid
        // are read for versions 3 and 4.
        QTest::newRow("version 5 ids ignored") << v3("ka", 5) << true << int(ProductType::KALibrary) << ""
                                               << "";
        QTest::newRow("version 1 ids ignored") << v3("ka", 1) << true << int(ProductType::KALibrary) << ""
                                               << "";
        // Version 2 keeps the same two ids under other names, guid and guid2.
        QTest::newRow("v2 with guid2") << QJsonObject{{"type", "ka"},
                                                      {"version", 2},
                                                      {"guid", kProduct},
                                                      {"guid2", kComponent}}
                                       << true << int(ProductType::KALibrary) << lower << kComponent;
        // Without guid2 the component id is put together from title, description and creation
        // time, joined by underscores. Underscores in the title become spaces and colons in the
        // time become underscores, so 10:11:12 ends as 10_11_12.
        QTest::newRow("v2 made-up id") << QJsonObject{{"version", 2},
                                                      {"guid", kProduct},
                                                      {"title", "Dark_Pads"},
                                                      {"description", "Main"},
                                                      {"created", "2020-01-02 10:11:12"}}
                                       << true << int(ProductType::ZOLibrary) << lower
                                       << "Dark Pads_Main_2020-01-02 10_11_12";
        // The made-up id would contain a path here, so the whole descriptor is refused. The values
        // after false only fill the columns; descriptor() returns before it reads them.
        QTest::newRow("v2 made-up id with a path")
            << QJsonObject{{"version", 2}, {"guid", kProduct}, {"title", "../x"}} << false << 0 << ""
            << "";
        QTest::newRow("product id not a GUID")
            << QJsonObject{{"version", 3}, {"productGuid", "../../etc"}, {"componentGuid", kComponent}} << false << 0
            << ""
            << "";
        QTest::newRow("component id not a GUID")
            << QJsonObject{{"version", 4}, {"productGuid", kProduct}, {"componentGuid", "a/b"}} << false << 0 << ""
            << "";
        // The file holds an empty object. That is still a descriptor, with the fallback type and
        // no ids.
        QTest::newRow("no JSON object") << QJsonObject() << true << int(ProductType::ZOLibrary) << ""
                                        << "";
    }

    void descriptor()
    {
        QFETCH(QJsonObject, json);
        QFETCH(bool, accepted);
        QFETCH(int, type);
        QFETCH(QString, productGuid);
        QFETCH(QString, componentGuid);
        const auto d = readPackageDescriptor(write(QJsonDocument(json).toJson()));
        QCOMPARE(d.has_value(), accepted);
        // A refused descriptor is an empty optional, so the fields below must not be read.
        if (!accepted)
            return;
        QCOMPARE(int(d->productType), type);
        QCOMPARE(d->productGuid, productGuid);
        QCOMPARE(d->componentGuid, componentGuid);
    }

    void filesAndNames()
    {
        // Two of the four entries name a file by a path, one relative and one absolute; the other
        // two give plain file names.
        const QJsonObject json{
            {"type", "xqjvks"},
            {"version", 3},
            {"productGuid", kProduct},
            {"componentGuid", kComponent},
            {"title", "Big_Kit"},
            {"productShortName", "BK"},
            {"update", true},
            {"files",
             QJsonArray{
                 QJsonObject{
                     {"title", "Standard"}, {"file", "Kit.kavolume"}, {"contentVersion", 0}, {"installedSize", 4096.0}},
                 QJsonObject{{"title", "Evil"}, {"file", "../../.profile"}},
                 QJsonObject{{"title", "Abs"}, {"file", "/etc/passwd"}},
                 QJsonObject{{"title", "Patch"}, {"file", "Kit_Update02.kavolume"}, {"contentVersion", 3}}}}};
        const auto d = readPackageDescriptor(write(QJsonDocument(json).toJson()));
        QVERIFY(d);
        QCOMPARE(d->title, QStringLiteral("Big Kit"));
        QCOMPARE(d->shortName, QStringLiteral("BK"));
        QVERIFY(d->update);
        // A file entry with a path is dropped on its own and the rest of the descriptor stays
        // valid, whereas a malformed id refuses the descriptor as a whole.
        QCOMPARE(d->files.size(), 2);
        // The entry says 0, but content versions start at 1, so 0 is raised to 1; the 3 further
        // down is kept.
        QCOMPARE(d->files.at(0).contentVersion, 1);
        QCOMPARE(d->files.at(0).installedSize, 4096);
        // The remaining entries close up in their original order, so the fourth one in the JSON is
        // now at index 1.
        QCOMPARE(d->files.at(1).file, QStringLiteral("Kit_Update02.kavolume"));
        QCOMPARE(d->files.at(1).contentVersion, 3);

        // Text that is not JSON still gives a descriptor, just without files. Only a file that
        // can't be read, as in the next check, gives no value.
        QVERIFY(readPackageDescriptor(write("not json"))->files.isEmpty());
        QVERIFY(!readPackageDescriptor(testsupport::testRoot() + QStringLiteral("/missing.info")));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it for the program to link.
QTEST_GUILESS_MAIN(TestPackageDescriptor)
#include "tst_packagedescriptor.moc"
