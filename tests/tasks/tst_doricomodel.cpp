// The Dorico presets against the test double: endpoints with their marks, the default
// template, presets saved, loaded and deleted, the playback template file, legacy templates,
// the removal of what the wizard wrote, the new-endpoint check and the changelog.
#include "doricomodelsets.h"

// QObject has to stay the first base for moc. One fixture serves the whole run: initTestCase
// starts the service once, and init resets the state before each test function and again before
// each data row, so rows cannot influence one another through files or settings.
class TestDoricoModel : public QObject, DoricoModelSets
{
    Q_OBJECT

private slots:
    void initTestCase() { fx.start(); }
    void init() { fx.reset(); }

    // The served priorities are M 5, B 10, C 20, A 30, D 40 and E 50, so ascending order gives M B
    // C A D E across the products. E stays in the list although the catalogue has no record of its
    // product.
    void loadsEndpointsSortedWithTheirMarks()
    {
        serveStandardSet();
        auto model = fx.makeModel();
        // Watches the list for inconsistent row signals while it fills. In Warning mode a breach
        // is logged and does not fail the test.
        QAbstractItemModelTester tester(model->doricoEndpoints(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy ready(model.get(), &DoricoModel::modelReadyChanged);
        QVERIFY(Fixture::load(*model));
        QVERIFY(model->modelReady());
        // A successful load signals readiness once; the failing load further down signals twice,
        // since the flag is taken back.
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ids(*model), QStringList({"M", "B", "C", "A", "D", "E"}));
        // The served name holds the replaced word twice, "KA-ized Strings KA-ized", so replacing
        // just the first occurrence would fail here.
        QCOMPARE(endpoint(*model, "A")->endPointName(), QStringLiteral("Studio Strings Studio"));
        QVERIFY(endpoint(*model, "B")->lowResource());
        QCOMPARE(endpoint(*model, "C")->instrumentGroup(), QStringLiteral("Brass"));
        QCOMPARE(endpoint(*model, "C")->instrumentInfo(), QStringLiteral("Info C"));

        // owned / installed: the group member stands for the key; a shop product is neither.
        const QList<std::tuple<QString, bool, bool>> marks{{"A", true, true},   {"B", true, true}, {"C", false, false},
                                                           {"D", false, false}, {"M", true, true}, {"E", false, false}};
        for (const auto &[id, owned, installed] : marks) {
            QVERIFY2(endpoint(*model, id)->productOwned() == owned, qPrintable(id));
            QVERIFY2(endpoint(*model, id)->productInstalled() == installed, qPrintable(id));
        }

        // Without presets: the default template selects the installed endpoints but the excluded product's.
        QCOMPARE(model->currentDoricoPreset(), QStringLiteral("XQJ Default Template"));
        QCOMPARE(model->currentDoricoPresetDescription(),
                 QStringLiteral("A template with the currently installed products selected."));
        QStringList enabled;
        for (const DoricoObject *e : endpoints(*model)) {
            if (e->enabled())
                enabled.append(e->endPointConfigID());
        }
        QCOMPARE(enabled, QStringList({"B", "A"}));
        // A finished load stores the number of endpoints, six here. The check for new endpoints
        // later compares against this value.
        QCOMPARE(QSettings().value(settingskeys::doricoCount).toInt(), 6);
        QCOMPARE(QSettings().value(settingskeys::lastDoricoPreset).toString(), QStringLiteral("XQJ Default Template"));
    }

    // Installed and Update give both marks, NotInstalled and PartlyInstalled give owned alone, and
    // Shop gives neither. The last two rows fix the matching: a member of another group does not
    // count, and ids are compared with regard to case.
    void statusGivesOwnedAndInstalled_data()
    {
        QTest::addColumn<QString>("catalogueId");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("owned");
        QTest::addColumn<bool>("installed");
        QTest::newRow("key installed") << kKey << int(StatusCodes::Installed) << true << true;
        QTest::newRow("member update") << kMember << int(StatusCodes::Update) << true << true;
        QTest::newRow("last member not installed")
            << dorico::productGroups().at(0).last() << int(StatusCodes::NotInstalled) << true << false;
        QTest::newRow("member partly installed") << kMember << int(StatusCodes::PartlyInstalled) << true << false;
        QTest::newRow("member shop") << kMember << int(StatusCodes::Shop) << false << false;
        QTest::newRow("other group's member")
            << dorico::productGroups().at(1).at(1) << int(StatusCodes::Installed) << false << false;
        QTest::newRow("group member in upper case")
            << kMember.toUpper() << int(StatusCodes::Installed) << false << false;
    }

    void statusGivesOwnedAndInstalled()
    {
        QFETCH(QString, catalogueId);
        QFETCH(int, status);
        // The endpoint is served under the group key while the catalogue holds just the row's id,
        // so for the member rows the marks can come solely from the group lookup.
        fx.service->setDoricoMetadata(kKey, QJsonArray{record("A", 1)});
        fx.addProduct(catalogueId, StatusCodes::Value(status));
        auto model = fx.makeModel();
        QVERIFY(Fixture::load(*model));
        QTEST(endpoint(*model, "A")->productOwned(), "owned");
        QTEST(endpoint(*model, "A")->productInstalled(), "installed");
    }

    void laterLoadsSkipKnownIdsAndAppendNewOnes()
    {
        serveStandardSet();
        auto model = fx.makeModel();
        QVERIFY(Fixture::load(*model));
        // A mark set by hand shows whether the later load keeps the existing object; replacing C
        // would lose it.
        endpoint(*model, "C")->setEnabled(true);
        // The next reply repeats the known ids and brings F (1) and G twice (0).
        fx.service->setDoricoMetadata(
            kOther, QJsonArray{record("C", 20), record("D", 40), record("F", 1), record("G", 0), record("G", 0)});
        // refreshModel asks the service again even though the model is loaded, whereas createModel
        // would send nothing then.
        model->refreshModel();
        QVERIFY(QTest::qWaitFor([&] { return !model->modelLoading(); }, 10000));
        // New endpoints are sorted among themselves, G 0, G 0, F 1, and go behind the old ones; a
        // full sort would put G first. Both G stay, because ids are checked against those known
        // before this reply and not within it.
        QCOMPARE(ids(*model), QStringList({"M", "B", "C", "A", "D", "E", "G", "G", "F"}));
        QVERIFY(endpoint(*model, "C")->enabled());
        // Six known endpoints plus G, G and F make nine; the stored count follows the list,
        // duplicates included.
        QCOMPARE(QSettings().value(settingskeys::doricoCount).toInt(), 9);
    }

    // The second call falls into the running load and the third comes after it; neither may send a
    // request of its own.
    void twoCallsSendOneRequest()
    {
        serveStandardSet();
        auto model = fx.makeModel();
        model->createModel();
        model->createModel();
        QVERIFY(QTest::qWaitFor([&] { return !model->modelLoading(); }, 10000));
        model->createModel(); // loaded: nothing more
        // Gives a wrongly sent request time to reach the service before the log is counted.
        QTest::qWait(50);
        QCOMPARE(fx.service->server().count(QStringLiteral("/data/products/info")), 1);
        // Sent without the access token.
        QVERIFY(!fx.service->server().requests().constLast().hasHeader("Authorization"));
    }

    // The rows cover a bad status, a damaged encoding, a body that is not JSON, and valid JSON
    // whose top level is an array instead of an object. All must end in the same popup.
    void failedOrUndecodableRepliesAreFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("corruptBrotli");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << false << QByteArray("{}");
        QTest::newRow("cut-short brotli") << 0 << true << QByteArray();
        QTest::newRow("not json") << 200 << false << QByteArray("<html>maintenance</html>");
        QTest::newRow("json array") << 200 << false << QByteArray("[1, 2]");
    }

    void failedOrUndecodableRepliesAreFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, corruptBrotli);
        QFETCH(QByteArray, body);
        serveStandardSet();
        // A stored count that a failure must leave alone. Were it overwritten with 0, the next
        // check for new endpoints would report old ones as new.
        QSettings().setValue(settingskeys::doricoCount, 3);
        fakeservice::Fault fault;
        fault.status = status;
        fault.body = body;
        fault.corruptBrotli = corruptBrotli;
        // The fault answers one request, so the second load below gets the real data and shows
        // that a failure does not block later attempts.
        fault.times = 1;
        fx.service->server().setFault(QStringLiteral("/data/products/info"), fault);
        auto model = fx.makeModel();
        QSignalSpy popup(model.get(), &DoricoModel::openCustomPopup);
        QSignalSpy ready(model.get(), &DoricoModel::modelReadyChanged);
        QVERIFY(Fixture::load(*model));
        QCOMPARE(popup.count(), 1);
        QCOMPARE(popup.at(0).at(0).toString(),
                 QStringLiteral("There was an error on getting the data from the server."));
        QVERIFY(!model->modelReady());
        QCOMPARE(ready.count(), 2); // set at the start, cleared by the failure
        QCOMPARE(model->doricoEndpoints()->size(), 0);
        QCOMPARE(QSettings().value(settingskeys::doricoCount).toInt(), 3);
        // The next call tries again.
        QVERIFY(Fixture::load(*model));
        QCOMPARE(model->doricoEndpoints()->size(), 6);
    }

    // The endpoint is taken out and put back so that it ends at the target index, and the ones
    // between shift by one: moving c from 2 to 5 turns abcdefg into abdefcg. A target past the end
    // means the last place, while a source outside 0 to 6 changes nothing.
    void swapMovesOneEndpoint_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        QTest::newRow("down") << 2 << 5 << "abdefcg";
        QTest::newRow("up") << 5 << 2 << "abfcdeg";
        QTest::newRow("same place") << 3 << 3 << "abcdefg";
        QTest::newRow("past the end") << 1 << 99 << "acdefgb";
        QTest::newRow("source outside") << 7 << 0 << "abcdefg";
        QTest::newRow("negative source") << -1 << 0 << "abcdefg";
    }

    void swapMovesOneEndpoint()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        serveSeven();
        auto model = fx.makeModel();
        QAbstractItemModelTester tester(model->doricoEndpoints(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        QVERIFY(Fixture::load(*model));
        model->swapDoricoPrio(from, to);
        QTEST(ids(*model).join(QString()), "order");
        // Priorities never change.
        QCOMPARE(endpoint(*model, "c")->priority(), 3);
    }

    // The first block saves a preset and then drops its model. The second acts as a later run on
    // the same files and settings, since init does not run in between, with changed priorities and
    // one more endpoint.
    void presetRoundTripPlacesNewEndpointAtItsInitialIndex()
    {
        serveSeven();
        {
            auto model = fx.makeModel();
            QVERIFY(Fixture::load(*model));
            model->swapDoricoPrio(4, 0); // e a b c d f g
            model->swapDoricoPrio(6, 1); // e g a b c d f
            select(*model, {"g", "c"});
            model->setCurrentDoricoPreset(QStringLiteral("Mine"));
            model->setCurrentDoricoPresetDescription(QStringLiteral("For the strings"));
            QSignalSpy presets(model.get(), &DoricoModel::doricoPresetsChanged);
            QVERIFY(model->saveDoricoPreset());
            QCOMPARE(model->currentDoricoPreset(), QStringLiteral("XQJ Mine"));
            QCOMPARE(model->doricoPresets(), QStringList{"XQJ Mine"});
            QCOMPARE(presets.count(), 1);
            const QJsonObject saved = QJsonDocument::fromJson(presetBytes("XQJ Mine")).object();
            QCOMPARE(saved.value("presetDescription").toString(), QStringLiteral("For the strings"));
            // The selection is saved in list order, so g comes before c, whatever order select
            // received.
            QCOMPARE(saved.value("selectedEndpoints").toArray(), QJsonArray({"g", "c"}));
            // Sorting is stored as the priorities in list order: e g a b c d f becomes 5, 7, 1, 2,
            // 3, 4, 6. Priorities thus identify endpoints in the file.
            QCOMPARE(saved.value("endpointSorting").toArray(), QJsonArray({5, 7, 1, 2, 3, 4, 6}));
        }
        // A later run: a new endpoint n (priority 2.5 -> 3 between b and c) appeared.
        QJsonArray records;
        // Priorities are multiplied by ten to leave room for n at 25, between b at 20 and c at 30.
        for (int i = 0; i < 7; ++i)
            records.append(record(QString(QChar(u'a' + i)), (i + 1) * 10));
        fx.service->setDoricoMetadata(kKey, records);
        fx.service->setDoricoMetadata(kOther, QJsonArray{record("n", 25)});
        // Opening for writing truncates the saved preset, which is rewritten with the tenfold
        // priorities so that they match the records again. The extra 999 belongs to no endpoint
        // and has to be ignored.
        QFile file(dorico::presetFilePath("XQJ Mine"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"presetDescription": "For the strings", "selectedEndpoints": ["g", "c"],
                      "endpointSorting": [50, 70, 10, 20, 30, 40, 60, 999]})");
        file.close();

        auto model = fx.makeModel();
        // The load reports the last used preset but does not apply it: the order is still the
        // sorted one afterwards, and the test loads the preset itself. The name was stored by the
        // first block, and 0 fits the single preset in the list.
        QSignalSpy last(model.get(), &DoricoModel::loadLastDoricoPreset);
        QVERIFY(Fixture::load(*model));
        QCOMPARE(ids(*model).join(QString()), QStringLiteral("abncdefg"));
        QCOMPARE(last.count(), 1);
        QCOMPARE(last.at(0).at(0).toInt(), 0);
        model->loadDoricoPreset(QStringLiteral("XQJ Mine"));
        // The known endpoints return to the saved order e g a b c d f, and n, which the preset
        // does not mention, goes in at index 2, where the sorted list abncdefg had it. The result
        // is egnabcdf.
        QCOMPARE(ids(*model).join(QString()), QStringLiteral("egnabcdf"));
        QCOMPARE(model->currentDoricoPresetDescription(), QStringLiteral("For the strings"));
        QStringList enabled;
        for (const DoricoObject *e : endpoints(*model)) {
            if (e->enabled())
                enabled.append(e->endPointConfigID());
        }
        QCOMPARE(enabled, QStringList({"g", "c"}));
        // A missing preset changes nothing.
        model->loadDoricoPreset(QStringLiteral("XQJ Nothing"));
        QCOMPARE(model->currentDoricoPreset(), QStringLiteral("XQJ Mine"));
    }

    // A name that does not begin with "XQJ" gets "XQJ " in front. The test for the prefix ignores
    // case and needs no space after it, so "xqjStrings" is kept as typed. Single dots are allowed;
    // two in a row are refused.
    void namingRule_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("anySelected");
        QTest::addColumn<QString>("saved"); // empty: refused
        QTest::addColumn<QString>("message");
        const QString refused = QStringLiteral(
            "A template name must not contain \"/\", \"\\\", \"..\" or control characters.");
        QTest::newRow("prefixed") << "Strings" << true << "XQJ Strings"
                                  << "";
        QTest::newRow("lower-case prefix kept") << "xqjStrings" << true << "xqjStrings"
                                                << "";
        QTest::newRow("mixed-case prefix kept") << "XqJ Brass" << true << "XqJ Brass"
                                                << "";
        QTest::newRow("dots in the name") << "v1.2 final" << true << "XQJ v1.2 final"
                                          << "";
        QTest::newRow("slash") << "a/b" << true << "" << refused;
        QTest::newRow("backslash") << "a\\b" << true << "" << refused;
        QTest::newRow("dot dot") << "..hidden" << true << "" << refused;
        QTest::newRow("control character") << "tab\tname" << true << "" << refused;
        QTest::newRow("empty") << "" << true << ""
                               << "Please set a template name first.";
        QTest::newRow("nothing selected") << "Strings" << false << ""
                                          << "Please select at least one product.";
    }

    void namingRule()
    {
        QFETCH(QString, typed);
        QFETCH(bool, anySelected);
        QFETCH(QString, saved);
        QFETCH(QString, message);
        serveSeven();
        auto model = fx.makeModel();
        QVERIFY(Fixture::load(*model));
        select(*model, anySelected ? QStringList{"b"} : QStringList{});
        model->setCurrentDoricoPreset(typed);
        QSignalSpy popup(model.get(), &DoricoModel::openCustomPopup);
        // An empty saved column doubles as the expected refusal, so the return value is checked
        // against it directly.
        QCOMPARE(model->saveDoricoPreset(), !saved.isEmpty());
        if (saved.isEmpty()) {
            QCOMPARE(popup.count(), 1);
            QCOMPARE(popup.at(0).at(0).toString(), message);
            // A refused save must leave nothing on disk, neither a preset nor the templates'
            // parent folder.
            QVERIFY(dorico::presetNames().isEmpty());
            QVERIFY(!QFileInfo::exists(steinbergAppDataPath()));
            return;
        }
        QCOMPARE(popup.count(), 0);
        QCOMPARE(model->currentDoricoPreset(), saved);
        QCOMPARE(dorico::presetNames(), QStringList{saved});
        // The overwrite question asks about the name a save writes.
        model->setCurrentDoricoPreset(typed);
        QVERIFY(model->doricoPresetExists());
        // One more letter gives a name no file has: "Strings" is found as "XQJ Strings",
        // "Stringsx" is not.
        model->setCurrentDoricoPreset(typed + QStringLiteral("x"));
        QVERIFY(!model->doricoPresetExists());
        // The listed name loads.
        auto second = fx.makeModel();
        // A second model knows nothing of the first, so what it lists and loads has come from the
        // saved file.
        QVERIFY(Fixture::load(*second));
        QCOMPARE(second->doricoPresets(), QStringList{saved});
        second->loadDoricoPreset(saved);
        QCOMPARE(second->currentDoricoPreset(), saved);
    }

    // Presets in subfolders of the presets folder are listed too, each name once, and load;
    // a name that cannot be a folder's and other files are not listed. Removing what the
    // wizard wrote takes the nested presets as well.
    void listsPresetsOfSubfolders()
    {
        testsupport::writeFileBytes(dorico::presetFilePath("XQJ One"), R"({"presetDescription": "top"})");
        testsupport::writeFileBytes(doricoPresetsPath() + "sub/XQJ Nested.json", R"({"presetDescription": "nested"})");
        testsupport::writeFileBytes(doricoPresetsPath() + "sub/deeper/XQJ One.json",
                                    R"({"presetDescription": "deeper"})");
        testsupport::writeFileBytes(doricoPresetsPath() + "XQJ Notes.txt", "{}");
        testsupport::writeFileBytes(doricoPresetsPath() + "XQJ a..b.json", "{}");
        QCOMPARE(dorico::presetNames(), (QStringList{"XQJ One", "XQJ Nested"}));

        auto model = fx.makeModel();
        // No endpoints are loaded here; a preset's description is applied without them.
        model->loadDoricoPreset(QStringLiteral("XQJ Nested"));
        QCOMPARE(model->currentDoricoPresetDescription(), QStringLiteral("nested"));
        model->loadDoricoPreset(QStringLiteral("XQJ One")); // the folder's own file comes first
        QCOMPARE(model->currentDoricoPresetDescription(), QStringLiteral("top"));

        model->removeDoricoTemplates();
        QVERIFY(dorico::presetNames().isEmpty());
        QVERIFY(QFileInfo::exists(doricoPresetsPath() + "XQJ Notes.txt"));
    }

    // The id is the name in lower case with one underscore for each space, so the double space in
    // "My  Template" becomes two. In the description & and < are escaped, > stays as it is, and
    // the control character \x01 is dropped because XML 1.0 does not allow it. Entries follow the
    // list order: selecting c and a writes a first.
    void templateFileBytes_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("two entries")
            << QStringList{"c", "a"}
            << QByteArray(
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<playbackTemplateSpec>\n"
                   "    <fileVersion>1.1000</fileVersion>\n"
                   "    <playbackTemplateSpecID>playbacktemplate.user.xqj_my__template</playbackTemplateSpecID>\n"
                   "    <name>XQJ My  Template</name>\n"
                   "    <creator/>\n"
                   "    <description>Bass &amp;&lt;Cellos></description>\n"
                   "    <version>1</version>\n"
                   "    <entries array=\"true\">\n"
                   "        <entry>\n"
                   "            <instrumentFamilies/>\n"
                   "            <instruments/>\n"
                   "            <endpointConfig>\n"
                   "                <configID>a</configID>\n"
                   "            </endpointConfig>\n"
                   "        </entry>\n"
                   "        <entry>\n"
                   "            <instrumentFamilies/>\n"
                   "            <instruments/>\n"
                   "            <endpointConfig>\n"
                   "                <configID>c</configID>\n"
                   "            </endpointConfig>\n"
                   "        </entry>\n"
                   "    </entries>\n"
                   "</playbackTemplateSpec>\n");
        // Without a selection the template is still written, with entries as an empty element,
        // whereas saving a preset refuses in that case.
        QTest::newRow("no entries")
            << QStringList{}
            << QByteArray(
                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                   "<playbackTemplateSpec>\n"
                   "    <fileVersion>1.1000</fileVersion>\n"
                   "    <playbackTemplateSpecID>playbacktemplate.user.xqj_my__template</playbackTemplateSpecID>\n"
                   "    <name>XQJ My  Template</name>\n"
                   "    <creator/>\n"
                   "    <description>Bass &amp;&lt;Cellos></description>\n"
                   "    <version>1</version>\n"
                   "    <entries array=\"true\"/>\n"
                   "</playbackTemplateSpec>\n");
    }

    void templateFileBytes()
    {
        QFETCH(QStringList, selected);
        QFETCH(QByteArray, expected);
        serveSeven();
        auto model = fx.makeModel();
        QVERIFY(Fixture::load(*model));
        select(*model, selected);
        model->setCurrentDoricoPreset(QStringLiteral("XQJ My  Template"));
        model->setCurrentDoricoPresetDescription(QStringLiteral("Bass &<Cellos>\x01"));
        // An old file is replaced in place.
        testsupport::writeFileBytes(dorico::templateFile("Dorico 4", "XQJ My  Template"), QByteArray(5000, 'x'));
        model->saveDoricoTemplate();
        for (const QString &version : doricoVersionNames()) {
            // The path is spelled out instead of taken from dorico::templateFile, so the folder
            // layout itself is tested, once for each version name.
            const QString path = steinbergAppDataPath() + version
                + "/PlaybackTemplateSpecs/XQJ My  Template/playbacktemplatespec.xml";
            QCOMPARE(testsupport::readFileBytes(path), expected);
        }
    }

    void deletingRemovesPresetAndTemplates()
    {
        serveSeven();
        auto model = fx.makeModel();
        QVERIFY(Fixture::load(*model));
        select(*model, {"a"});
        model->setCurrentDoricoPreset(QStringLiteral("XQJ Gone"));
        QVERIFY(model->saveDoricoPreset());
        // Something of the user's own beside the template keeps one folder.
        testsupport::writeFileBytes(dorico::templateFolder("Dorico 6", "XQJ Gone") + "/notes.txt", "mine");
        // Deletion goes by the current preset name, which stays in place afterwards. A version's
        // folder disappears when nothing else is in it; the notes file keeps the one for Dorico 6,
        // where just the template file goes.
        model->deleteDoricoPreset();
        QVERIFY(!QFile::exists(dorico::presetFilePath("XQJ Gone")));
        QVERIFY(model->doricoPresets().isEmpty());
        QCOMPARE(model->currentDoricoPreset(), QStringLiteral("XQJ Gone"));
        QVERIFY(!QFileInfo::exists(dorico::templateFolder("Dorico 5", "XQJ Gone")));
        QVERIFY(!QFileInfo::exists(dorico::templateFile("Dorico 6", "XQJ Gone")));
        QVERIFY(QFileInfo::exists(dorico::templateFolder("Dorico 6", "XQJ Gone") + "/notes.txt"));
    }

    // Needs no loaded endpoints: old templates are recognised by their names on disk. Removal is
    // bound to the list of legacy names, so "XQJ Mine" under the same Dorico version survives.
    void legacyTemplatesFoundAndRemoved()
    {
        auto model = fx.makeModel();
        QVERIFY(!model->isOldDoricoInstalled());
        const QString name = dorico::legacyTemplateNames().at(7);
        testsupport::writeFileBytes(dorico::templateFile("Dorico 5", name), "<old/>");
        testsupport::writeFileBytes(dorico::templateFile("Dorico 5", "XQJ Mine"), "<mine/>");
        QVERIFY(model->isOldDoricoInstalled());
        model->removeOldDorico();
        QVERIFY(!model->isOldDoricoInstalled());
        QVERIFY(!QFileInfo::exists(dorico::templateFolder("Dorico 5", name)));
        QVERIFY(QFileInfo::exists(dorico::templateFile("Dorico 5", "XQJ Mine")));
    }

    void removingTemplatesDeletesOnlyBelowTheDoricoFolder()
    {
        auto model = fx.makeModel();
        testsupport::writeFileBytes(dorico::presetFilePath("XQJ One"), "{}");
        testsupport::writeFileBytes(dorico::templateFile("Dorico 4", "XQJ One"), "<t/>");
        const QString inside = steinbergAppDataPath() + "Dorico 5/EndpointConfigs/x/endpointconfig.xml";
        const QString outside = testsupport::testRoot() + "/precious.txt";
        // The text of this path begins with the allowed folder, yet its two ".." steps lead to the
        // folder above it. A comparison of prefixes without resolving the path first would delete
        // the file.
        const QString sneaky = steinbergAppDataPath() + "Dorico 5/../../precious2.txt";
        testsupport::writeFileBytes(inside, "x");
        testsupport::writeFileBytes(outside, "keep");
        testsupport::writeFileBytes(QDir::cleanPath(sneaky), "keep");
        // The install log holds one path per line, and the removal reads it to learn what to
        // delete. Entries that lead outside the allowed folder must be passed over without
        // stopping the rest.
        testsupport::writeFileBytes(doricoInstallLogPath(),
                                    (inside + "\n" + outside + "\n" + sneaky + "\nrelative.txt\n").toUtf8());
        model->removeDoricoTemplates();
        QVERIFY(!QFileInfo::exists(dorico::presetFilePath("XQJ One")));
        QVERIFY(!QFileInfo::exists(dorico::templateFolder("Dorico 4", "XQJ One")));
        QVERIFY(!QFileInfo::exists(inside));
        // The folder emptied by the deletion goes too, not just the file.
        QVERIFY(!QFileInfo::exists(QFileInfo(inside).path()));
        QVERIFY(QFileInfo::exists(outside));
        QVERIFY(QFileInfo::exists(QDir::cleanPath(sneaky)));
        QVERIFY(!QFileInfo::exists(doricoInstallLogPath()));
    }

    void installedMarkFollowsTheGroup()
    {
        serveStandardSet();
        auto model = fx.makeModel();
        QVERIFY(Fixture::load(*model));
        ProductObject product;
        // This is another member of the group than the one in the catalogue, index 5 instead of 3.
        // Its status alone clears the mark for A and B, although the catalogue still has kMember
        // as installed.
        product.setProductID(dorico::productGroups().at(0).at(5));
        product.setStatus(StatusCodes::NotInstalled);
        model->updateProductInstalled(&product);
        QVERIFY(!endpoint(*model, "A")->productInstalled());
        QVERIFY(!endpoint(*model, "B")->productInstalled());
        // A lost installation changes the installed mark alone; ownership and the user's selection
        // stay.
        QVERIFY(endpoint(*model, "A")->productOwned());
        QVERIFY(endpoint(*model, "A")->enabled());
        product.setStatus(StatusCodes::Update);
        model->updateProductInstalled(&product);
        QVERIFY(endpoint(*model, "A")->productInstalled());
        QVERIFY(!endpoint(*model, "C")->productInstalled());
        // Null must be accepted; reaching the end of the test is the check.
        model->updateProductInstalled(nullptr);
    }

    // M is included here although the default template leaves it out: selecting all looks at the
    // installed mark and nothing else. C, D and E stay off because they are not installed.
    void selectAllTakesInstalledEndpointsOnly()
    {
        serveStandardSet();
        auto model = fx.makeModel();
        QVERIFY(Fixture::load(*model));
        model->selectAllDoricoEndpoints(true);
        QStringList enabled;
        for (const DoricoObject *e : endpoints(*model)) {
            if (e->enabled())
                enabled.append(e->endPointConfigID());
        }
        QCOMPARE(enabled, QStringList({"M", "B", "A"}));
        QVERIFY(model->oneDoricoEndpointSelected());
        model->selectAllDoricoEndpoints(false);
        QVERIFY(!model->oneDoricoEndpointSelected());
    }

    void resetDropsEndpointsAndLateReplies()
    {
        serveStandardSet();
        testsupport::writeFileBytes(dorico::presetFilePath("XQJ One"), "{}");
        auto model = fx.makeModel();
        QVERIFY(Fixture::load(*model));
        // Created after the load, so the single signal counted below is readiness being withdrawn
        // by the reset.
        QSignalSpy ready(model.get(), &DoricoModel::modelReadyChanged);
        model->resetModel();
        QCOMPARE(ready.count(), 1);
        QCOMPARE(model->doricoEndpoints()->size(), 0);
        QCOMPARE(model->doricoPresets(), QStringList{"XQJ One"});
        // A reply of the earlier sign-in that arrives after the reset adds nothing.
        fakeservice::Fault slow;
        slow.delayMs = 300;
        // With the reply held back for 300 ms, the reset surely falls into the running request,
        // and the 600 ms wait leaves time for the late reply to arrive and be discarded.
        fx.service->server().setFault(QStringLiteral("/data/products/info"), slow);
        model->createModel();
        model->resetModel();
        QTest::qWait(600);
        QCOMPARE(model->doricoEndpoints()->size(), 0);
        fx.service->server().clearFaults();
        // After a reset createModel sends a request again, although the model had been loaded
        // before.
        QVERIFY(Fixture::load(*model));
        QCOMPARE(model->doricoEndpoints()->size(), 6);
        QCOMPARE(model->doricoPresets(), QStringList{"XQJ One"});
    }

    // Without a stored count the comparison uses 67. A report needs strictly more records than the
    // count, so 67 stays silent and 68 reports; fewer than stored, 3 against 4, is no news either.
    void newEndpointCheck_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QVariant>("storedCount");
        QTest::addColumn<bool>("reported");
        QTest::newRow("default, equal") << 67 << QVariant() << false;
        QTest::newRow("default, more") << 68 << QVariant() << true;
        QTest::newRow("stored, more") << 5 << QVariant(4) << true;
        QTest::newRow("stored, fewer") << 3 << QVariant(4) << false;
    }

    void newEndpointCheck()
    {
        QFETCH(int, records);
        QFETCH(QVariant, storedCount);
        QJsonArray list;
        for (int i = 0; i < records; ++i)
            list.append(record(QStringLiteral("dup"), i)); // duplicates count too
        fx.service->setDoricoMetadata(kKey, list);
        // An invalid QVariant stands for "nothing stored": the key is left unwritten so that the
        // default applies.
        if (storedCount.isValid())
            QSettings().setValue(settingskeys::doricoCount, storedCount);
        auto model = fx.makeModel();
        QFETCH(bool, reported);
        QSignalSpy changed(model.get(), &DoricoModel::newDoricoEndpointsAvailableChanged);
        model->checkNewDoricoEndpointsAvailable();
        if (reported) {
            // A report has to come as a signal, so the wait ends as soon as it arrives and the
            // five seconds are just the upper limit.
            QVERIFY(changed.wait(5000));
        } else {
            // Nothing reports a check that found nothing new: give the reply time to arrive.
            QTest::qWait(300);
        }
        QCOMPARE(model->newDoricoEndpointsAvailable(), reported);
    }

    // Headings drop by two levels: "##" gives h4 instead of h2 and "###" gives h5 instead of h3.
    // The sample mixes \r\n and \n, so both line endings are covered.
    void changelogHeadingsAreSmaller()
    {
        fx.service->setChangelog(ServiceSettings::doricoResourcesGuid(),
                                 QStringLiteral("## 2.0\r\nNew endpoints\n### Fixes\n- one"));
        auto model = fx.makeModel();
        QSignalSpy changed(model.get(), &DoricoModel::doricoChangelogChanged);
        model->updateDoricoChangelog();
        QVERIFY(changed.wait(5000));
        const QString html = model->doricoChangelog();
        QVERIFY2(html.contains("<h4>2.0</h4>") && html.contains("<h5>Fixes</h5>"), qPrintable(html));
        // Looks at an opening tag of one level and a closing tag of the other, so a replacement
        // that handled just one side of a tag would show.
        QVERIFY(!html.contains("<h2>") && !html.contains("</h3>"));

        fx.service->server().setFault(QStringLiteral("/data/products/changelog"), fakeservice::Fault{500});
        // A failed update replaces the earlier text with the error message and signals the change,
        // so the old changelog does not remain.
        model->updateDoricoChangelog();
        QVERIFY(changed.wait(5000));
        QCOMPARE(model->doricoChangelog(), QStringLiteral("Error on loading data."));
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestDoricoModel)
#include "tst_doricomodel.moc"
