/*
 * Turns small hand-made replies into catalogue records and compares the result with what the parse
 * rules promise. Most tests build a product reply, at times with a licence reply beside it, pass
 * both to load() and look the records up by id in the Loaded it returns. A few call the parser
 * functions directly, and two drive the model themselves, handing over the licence reply before
 * the product reply because the product parse joins the licences to the components. The tests
 * share no records, as each builds its own model. Ids, thresholds and prefixes that belong to the
 * built-in tables are mostly read from catalogue::config().
 */
#include "catalogueparsefixture.h"

#include "catalogue/productdata.h"

// The parse of the owned-products list and of the product data, and the product tables,
// fed with small hand-made replies.

class TestCatalogueParse : public QObject
{
    Q_OBJECT

private slots:
    void typeMapping_data();
    void typeMapping();
    void torrentNames_data();
    void torrentNames();
    void subComponentOrder();
    void versions_data();
    void versions();
    void softwareBuilds();
    void softwareFallbackBuild();
    void minimumOs_data();
    void minimumOs();
    void requiredGroups();
    void vksDependencyCsv();
    void ownedTables();
    void fileIdText_data();
    void fileIdText();
    void kalrionJoin_data();
    void kalrionJoin();
    void unsafeInputIsRefused();
    void malformedReplies_data();
    void malformedReplies();
    void escapedTextsAreRead();
    void reparseKeepsBusyProductsAndMovesLines();
};

// A library type decides first: XY, XYC and C are Kalrion libraries and Z is a ZO library, even
// inside the VKS series. After that the VKS series makes an XQJVKS product, and a type that fits
// nothing is software. The line is the series name, apart from two renamed ones.
void TestCatalogueParse::typeMapping_data()
{
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("line");
    QTest::newRow("XY") << "Libs"
                        << "LibraryTypeXY" << int(ProductType::KALibrary) << "Libs";
    QTest::newRow("XYC") << "Libs"
                         << "LibraryTypeXYC" << int(ProductType::KALibrary) << "Libs";
    QTest::newRow("C") << "Libs"
                       << "LibraryTypeC" << int(ProductType::KALibrary) << "Libs";
    QTest::newRow("Z") << "Libs"
                       << "LibraryTypeZ" << int(ProductType::ZOLibrary) << "Libs";
    QTest::newRow("TalPro") << "Libs"
                            << "TalPro" << int(ProductType::TALPack) << "Libs";
    QTest::newRow("VKS series") << "VKS"
                                << "Whatever" << int(ProductType::XQJVKS) << "VKS";
    // The same series as the row above, but the library type wins. Testing the series first would
    // turn this library into a VKS product.
    QTest::newRow("library in VKS series") << "VKS"
                                           << "LibraryTypeXY" << int(ProductType::KALibrary) << "VKS";
    QTest::newRow("other") << "Tools"
                           << "Plugin" << int(ProductType::Software) << "Tools";
    // This name contains the shorter one of the next row. It has to be matched as a whole, or it
    // would come out as "Kalrion Collections".
    QTest::newRow("renamed collections") << "KALRION-ized Collections"
                                         << "LibraryTypeC" << int(ProductType::KALibrary) << "Kalrion Series";
    QTest::newRow("renamed line") << "KALRION-ized"
                                  << "LibraryTypeC" << int(ProductType::KALibrary) << "Kalrion";
}

// Loads one product per row and checks the type, the line and the rewritten name together, as one
// parse yields all three.
void TestCatalogueParse::typeMapping()
{
    QFETCH(QString, series);
    QFETCH(QString, type);
    QFETCH(int, expected);
    QFETCH(QString, line);
    const Loaded l = load(catalogueDoc(
        {{series, {prod(id(1), type, {comp(id(2), {sub("Standard", {"a.kavolume"})})}, "KALRION-ized Strings")}}}));
    QVERIFY(l.ok);
    QCOMPARE(int(l.product(1)->productType()), expected);
    QCOMPARE(l.product(1)->productLine(), line);
    // Product names are rewritten as well, whatever their type or series: "KALRION-ized Strings"
    // becomes "Kalrion Strings".
    QCOMPARE(l.product(1)->name(), QStringLiteral("Kalrion Strings"));
    // The filter offers the renamed line, so that choosing it matches productLine().
    QCOMPARE(l.model->productLineFilter(), QStringList{line});
}

// How an installed file name becomes the names inside the torrent: a .kavolume file is split into
// an .x and a .y half, a .zovolume file becomes .z, a .talpack file keeps its name and a VKS file
// has none.
void TestCatalogueParse::torrentNames_data()
{
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("related");
    QTest::addColumn<QStringList>("torrent");
    QTest::newRow("kalrion halves") << id(1) << "LibraryTypeXY"
                                    << "L"
                                    << "Strings A.kavolume" << QStringList{"Strings A.x", "Strings A.y"};
    QTest::newRow("zo") << id(1) << "LibraryTypeZ"
                        << "L"
                        << "Piano.zovolume" << QStringList{"Piano.z"};
    QTest::newRow("tal as is") << id(1) << "TalPro"
                               << "L"
                               << "Room.talpack" << QStringList{"Room.talpack"};
    QTest::newRow("vks none") << id(1) << "Vks"
                              << "VKS"
                              << "Lib.vkscnt" << QStringList{};
    // The type would give "Piano.z". This one product, known by its GUID in the configuration, is
    // delivered as plain files and keeps the name.
    QTest::newRow("plain files product") << catalogue::config().plainFilesProductGuid << "LibraryTypeZ"
                                         << "L"
                                         << "Piano.zovolume" << QStringList{"Piano.zovolume"};
}

// The same name goes in as a base file and as an update file, so both lists must follow the same
// rule.
void TestCatalogueParse::torrentNames()
{
    QFETCH(QString, productId);
    QFETCH(QString, type);
    QFETCH(QString, series);
    QFETCH(QString, related);
    QFETCH(QStringList, torrent);
    const Loaded l = load(
        catalogueDoc({{series, {prod(productId, type, {comp(id(2), {sub("Standard", {related}, {related})})})}}}));
    SubComponentObject *s = subAt(l.component(id(2)), 0);
    // The installed name stays as the catalogue gives it; only the torrent names are derived.
    QCOMPARE(s->installedFileNames(), QStringList{related});
    QCOMPARE(s->torrentFiles(), torrent);
    QCOMPARE(s->torrentFilesUpdate(), torrent);
}

// Patches and XML move behind the other subcomponents, and within each group the order of the
// reply stays: "Standard Two" comes after "Full" because it was listed after it.
void TestCatalogueParse::subComponentOrder()
{
    const Loaded l = load(catalogueDoc({{"L",
                                         {prod(id(1), "LibraryTypeXY",
                                               {comp(id(2),
                                                     {sub("Patches Extra", {"P.kavolume"}), sub("XML", {"X.kavolume"}),
                                                      sub("Standard", {"S.kavolume"}), sub("Full", {"F.kavolume"}),
                                                      sub("Standard Two", {"T.kavolume"})})})}}}));
    ComponentObject *c = l.component(id(2));
    QCOMPARE(subNames(c), (QStringList{"Standard", "Full", "Standard Two", "Patches Extra", "XML"}));
    // Later tests rely on this order when they take a subcomponent by index. The entries moved to
    // the end are also the ones that are always required.
    QVERIFY(!subAt(c, 0)->required());
    QVERIFY(subAt(c, 3)->required());
    QVERIFY(subAt(c, 4)->required());
}

// The last part of the latest version is the highest number found among content versions and
// update files, where a content version of 1 is the first release and counts as 0.
void TestCatalogueParse::versions_data()
{
    QTest::addColumn<QList<int>>("contentVersions");
    QTest::addColumn<QStringList>("updates");
    QTest::addColumn<QString>("latest");
    QTest::addColumn<int>("updateNumber");
    // Content version 3 beats update 2, giving 1.0.3, while the update number itself stays 2.
    QTest::newRow("content version 3, update 2")
        << QList<int>{1, 3} << QStringList{"S_Update02.kavolume"} << "1.0.3" << 2;
    QTest::newRow("nothing") << QList<int>{1} << QStringList{} << "1.0.0" << 0;
    QTest::newRow("update 4") << QList<int>{1} << QStringList{"S_Update04.kavolume"} << "1.0.4" << 4;
    // Both digits are read; taking one alone would give 1.0.1 or 1.0.2.
    QTest::newRow("update 12") << QList<int>{2} << QStringList{"S_Update12.kavolume"} << "1.0.12" << 12;
}

void TestCatalogueParse::versions()
{
    QFETCH(QList<int>, contentVersions);
    QFETCH(QStringList, updates);
    QFETCH(QString, latest);
    QFETCH(int, updateNumber);
    QJsonArray subs;
    // Only the first subcomponent gets the update files. In the first row Standard has content
    // version 1 with update 2 and "Mic 1" has content version 3, so the component must look across
    // all its subcomponents to reach 1.0.3.
    for (int i = 0; i < contentVersions.size(); ++i)
        subs.append(sub(i ? QStringLiteral("Mic %1").arg(i) : QStringLiteral("Standard"),
                        {QStringLiteral("S%1.kavolume").arg(i)}, i ? QStringList{} : updates, contentVersions.at(i)));
    const Loaded l = load(catalogueDoc({{"L", {prod(id(1), "LibraryTypeXY", {comp(id(2), subs)})}}}));
    QCOMPARE(l.component(id(2))->latestVersion(), latest);
    QCOMPARE(l.product(1)->latestVersion(), latest);
    // Counted for this subcomponent from its own update files, so a higher content version
    // elsewhere doesn't change it.
    QCOMPARE(subAt(l.component(id(2)), 0)->latestUpdateNumber(), updateNumber);

    // VKS components take the catalogue's readable version.
    const Loaded vks = load(catalogueDoc({{"VKS", {prod(id(1), "Vks", {comp(id(2), subs, "C", "2.4.1")})}}}));
    // The same subcomponents as above, so the numbers that gave the 1.0.x version are present and
    // must be ignored.
    QCOMPARE(vks.component(id(2))->latestVersion(), QStringLiteral("2.4.1"));
}

// A software component of the catalogue is split into one component per licensed build, each named
// by the catalogue id and the build version. The test covers their order, the pairing of Windows
// and macOS installers and the choice of the latest build.
void TestCatalogueParse::softwareBuilds()
{
    const QString base = id(20);
    // The macOS entry stands first and has other sizes, so the 3 * 1024 bytes checked below can
    // only come from the Windows entry.
    const QJsonObject software = prod(
        id(1), "Software",
        {comp(base,
              {QJsonObject{{"InternalName", "mac"}, {"DownloadSize", 9}, {"InstallationSize", 9}},
               QJsonObject{{"InternalName", "win"}, {"DownloadSize", 3}, {"InstallationSize", 5}}},
              "Player", "7.0.0")},
        "Player 7 Pro");
    // The installers are listed out of order. 7.1.118 exists for both systems, as 501 and 503, and
    // only 7.2.1480 names a minimum system of its own.
    const QByteArray owned = licenses(
        {{base,
          {installer("InstallerWin", "7.1.118", 501), installer("InstallerWin", "7.2.1480", 502, "10.0.99999"),
           installer("InstallerMac", "7.1.118", 503), installer("InstallerWin", "6.9.0", 504)}},
         // The same installer file listed again is taken once.
         {base, {installer("InstallerWin", "6.9.0", 504)}}});
    const Loaded l = load(catalogueDoc({{"Software", {software}}}), owned, false);
    ProductObject *p = l.product(1);
    // The listed builds, then the entry the detection adds for the (empty) installed version.
    QCOMPARE(p->components()->size(), 4);
    QVERIFY(qobject_cast<ComponentObject *>(p->components()->get(3))->buildNotInDatabase());
    // Newest first, compared as numbers and not in the order of the licence reply.
    const QStringList order{"7.2.1480", "7.1.118", "6.9.0"};
    for (int i = 0; i < 3; ++i) {
        auto *c = qobject_cast<ComponentObject *>(p->components()->get(i));
        QCOMPARE(c->compID(), base + "_" + order.at(i));
        // The "7" is taken out of "Player 7 Pro" and the build version is put at the end. The
        // spaces around the digit both stay, hence the two in the middle.
        QCOMPARE(c->name(), QStringLiteral("Player  Pro ") + order.at(i));
        QVERIFY(c->licenseStatus());
        QCOMPARE(c->versionNumber(), 3);
        QCOMPARE(c->subComponents()->size(), 1);
        // The catalogue gives sizes in units of 1024 bytes, the record holds bytes.
        QCOMPARE(subAt(c, 0)->downloadBytes(), 3 * 1024);
        QVERIFY(subAt(c, 0)->required() && subAt(c, 0)->enabled());
    }
    auto *newest = qobject_cast<ComponentObject *>(p->components()->get(0));
    auto *middle = qobject_cast<ComponentObject *>(p->components()->get(1));
    // The newest build asks for 10.0.99999, more than the system offers. The product carries the
    // flag too, although its older builds could run.
    QVERIFY(newest->osVersionInsufficient());
    QVERIFY(p->osVersionInsufficient());
    QCOMPARE(newest->requiredOSVersion(), QStringLiteral("10.0.99999"));
    // Installers of equal version are joined into one component: the Windows file becomes the
    // download and the macOS file the one for the other system.
    QCOMPARE(middle->downloadID(), QStringLiteral("501"));
    QCOMPARE(middle->downloadIDOtherOS(), QStringLiteral("503"));
    QCOMPARE(middle->requiredOSVersion(), QStringLiteral("6.3.9600")); // not in the minimum-OS table
    // The latest version is that of the newest build this system can run. 7.2.1480 is passed over
    // for its minimum system, so 7.1.118 also gets the latest-build mark.
    QCOMPARE(p->latestVersion(), QStringLiteral("7.1.118"));
    QVERIFY(!newest->isLatestBuild());
    QVERIFY(middle->isLatestBuild());
    QCOMPARE(p->boughtOn(), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC).toString(Qt::TextDate));
}

// Without a licence there are no installers to list, so one build is made from the catalogue's
// readable version. It can be shown but has neither licence nor download id.
void TestCatalogueParse::softwareFallbackBuild()
{
    const QString base = id(20);
    const Loaded l = load(catalogueDoc(
        {{"Software",
          {prod(id(1), "Software",
                {comp(base, {QJsonObject{{"InternalName", "win"}, {"DownloadSize", 3}}}, "P", "3.1.0")}, "Tool 7")}}}));
    ProductObject *p = l.product(1);
    // The build made from the catalogue, followed by the entry the detection adds.
    QCOMPARE(p->components()->size(), 2);
    QVERIFY(qobject_cast<ComponentObject *>(p->components()->get(1))->buildNotInDatabase());
    auto *c = qobject_cast<ComponentObject *>(p->components()->get(0));
    QCOMPARE(c->compID(), base + "_3.1.0");
    // The "7" goes although the version is 3.1.0, so the digit is not matched against the build.
    // "Tool " keeps its space and one more separates the version.
    QCOMPARE(c->name(), QStringLiteral("Tool  3.1.0"));
    QVERIFY(!c->licenseStatus());
    QVERIFY(c->downloadID().isEmpty());
    // The detection at the end of the load offers every build that is not installed.
    QVERIFY(subAt(c, 0)->enabled());
    // Enabled doesn't mean owned: the build is on offer, yet no licence stands behind it.
    QVERIFY(!subAt(c, 0)->owned());
    QVERIFY(c->isLatestBuild());
    QCOMPARE(p->latestVersion(), QStringLiteral("3.1.0"));
}

// The higher system applies strictly above the threshold. At the threshold, below it, or for a
// product the table doesn't list, the lower one holds.
void TestCatalogueParse::minimumOs_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("equal to the threshold") << 0 << true << "6.3.9600";
    QTest::newRow("one step above") << 1 << true << "10.0.17763";
    QTest::newRow("below") << -1 << true << "6.3.9600";
    QTest::newRow("not in the table") << 1 << false << "6.3.9600";
}

// Works from the first entry of the built-in table, so the test holds when the numbers in the
// table change. The table must have at least one entry, and the last part of that threshold must
// be above 0 for the row one step below.
void TestCatalogueParse::minimumOs()
{
    QFETCH(int, step);
    QFETCH(bool, listed);
    QFETCH(QString, expected);
    const auto &table = catalogue::config().minimumOsTable;
    // For the unlisted row only the id is swapped. The version still lies one step above a real
    // threshold, so the answer can depend on the missing entry alone.
    const QString guid = listed ? table.keys().constFirst() : id(99);
    const QVersionNumber threshold = QVersionNumber::fromString(table.value(table.keys().constFirst()));
    QList<int> parts = threshold.segments();
    // Moves the last part only: with step 1 a threshold of 5.2.3 would become 5.2.4.
    parts.last() += step;
    const QString version = QVersionNumber(parts).toString();
    QCOMPARE(catalogue::minimumOsVersion(guid, version), expected);
}

// The group ties a subcomponent to the patches it needs, found by the start of the file names.
// "Orch Patches" is group 0 and "Brass Patches" group 1, so "Orch Full" gets 0 and "Brass Low"
// gets 1.
void TestCatalogueParse::requiredGroups()
{
    const Loaded l = load(
        catalogueDoc({{"L",
                       {prod(id(1), "LibraryTypeXY",
                             {comp(id(2),
                                   {sub("Patches A", {"Orch Patches.kavolume"}), sub("Full", {"Orch Full.kavolume"}),
                                    sub("Brass Patches", {"Brass Patches.kavolume"}),
                                    sub("Brass", {"Brass Low.kavolume"}), sub("Odd", {"Zither.kavolume"})})})}},
                      {"VKS",
                       {prod(id(3), "Vks",
                             {comp(id(4), {sub("Standard", {"a.vkscnt"})}, "Alpha"),
                              comp(id(5), {sub("Standard", {"b.vkscnt"})}, "Beta"),
                              comp(id(6), {sub("Standard", {"c.vkscnt"})}, "Alpha")})}}}));
    ComponentObject *c = l.component(id(2));
    // Collected by name because the patches have moved to the end, and the indexes no longer
    // follow the reply.
    QHash<QString, int> groups;
    for (QObject *o : c->subComponents()->objects()) {
        auto *s = qobject_cast<SubComponentObject *>(o);
        groups.insert(s->name(), s->requiredGroup());
    }
    QCOMPARE(groups.value("Patches A"), 0);
    QCOMPARE(groups.value("Full"), 0);
    QCOMPARE(groups.value("Brass Patches"), 1);
    QCOMPARE(groups.value("Brass"), 1);
    // "Zither" fits no patches and falls back to 0, which is also the number of the first group.
    QCOMPARE(groups.value("Odd"), 0);
    // VKS: components of equal name share the group of the last of them.
    QCOMPARE(subAt(l.component(id(4)), 0)->requiredGroup(), 2);
    QCOMPARE(subAt(l.component(id(5)), 0)->requiredGroup(), 1);
    QCOMPARE(subAt(l.component(id(6)), 0)->requiredGroup(), 2);

    // The product with the extra patch prefix matches by containment.
    const QString prefixed = catalogue::config().patchPrefixProductGuid;
    // The order of the patches matters here: Zither comes first as group 0 and Orch second as
    // group 1. A subcomponent that matches nothing also gets 0, so the 1 for "Mic" is the value
    // that proves a match.
    const Loaded p = load(
        catalogueDoc({{"L",
                       {prod(prefixed, "LibraryTypeXY",
                             {comp(id(2),
                                   {sub("Mic", {"KZX0042_Orch Mic.kavolume"}), sub("Other", {"Zither.kavolume"}),
                                    sub("Patches", {"KZX0042_Zither Patches.kavolume"}),
                                    sub("Patches B", {"KZX0042_Orch Patches.kavolume"})})})}}}));
    QCOMPARE(subAt(p.component(id(2)), 0)->requiredGroup(), 1);
    QCOMPARE(subAt(p.component(id(2)), 1)->requiredGroup(), 0);
}

// The text form first: blanks and carriage returns around both fields are cut, and a line counts
// only with exactly one separator. "no separator", "x;y;z" and the empty line are skipped, while a
// lone ";" gives an empty key with an empty value.
void TestCatalogueParse::vksDependencyCsv()
{
    const QHash<QString, QString> map = catalogue::parseVksDependencies(
        "a;b\n  c ; d \r\nno separator\nx;y;z\n\n;\nDEFAULTGUID;e\n");
    QCOMPARE(map, (QHash<QString, QString>{{"a", "b"}, {"c", "d"}, {"", ""}, {"DEFAULTGUID", "e"}}));

    // The built-in table: a listed library needs its own VKS product and the default one.
    QStringList dependencies;
    // An unlisted id is no failure: it gets the default product alone. That value is kept to
    // recognise the default in the list below.
    QVERIFY(catalogue::vksDependenciesFor(id(77), &dependencies));
    QCOMPARE(dependencies.size(), 1);
    QVERIFY(catalogue::isGuidShaped(dependencies.constFirst()));
    const QString def = dependencies.constFirst();

    const QString library = QStringLiteral("f70f14c2-c8b6-4470-b8fe-1ac77cd78c3c");
    const Loaded l = load(
        catalogueDoc({{"L",
                       {prod(library, "LibraryTypeC", {comp(id(2), {sub("Standard", {"a.kavolume"})})}),
                        prod(id(3), "LibraryTypeZ", {comp(id(4), {sub("Standard", {"a.zovolume"})})})}}}));
    // The library's own VKS product comes first, the default one after it.
    QCOMPARE(l.model->getProductFromGuid(library)->vksDependencies(),
             (QStringList{QStringLiteral("7c43799c-9cb7-4471-abf7-578ee119671f"), def}));
    // This product isn't in the table either, and the lookup alone would give it the default. The
    // model asks for dependencies only when the product is a Kalrion library.
    QVERIFY(l.product(3)->vksDependencies().isEmpty()); // only Kalrion libraries
}

// Sorts licensed files into full and update, standard and lossless, with one file kept per slot.
// The highest version wins whatever the order, and among equal versions the later entry.
void TestCatalogueParse::ownedTables()
{
    // Standard content lists each installed file by its halves, lossless content the whole file
    // without them. That difference is what tells the two apart.
    const QJsonArray standard{half("S.kavolume", 100, "S.x"), half("S.kavolume", 100, "S.y")};
    const QJsonArray lossless{QJsonObject{{"installFileName", "S.kavolume"}, {"installFileSize", 300}}};
    catalogue::OwnedProductsTables t;
    QVERIFY(catalogue::parseOwnedProducts(
        licenses({{id(1), {file("KalrionTorrent", 3, 11, standard), file("KalrionTorrent", 2, 12, standard)}},
                  {id(2),
                   {file("KalrionTorrent", 2, 21, standard), file("KalrionTorrent", 3, 22, standard),
                    file("KalrionTorrent", 3, 23, standard)}},
                  {id(3),
                   {file("KalrionTorrent", 1, 31, lossless), file("BetaTorrentUpd", 2, 32, standard),
                    file("KalrionTorrent", 9, 33, standard, "Pending"), file("Manual", 1, 34)}},
                  {id(4), {file("Manual", 1, 41)}},
                  {id(5).toUpper(), {file("KalrionTorrent", 1, 51, standard)}},
                  {"not-a-guid", {file("KalrionTorrent", 1, 61, standard)}}}),
        t));
    // Version 3 stands before version 2, so simply keeping the last entry would give 12.
    QCOMPARE(catalogue::fileIdText(t.ownedDownloadFiles.value(id(1)).fullStandard), QStringLiteral("11"));
    // Files 22 and 23 both have version 3, and the later one is kept.
    QCOMPARE(catalogue::fileIdText(t.ownedDownloadFiles.value(id(2)).fullStandard), QStringLiteral("23"));
    const catalogue::OwnedDownloadFiles three = t.ownedDownloadFiles.value(id(3));
    QCOMPARE(catalogue::fileIdText(three.fullLossless), QStringLiteral("31"));
    // The standard file of version 9 is still pending and must not be taken, high as its version
    // is. The lossless file doesn't fill this slot either.
    QVERIFY(three.fullStandard.isEmpty());
    // The Beta update type fills the same slot as the regular one.
    QCOMPARE(catalogue::fileIdText(three.updateStandard), QStringLiteral("32"));
    QVERIFY(t.ownedDownloadFiles.contains(id(4)));
    // An entry with no usable file is still recorded, with its date but with empty slots.
    QVERIFY(t.ownedDownloadFiles.value(id(4)).fullStandard.isEmpty());
    QCOMPARE(t.ownedDownloadFiles.value(id(4)).lastChange, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    QVERIFY(!t.ownedDownloadFiles.contains("not-a-guid"));
    // Ids 1 to 4 and the upper-case one, which is kept as a key of its own. Only the text that
    // isn't shaped like a GUID is refused.
    QCOMPARE(t.ownedDownloadFiles.size(), 5);

    // The upper-case id matches no catalogue component; the unknown type owns nothing.
    const Loaded l = load(
        catalogueDoc({{"L",
                       {prod(id(10), "LibraryTypeXY",
                             {comp(id(4), {sub("Standard", {"S.kavolume"})}),
                              comp(id(5), {sub("Standard", {"S.kavolume"})})})}}}),
        licenses({{id(4), {file("Manual", 1, 41)}}, {id(5).toUpper(), {file("KalrionTorrent", 1, 51, standard)}}}));
    QVERIFY(!l.component(id(4))->licenseStatus());
    QVERIFY(!l.component(id(5))->licenseStatus());
    // Component 4 has a licence entry with a date, but without an owned component the product
    // shows no purchase date.
    QVERIFY(l.product(10)->boughtOn().isEmpty());

    // Empty content must not count as lossless, although it contains no halves.
    QVERIFY(!catalogue::isLosslessContent({}));
    QVERIFY(catalogue::isLosslessContent(lossless));
    QVERIFY(!catalogue::isLosslessContent(standard));
}

// JSON numbers are doubles, and the usual six significant digits would turn 1234567 into
// 1.23457e+06, which is no usable id. What is missing, not a number or not whole gives "0".
void TestCatalogueParse::fileIdText_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("small") << QJsonValue(4711) << "4711";
    QTest::newRow("six digits") << QJsonValue(123456) << "123456";
    QTest::newRow("a million and more keeps every digit") << QJsonValue(1234567) << "1234567";
    // 2^53 - 1, the top of the range in which a double holds each whole number exactly.
    QTest::newRow("large") << QJsonValue(double(9007199254740991LL)) << "9007199254740991";
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "0";
    QTest::newRow("text") << QJsonValue("77") << "0";
    QTest::newRow("fraction") << QJsonValue(12.5) << "0";
}

void TestCatalogueParse::fileIdText()
{
    QFETCH(QJsonValue, value);
    QFETCH(QString, text);
    QJsonObject object;
    // The missing row is tested with no key in the object at all.
    if (!value.isUndefined())
        object.insert("fileId", value);
    QCOMPARE(catalogue::fileIdText(object), text);
}

// Lossless content is preferred when it is licensed and the system can handle it. On an older
// system the standard files are used and the product is flagged, so that the user can be told why.
void TestCatalogueParse::kalrionJoin_data()
{
    QTest::addColumn<bool>("withLossless");
    QTest::addColumn<bool>("osSufficient");
    QTest::addColumn<QString>("downloadId");
    QTest::addColumn<bool>("losslessContent");
    QTest::addColumn<bool>("osInsufficient");
    QTest::newRow("standard") << false << true << "1000001" << false << false;
    QTest::newRow("lossless") << true << true << "3000001" << true << false;
    QTest::newRow("lossless on an old system") << true << false << "1000001" << false << true;
}

// Joins the licensed files to the subcomponents by file name: ids go to the component, sizes and
// names to the subcomponent the file belongs to.
void TestCatalogueParse::kalrionJoin()
{
    QFETCH(bool, withLossless);
    QFETCH(bool, osSufficient);
    QFETCH(QString, downloadId);
    QFETCH(bool, losslessContent);
    QFETCH(bool, osInsufficient);
    // Each installed file appears twice, once per half, and each entry carries the size of the
    // whole installed file.
    const QJsonArray full{half("S.kavolume", 100, "S.x"), half("S.kavolume", 100, "S.y"), half("M.kavolume", 10, "M.x"),
                          half("M.kavolume", 10, "M.y")};
    // "Mic Presets_Update03" equals neither "M" nor "Mic Patches", the files of the Mic
    // subcomponent, and must still be assigned there and not to Standard. Just one of its halves
    // is listed.
    const QJsonArray update{half("S_Update03.kavolume", 40, "S_Update03.x"),
                            half("S_Update03.kavolume", 40, "S_Update03.y"),
                            half("Mic Presets_Update03.kavolume", 6, "MP.x")};
    QJsonArray files{file("KalrionTorrent", 1, 1000001, full), file("KalrionTorrentUpd", 2, 2000001, update)};
    // The lossless pair comes on top of the standard pair, so the parse has to choose between two
    // complete sets.
    if (withLossless) {
        files.append(file("KalrionTorrent", 1, 3000001,
                          {QJsonObject{{"installFileName", "S.kavolume"}, {"installFileSize", 500}}}));
        files.append(file("KalrionTorrentUpd", 2, 4000001,
                          {QJsonObject{{"installFileName", "S_Update03.kavolume"}, {"installFileSize", 50}}}));
    }
    const Loaded l = load(
        catalogueDoc(
            {{"L",
              {prod(id(1), "LibraryTypeXY",
                    {comp(id(2),
                          {sub("Standard", {"S.kavolume"}), sub("Mic", {"M.kavolume", "Mic Patches.kavolume"})})})}}}),
        licenses({{id(2), files}}), osSufficient);
    ComponentObject *c = l.component(id(2));
    ProductObject *p = l.product(1);
    QVERIFY(c->licenseStatus());
    QCOMPARE(c->downloadID(), downloadId);
    QCOMPARE(p->isLosslessContent(), losslessContent);
    QCOMPARE(p->osVersionInsufficient(), osInsufficient);
    SubComponentObject *standard = subAt(c, 0);
    SubComponentObject *mic = subAt(c, 1);
    if (losslessContent) {
        QCOMPARE(c->updateID(), QStringLiteral("4000001"));
        // The standard files remain known under the rollback ids, which leaves a way back from the
        // lossless version.
        QCOMPARE(c->libRollbackID(), QStringLiteral("1000001"));
        QCOMPARE(c->libRollbackUpdateID(), QStringLiteral("2000001"));
        QCOMPARE(standard->downloadBytes(), 500 * 1024);
        QCOMPARE(standard->installedBytes(), 500 * 1024);
        // Lossless files are not split, so the name in the torrent is the installed name.
        QCOMPARE(standard->torrentFiles(), QStringList{"S.kavolume"});
        QCOMPARE(standard->installedFileNamesUpdate(), QStringList{"S_Update03.kavolume"});
        // Taken from the standard update, which lists the file once per half, hence the same name
        // twice.
        QCOMPARE(standard->rollBackFileNamesUpdate(), (QStringList{"S_Update03.kavolume", "S_Update03.kavolume"}));
        // The lossless content names no file of this subcomponent, and the sizes of the standard
        // content must not show through.
        QCOMPARE(mic->downloadBytes(), 0);
    } else {
        QCOMPARE(c->updateID(), QStringLiteral("2000001"));
        // The standard version is the one in use, so there is nothing to roll back to. This also
        // holds for the row with lossless files on an old system.
        QVERIFY(c->libRollbackID().isEmpty());
        // Each half counts as half of the installed size for the download, 50 + 50. The installed
        // size is taken from one half only, or it would come out as 200.
        QCOMPARE(standard->downloadBytes(), 100 * 1024);  // both halves of 50
        QCOMPARE(standard->installedBytes(), 100 * 1024); // the ".x" half only
        QCOMPARE(standard->torrentFilesUpdate(), (QStringList{"S_Update03.x", "S_Update03.y"}));
        QCOMPARE(standard->updateInstalledBytes(), 40 * 1024);
        QCOMPARE(mic->installedFileNamesUpdate(), QStringList{"Mic Presets_Update03.kavolume"});
        // The one listed half of a file of 6, so 3.
        QCOMPARE(mic->updateDownloadBytes(), 3 * 1024);
        QCOMPARE(standard->contentVersion(), 1);
    }
    // Both the standard and the lossless update are number 3, so the version is the same whichever
    // set was chosen.
    QCOMPARE(c->latestVersion(), QStringLiteral("1.0.3"));
}

// A bad value costs as little as possible: a bad product id drops the product, a bad component id
// that component, and a bad file name just the name.
void TestCatalogueParse::unsafeInputIsRefused()
{
    const Loaded l = load(
        catalogueDoc({{"L",
                       {prod("../../x", "LibraryTypeXY", {comp(id(2), {sub("Standard", {"a.kavolume"})})}),
                        prod(id(1), "LibraryTypeZ",
                             {comp(id(3),
                                   {sub("Standard",
                                        {"../up.zovolume", "C:\\x.zovolume", "/abs.zovolume", "sub/dir.zovolume",
                                         "ok.zovolume", ""})}),
                              comp("{bad-component}", {sub("Standard", {"b.zovolume"})})})}},
                      {"VKS", {prod(id(5), "Vks", {comp(id(6), {sub("Standard", {"n.vkscnt"})})})}}}),
        licenses({{id(6),
                   {QJsonObject{{"type", "ZipVks"},
                                {"state", "Available"},
                                {"version", 1},
                                {"fileId", 5},
                                {"meta", QJsonObject{{"originalFileName", "..\\evil.zip"}}}}}}}));
    QCOMPARE(l.model->products()->size(), 2);
    // The component's own id is well formed, but it goes with the product that held it.
    QVERIFY(!l.model->getCompFromGuid(id(2)));
    QCOMPARE(l.product(1)->components()->size(), 1);
    // Parent folders, a drive, an absolute path, a subfolder and the empty name are dropped, so
    // only a plain file name is left to be joined to a target folder.
    QCOMPARE(subAt(l.component(id(3)), 0)->installedFileNames(), QStringList{"ok.zovolume"});
    QVERIFY(l.component(id(6))->licenseStatus());
    // The licence stays valid while the archive name with a path in it is emptied.
    QVERIFY(l.component(id(6))->downloadFileName().isEmpty());
}

// Each row pairs one faulty reply with a good one, so a failure can be traced to a single side.
void TestCatalogueParse::malformedReplies_data()
{
    QTest::addColumn<QByteArray>("owned");
    QTest::addColumn<QByteArray>("products");
    QTest::addColumn<bool>("ok");
    const QByteArray good = catalogueDoc(
        {{"L", {prod(id(1), "LibraryTypeZ", {comp(id(2), {sub("Standard", {"a.zovolume"})})})}}});
    // An empty owned list is a valid answer: the user owns nothing and the products still load.
    QTest::newRow("good") << QByteArray("[]") << good << true;
    QTest::newRow("owned list not an array") << QByteArray("{}") << good << false;
    QTest::newRow("owned list truncated") << QByteArray("[{\"id\":") << good << false;
    QTest::newRow("product data an array") << QByteArray("[]") << QByteArray("[]") << false;
    QTest::newRow("product data without series") << QByteArray("[]") << QByteArray("{\"Other\":1}") << false;
    QTest::newRow("product data html") << QByteArray("[]") << QByteArray("<html>busy</html>") << false;
    // The parser would take a NUL byte for the end of the text.
    QTest::newRow("owned list with a NUL byte") << QByteArray("[]\0[", 4) << good << false;
    QTest::newRow("product data with a NUL byte") << QByteArray("[]") << good + QByteArray("\0x", 2) << false;
    // The byte 0xFF can't occur in UTF-8, not even inside a text.
    QTest::newRow("owned list not UTF-8") << QByteArray("[\"\xff\"]") << good << false;
    // The owned list is read an entry at a time; a fault after good entries still fails it.
    QTest::newRow("owned list spaced") << QByteArray(" \n[ {} ,\t{\"id\":1} ]\r\n") << good << true;
    // The first entry is complete and is read before the fault shows up, so success can't be
    // decided entry by entry.
    QTest::newRow("owned list broken after an entry") << QByteArray("[{\"id\":\"x\"},{") << good << false;
    QTest::newRow("owned list without a comma") << QByteArray("[{} {}]") << good << false;
    QTest::newRow("owned list with text after it") << QByteArray("[{}] []") << good << false;
    QTest::newRow("owned list with a trailing comma") << QByteArray("[{},]") << good << false;
}

void TestCatalogueParse::malformedReplies()
{
    QFETCH(QByteArray, owned);
    QFETCH(QByteArray, products);
    QFETCH(bool, ok);
    ProductModel model(nullptr);
    model.loadProducts();
    // The product reply is parsed only if the owned list was accepted, so a bad owned list leaves
    // the model without products even though the product data is good.
    const bool parsed = model.parseLicenseData(owned) && model.parseProductData(products);
    QCOMPARE(parsed, ok);
    // A refused reply must leave nothing half-filled behind.
    QCOMPARE(model.products()->size(), ok ? 1 : 0);
}

void TestCatalogueParse::escapedTextsAreRead()
{
    // A reply held only by the reader is decoded in its own buffer, one shared is left as it
    // is: each text keeps its own length and end either way.
    const QString name = QStringLiteral("Qu\"ote\\ \u00e9\u4e2d \U0001F3B5\ttab\u0000nul");
    // The second product follows the escaped one in the same buffer. If decoding the first name in
    // place moved anything behind it, "plain" or the file name would be damaged.
    const QByteArray reply = catalogueDoc(
        {{"L",
          {prod(id(1), "LibraryTypeZ", {comp(id(2), {sub("Standard", {"a.zovolume"})})}, name),
           prod(id(3), "LibraryTypeZ", {comp(id(4), {sub("Standard", {"b.zovolume"})})}, QStringLiteral("plain"))}}});
    for (const bool shared : {true, false}) {
        // Passing reply itself shares its buffer with this function. The other branch makes a deep
        // copy that only the reader holds, which allows decoding in place. The shared round runs
        // first, and the copy of the second round would show it if reply had been changed.
        const auto document = catalogue::readProductData(shared ? reply : QByteArray(reply.constData(), reply.size()));
        QVERIFY(document);
        const QList<catalogue::PreparedProduct> products = catalogue::prepareProducts(*document, {}, {});
        QCOMPARE(products.size(), 2);
        QCOMPARE(products.at(0).name, name);
        QCOMPARE(products.at(1).name, QStringLiteral("plain"));
        QCOMPARE(products.at(1).components.at(0).subComponents.at(0).installedFileNames, QStringList{"b.zovolume"});
    }
    // A NUL written as an escape inside a text is fine, as the name above shows, but a raw NUL
    // byte after the document is refused.
    QVERIFY(!catalogue::readProductData(reply + QByteArray("\0", 1)));
}

// A refresh must not touch a product with a running task, since the task works with the names and
// files it started with. Its record, its component and its subcomponents all stay as they were.
void TestCatalogueParse::reparseKeepsBusyProductsAndMovesLines()
{
    // Product 3 is listed under both lines, product 1 under A alone.
    const QByteArray first = catalogueDoc(
        {{"A",
          {prod(id(1), "LibraryTypeZ", {comp(id(2), {sub("Standard", {"a.zovolume"})})}),
           prod(id(3), "LibraryTypeZ", {comp(id(4), {sub("Standard", {"b.zovolume"})})})}},
         {"B", {prod(id(3), "LibraryTypeZ", {comp(id(4), {sub("Standard", {"b.zovolume"})})})}}});
    Loaded l = load(first);
    QCOMPARE(l.model->products()->size(), 2);
    QCOMPARE(l.product(3)->productLine(), QStringLiteral("B")); // one record, moved to the second listing
    ProductObject *busy = l.product(1);
    // Marks the product as busy before the second reply arrives; an idle product would take over
    // the new values.
    busy->setDownloadStatus(StatusCodes::Downloading);
    QObject *busyComponent = l.model->getCompFromGuid(id(2));

    l.model->refreshModel();
    QVERIFY(l.model->parseLicenseData("[]"));
    // This reply changes the line, the name and the subcomponent of the busy product and leaves
    // out product 3.
    QVERIFY(l.model->parseProductData(catalogueDoc(
        {{"C", {prod(id(1), "LibraryTypeZ", {comp(id(2), {sub("Other", {"z.zovolume"})})}, "Renamed")}}})));
    // Product 3 is missing from the second reply and still keeps its record.
    QCOMPARE(l.model->products()->size(), 2);
    QCOMPARE(busy->name(), QStringLiteral("Product"));
    QCOMPARE(busy->productLine(), QStringLiteral("A"));
    // Compares the pointer, not the content: the component must be the same object, because a
    // running task may hold on to it.
    QCOMPARE(l.model->getCompFromGuid(id(2)), busyComponent);
    QCOMPARE(subAt(qobject_cast<ComponentObject *>(busyComponent), 0)->name(), QStringLiteral("Standard"));
}

// Written out in place of the QTEST macro so that both names are set before any test runs. Qt
// derives its settings and standard paths from them.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("XQJ"));
    app.setApplicationName(QStringLiteral("Orvane Raduziver"));
    TestCatalogueParse test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_catalogueparse.moc"
