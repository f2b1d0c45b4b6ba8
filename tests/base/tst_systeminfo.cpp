/*
 * Checks the description of the computer through its two sources: query answers handed in as JSON
 * bytes, and registry keys written by the test itself. Before each row, init resets the test root
 * and drops the faked answers, so a row has to set up all it needs. The tables hold the input and
 * the expected result, and the function of the same name feeds the input in and compares. The
 * tests of the real queries and of the identifier set no fake and check just the form of the
 * result.
 */
#include "base/systeminfo.h"
#include "platform/registry.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

namespace {

// The path ends in a separator so that writeEntries can append the subkey name directly.
const QString uninstallKey = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

// Uninstall entries, each a subkey with its values.
using Entries = QList<QPair<QString, QVariantMap>>;

// QVERIFY and QCOMPARE return from this helper only. After a failure here the calling test is
// marked as failed but still runs on.
void writeEntries(const Entries &entries)
{
    for (const auto &[subkey, values] : entries) {
        const auto key = platform::openRegistryKey(uninstallKey + subkey);
        QVERIFY(key);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            key->setValue(it.key(), it.value());
        // The values are written out before the code under test opens the key by itself, and the
        // status checked next then covers the writing too.
        key->sync();
        QCOMPARE(key->status(), QSettings::NoError);
    }
}

// Leaves InstallLocation out altogether when no location is passed. An empty but non-null text
// still creates the value, which keeps the rows "no location" and "empty location" apart.
QVariantMap named(const QString &displayName, const QString &location = QString())
{
    QVariantMap values{{QStringLiteral("DisplayName"), displayName}};
    if (!location.isNull())
        values.insert(QStringLiteral("InstallLocation"), location);
    return values;
}

} // namespace

// The computer's description: the query answers in their JSON shapes, the registry tests and
// the identifier.
class tst_SystemInfo : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before every data row, not just once per test function.
    void init()
    {
        testsupport::resetTestRoot();
        // No value means no fake at all, which differs from an empty hash. realQueries depends on
        // this to reach the machine's own answers.
        setFakeCimQueries(std::nullopt);
    }

    // Runs after a failed row as well, so a fake does not outlive a test that returned early.
    void cleanup() { setFakeCimQueries(std::nullopt); }

    // The answer may be a single object or an array of objects. Whatever cannot be read gives an
    // empty list, not an error.
    void names_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one object") << QByteArray(R"({"Name": "Realtek Audio", "Status": "OK"})")
                                    << QStringList{"Realtek Audio"};
        QTest::newRow("array") << QByteArray("[\n  {\"Name\": \"GPU A\"},\n  {\"Name\": \"GPU B\"}\n]\n")
                               << QStringList{"GPU A", "GPU B"};
        // Elements that are no object, have no Name or have a Name that is not a text are passed
        // over one by one: of these five, A and B remain.
        QTest::newRow("array with elements without a name")
            << QByteArray(R"([{"Name": "A"}, {"Caption": "x"}, 7, {"Name": 5}, {"Name": "B"}])")
            << QStringList{"A", "B"};
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("garbage") << QByteArray("Get-CimInstance : not recognized") << QStringList();
        // The text has to parse as a whole. The first element is complete here, yet A is not
        // returned.
        QTest::newRow("cut off") << QByteArray(R"([{"Name": "A"}, {"Na)") << QStringList();
        QTest::newRow("a bare text") << QByteArray(R"("Name")") << QStringList();
    }

    // Sends the same answer through the parser directly and through the three getters on top of
    // it. Processor and graphics names are joined to one text, so the row "array" gives "GPU A //
    // GPU B", while audio devices stay a list.
    void names()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, names);
        QCOMPARE(cimNames(json), names);
        setFakeCimQueries(QHash<QString, QByteArray>{{QStringLiteral("Win32_Processor"), json},
                                                     {QStringLiteral("Win32_VideoController"), json},
                                                     {QStringLiteral("Win32_SoundDevice"), json}});
        QCOMPARE(cpuName(), names.join(QStringLiteral(" // ")));
        QCOMPARE(gpuNames(), names.join(QStringLiteral(" // ")));
        QCOMPARE(audioDeviceNames(), names);
    }

    // A missing caption becomes an empty text, but a missing, empty or non-text version becomes
    // "Unknown".
    void operatingSystem_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("version");
        QTest::newRow("object") << QByteArray(R"({"Caption": "Debian GNU/Linux 12", "Version": "12"})")
                                << "Debian GNU/Linux 12"
                                << "12";
        QTest::newRow("no version") << QByteArray(R"({"Caption": "Rolling"})") << "Rolling"
                                    << "Unknown";
        QTest::newRow("empty version") << QByteArray(R"({"Caption": "X", "Version": ""})") << "X"
                                       << "Unknown";
        // The number 10 is not converted to a text.
        QTest::newRow("version not a text") << QByteArray(R"({"Version": 10})") << ""
                                            << "Unknown";
        // Unlike the name queries, this one takes a single object only; an array is refused even
        // with one element.
        QTest::newRow("array") << QByteArray(R"([{"Caption": "A", "Version": "1"}])") << ""
                               << "Unknown";
        QTest::newRow("empty") << QByteArray() << ""
                               << "Unknown";
        QTest::newRow("garbage") << QByteArray("{oops") << ""
                                 << "Unknown";
    }

    void operatingSystem()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, caption);
        QFETCH(QString, version);
        setFakeCimQueries(QHash<QString, QByteArray>{{QStringLiteral("Win32_OperatingSystem"), json}});
        QCOMPARE(osCaption(), caption);
        QCOMPARE(osVersion(), version);
    }

    // This machine's own answers come through the same shapes.
    void realQueries()
    {
        QVERIFY(!cpuName().isEmpty());
        QVERIFY(!osCaption().isEmpty());
        QVERIFY(!totalRamText().isEmpty());
        // A leading zero would mean that no memory was found or that too large a unit was chosen.
        QVERIFY(!totalRamText().startsWith(QLatin1Char('0')));
    }

    // The product name may stand anywhere in DisplayName, with the same upper and lower case.
    // Other values of the entry do not count, as the Publisher row shows.
    void dorico_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<bool>("installed");
        QTest::newRow("no uninstall key") << Entries{} << false;
        QTest::newRow("name with a version")
            << Entries{{"{A}", named("Other Product")}, {"Dorico5_is1", named("Steinberg Dorico 5")}} << true;
        QTest::newRow("part of a longer name") << Entries{{"x", named("The Steinberg Dorico Elements")}} << true;
        QTest::newRow("lower case") << Entries{{"x", named("steinberg dorico 5")}} << false;
        QTest::newRow("no display name") << Entries{{"x", {{"Publisher", "Steinberg Dorico"}}}} << false;
    }

    void dorico()
    {
        QFETCH(Entries, entries);
        QFETCH(bool, installed);
        writeEntries(entries);
        QCOMPARE(isDoricoInstalled(), installed);
    }

    // An entry counts when its name is equal to the searched one and its InstallLocation is an
    // existing folder.
    void veltraneHost_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<bool>("found");
        // Only the path is put together here. The data function runs before init resets the root,
        // so the test function creates the folder for each row.
        const QString existing = testsupport::testRoot() + QStringLiteral("/Veltrane Host");
        const QString gone = testsupport::testRoot() + QStringLiteral("/deleted");
        const QString kk = QStringLiteral("XQJ Veltrane Host");
        QTest::newRow("installed") << Entries{{"KK", named(kk, existing)}} << true;
        QTest::newRow("folder deleted") << Entries{{"KK", named(kk, gone)}} << false;
        QTest::newRow("no location") << Entries{{"KK", named(kk)}} << false;
        QTest::newRow("empty location") << Entries{{"KK", named(kk, QStringLiteral(""))}} << false;
        QTest::newRow("name must match exactly")
            << Entries{{"KK", named(kk + QStringLiteral(" 3"), existing)}} << false;
        // The search ends at the first entry with that name, in key order.
        QTest::newRow("first match decides")
            << Entries{{"A-KK", named(kk, gone)}, {"B-KK", named(kk, existing)}} << false;
        // The folder of the first entry exists, but its name differs, so the search goes on to B.
        QTest::newRow("earlier entries of other names are passed")
            << Entries{{"A", named(QStringLiteral("XQJ Kalrion Player"), existing)}, {"B", named(kk, existing)}}
            << true;
        QTest::newRow("no entries") << Entries{} << false;
    }

    void veltraneHost()
    {
        QFETCH(Entries, entries);
        QFETCH(bool, found);
        QVERIFY(QDir().mkpath(testsupport::testRoot() + QStringLiteral("/Veltrane Host")));
        writeEntries(entries);
        QCOMPARE(findVeltraneHost(), found);
    }

    // Each driver key with its values, as "driver/value".
    void asioDrivers()
    {
        // Without any driver key the list is empty, which also shows that no earlier test left one
        // behind.
        QCOMPARE(asioDriverNames(), QStringList());
        {
            const auto asio = platform::openRegistryKey(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\ASIO"));
            QVERIFY(asio);
            // The slash separates subkey and value: this sets the value CLSID in the subkey
            // "ASIO4ALL v2".
            asio->setValue(QStringLiteral("ASIO4ALL v2/CLSID"), QStringLiteral("{232685C6}"));
            asio->setValue(QStringLiteral("ASIO4ALL v2/Description"), QStringLiteral("ASIO4ALL V2"));
            asio->setValue(QStringLiteral("Card ASIO/CLSID"), QStringLiteral("{1}"));
        }
        QStringList names = asioDriverNames();
        // Sorted because the order of the drivers is not part of what is checked.
        names.sort();
        QCOMPARE(names, QStringList({"ASIO4ALL v2/CLSID", "ASIO4ALL v2/Description", "Card ASIO/CLSID"}));
    }

    // The identifier is eight lower-case hexadecimal digits, and a second call in the same process
    // returns the same.
    void systemIdIsShortAndStable()
    {
        const QByteArray id = systemId();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{8}$")).match(QString::fromLatin1(id)).hasMatch(),
                 id.constData());
        QCOMPARE(systemId(), id);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_SystemInfo)
#include "tst_systeminfo.moc"
