/*
 * Builds small trees of system files on disk and compares the JSON that cimInstancesJson() derives
 * from them. A row of classes_data() holds a class name, the files and the expected text;
 * classes() has makeTree() write the files and passes the tree's root as the place to read from,
 * so the machine's own hardware does not matter. One object stands for a single instance, an array
 * for several, and an empty result for none. Only the memory test reads the real /proc.
 */
#include "platform/systemquery.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMap>
#include <QTest>

namespace {

using Files = QMap<QString, QByteArray>;

// A fixture tree below the test root: every file with its content.
QString makeTree(const Files &files)
{
    // The reset comes first because rows with few files depend on it: "no cpuinfo" would otherwise
    // find the cpuinfo of an earlier row. The root folder is made even when there are no files.
    testsupport::resetTestRoot();
    const QString root = testsupport::testRoot() + QStringLiteral("/system");
    QDir().mkpath(root);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        testsupport::writeFileBytes(root + QLatin1Char('/') + it.key(), it.value());
    return root;
}

Files pciDevice(const QString &slot, const QByteArray &classCode, const QByteArray &vendor, const QByteArray &device)
{
    const QString folder = QStringLiteral("sys/bus/pci/devices/") + slot + QLatin1Char('/');
    return {{folder + QStringLiteral("class"), classCode + '\n'},
            {folder + QStringLiteral("vendor"), vendor + '\n'},
            {folder + QStringLiteral("device"), device + '\n'}};
}

Files merged(std::initializer_list<Files> parts)
{
    Files all;
    for (const Files &part : parts)
        all.insert(part);
    return all;
}

const QByteArray cpuBlock = "processor\t: %1\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
                            "model name\t: %2\nphysical id\t: %3\ncpu MHz\t\t: 3200.000\n\n";

QByteArray cpu(int processor, const char *name, int package)
{
    // Works on a copy, so cpuBlock keeps its placeholders. The name goes in before %3 is replaced,
    // so it must not contain "%3" itself. The block ends with a blank line, which lets blocks be
    // joined with +.
    return QByteArray(cpuBlock)
        .replace("%1", QByteArray::number(processor))
        .replace("%2", name)
        .replace("%3", QByteArray::number(package));
}

// Vendors start at the margin, devices after one tab, subsystems after two. The 10de 1467 line
// must not replace the name of device 2206 above it, and the C line opens the classes, whose 00 is
// not a device of vendor 1234.
const QByteArray pciIds = "# comment\n"
                          "10de  NVIDIA Corporation\n"
                          "\t1b80  GP104 [GeForce GTX 1080]\n"
                          "\t2206  GA102 [GeForce RTX 3080]\n"
                          "\t\t10de 1467  GA102 [GeForce RTX 3080 Founders Edition]\n"
                          "1234  Technical Corp.\n"
                          "C 03  Display controller\n"
                          "\t00  VGA compatible controller\n";

} // namespace

// The Linux sources of the system-management classes, and the JSON shapes they answer in.
class tst_SystemQuery : public QObject
{
    Q_OBJECT
private slots:
    void classes_data()
    {
        QTest::addColumn<QString>("className");
        QTest::addColumn<Files>("files");
        QTest::addColumn<QByteArray>("expected"); // compact JSON; empty for no answer

        const QString processor = QStringLiteral("Win32_Processor");
        QTest::newRow("one package of several processors is one object")
            << processor
            << Files{{"proc/cpuinfo", cpu(0, "Intel(R) Core(TM) i7", 0) + cpu(1, "Intel(R) Core(TM) i7", 0)}}
            << QByteArray(R"({"Name":"Intel(R) Core(TM) i7"})");
        QTest::newRow("two packages are an array")
            << processor << Files{{"proc/cpuinfo", cpu(0, "Xeon A", 0) + cpu(1, "Xeon B", 1) + cpu(2, "Xeon A", 0)}}
            << QByteArray(R"([{"Name":"Xeon A"},{"Name":"Xeon B"}])");
        QTest::newRow("without physical id")
            << processor << Files{{"proc/cpuinfo", "processor : 0\ncpu model : Loongson-3A5000\n"}}
            << QByteArray(R"({"Name":"Loongson-3A5000"})");
        // "Processor" and "processor" are different keys here: the first holds the name, the
        // second only numbers. The name also wins over the Hardware line. The raw string needs a
        // delimiter such as j, because the text itself contains a closing parenthesis followed by
        // a quote.
        QTest::newRow("name ahead of the processor lines")
            << processor
            << Files{{"proc/cpuinfo",
                      "Processor\t: ARMv7 Processor rev 10 (v7l)\nprocessor\t: 0\nBogoMIPS : 1.0\n\n"
                      "processor\t: 1\nBogoMIPS : 1.0\n\nHardware\t: Board X\n"}}
            << QByteArray(R"j({"Name":"ARMv7 Processor rev 10 (v7l)"})j");
        QTest::newRow("only the board named")
            << processor << Files{{"proc/cpuinfo", "processor : 0\nBogoMIPS : 50.00\n\nHardware : Board Y\n"}}
            << QByteArray(R"({"Name":"Board Y"})");
        QTest::newRow("no name at all") << processor << Files{{"proc/cpuinfo", "processor : 0\nBogoMIPS : 50.00\n"}}
                                        << QByteArray();
        QTest::newRow("no cpuinfo") << processor << Files{} << QByteArray();

        const QString video = QStringLiteral("Win32_VideoController");
        // The leading 03 of the class code marks a display controller, so the device with 0x040300
        // is left out. Vendor and model are joined with a blank.
        QTest::newRow("display controller named by udev, other devices left out")
            << video
            << merged(
                   {pciDevice("0000:00:02.0", "0x030000", "0x8086", "0x46a6"),
                    pciDevice("0000:00:1f.3", "0x040300", "0x8086", "0x51c8"),
                    {{"run/udev/data/+pci:0000:00:02.0",
                      "E:ID_PCI_CLASS_FROM_DATABASE=Display controller\nE:ID_VENDOR_FROM_DATABASE=Intel Corporation\n"
                      "E:ID_MODEL_FROM_DATABASE=Alder Lake-P GT2 [Iris Xe Graphics]\n"}}})
            << QByteArray(R"({"Name":"Intel Corporation Alder Lake-P GT2 [Iris Xe Graphics]"})");
        // Subclasses 00, 80 and 02 all count. The three devices go down the steps of the lookup:
        // 10de:2206 is fully listed, 1234 has a vendor line but no device 1111, and abcd is not
        // listed.
        QTest::newRow("two controllers: pci.ids, then only the vendor, then only the ids")
            << video
            << merged({pciDevice("0000:01:00.0", "0x030000", "0x10de", "0x2206"),
                       pciDevice("0000:02:00.0", "0x038000", "0x1234", "0x1111"),
                       pciDevice("0000:03:00.0", "0x030200", "0xabcd", "0x0001"),
                       {{"usr/share/hwdata/pci.ids", pciIds}}})
            << QByteArray(R"([{"Name":"NVIDIA Corporation GA102 [GeForce RTX 3080]"},)"
                          R"({"Name":"Technical Corp. device 1111"},{"Name":"PCI device abcd:0001"}])");
        QTest::newRow("no display controller")
            << video << pciDevice("0000:00:03.0", "0x020000", "0x8086", "0x100e") << QByteArray();

        const QString os = QStringLiteral("Win32_OperatingSystem");
        QTest::newRow("os-release")
            << os
            << Files{{"etc/os-release",
                      "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
                      "# comment\nVERSION_ID=\"12\"\n"}}
            << QByteArray(R"j({"Caption":"Debian GNU/Linux 12 (bookworm)","Version":"12"})j");
        // Without PRETTY_NAME the caption is NAME, a blank and VERSION. Single quotes keep the
        // inner double quotes, and an escaped quote within double quotes becomes a plain one.
        // Without VERSION_ID the key Version is missing, not empty.
        QTest::newRow("the vendor's file, quotes and escapes, no version id")
            << os << Files{{"usr/lib/os-release", "NAME='Rolling \"R\"'\nVERSION=\"edge \\\"x\\\"\"\n"}}
            << QByteArray("{\"Caption\":\"Rolling \\\"R\\\" edge \\\"x\\\"\"}");
        QTest::newRow("no os-release") << os << Files{} << QByteArray();

        const QString sound = QStringLiteral("Win32_SoundDevice");
        // The name follows " - " with its blanks; the hyphen inside HDA-Intel does not split the
        // line. The indented second line of a card is not another card.
        QTest::newRow("two cards") << sound
                                   << Files{{"proc/asound/cards",
                                             " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
                                             "                      HDA Intel PCH at 0xf7f10000 irq 32\n"
                                             " 1 [Device         ]: USB-Audio - USB Audio Device\n"
                                             "                      Generic USB Audio Device at usb-0000:00:14.0-2\n"}}
                                   << QByteArray(R"([{"Name":"HDA Intel PCH"},{"Name":"USB Audio Device"}])");
        QTest::newRow("one card") << sound << Files{{"proc/asound/cards", " 0 [Dummy ]: Dummy - Dummy\n    Dummy 1\n"}}
                                  << QByteArray(R"({"Name":"Dummy"})");
        QTest::newRow("no card") << sound << Files{{"proc/asound/cards", "--- no soundcards ---\n"}} << QByteArray();

        QTest::newRow("unknown class") << QStringLiteral("Win32_BIOS") << Files{{"etc/os-release", "NAME=x\n"}}
                                       << QByteArray();
    }

    void classes()
    {
        QFETCH(QString, className);
        QFETCH(Files, files);
        QFETCH(QByteArray, expected);
        const QByteArray json = platform::cimInstancesJson(className, makeTree(files));
        // No instance means no text at all, not "[]" or "{}".
        if (expected.isEmpty()) {
            QVERIFY2(json.isEmpty(), json.constData());
            return;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(json, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Parsing and writing again removes differences in white space. QJsonObject sorts its
        // keys, so expected texts must list them in alphabetical order, as Caption before Version.
        QCOMPARE(document.toJson(QJsonDocument::Compact), expected);
    }

    // The kernel's own count, in kB.
    void totalMemoryMatchesTheKernel()
    {
        QFile meminfo(QStringLiteral("/proc/meminfo"));
        QVERIFY(meminfo.open(QIODevice::ReadOnly));
        // simplified() reduces the run of blanks, so a line with MemTotal:, several blanks and
        // "16384 kB" gives 16384 as the second part, and 16384 * 1024 = 16777216 bytes are
        // expected.
        const QList<QByteArray> first = meminfo.readLine().simplified().split(' ');
        QCOMPARE(first.value(0), QByteArray("MemTotal:"));
        QCOMPARE(platform::totalPhysicalMemory(), first.value(1).toULongLong() * 1024);
    }
};

QTEST_GUILESS_MAIN(tst_SystemQuery)
#include "tst_systemquery.moc"
