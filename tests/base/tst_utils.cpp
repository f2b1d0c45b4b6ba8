/*
 * Checks the text, version, file-list and folder helpers, mostly with tables of input and expected
 * result. The setup runs once and fixes what the results depend on: the locale and the stored
 * Windows version. The test root is not reset between tests, so each test that creates files works
 * in a subfolder of its own. The drive tests put a made-up volume in place of the real ones and
 * take it away again.
 */
#include "base/texthelpers.h"
#include "base/utils.h"
#include "platform/volumes.h"
#include "tests/support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTest>

#include <climits>

class tst_Utils : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all tests. If it fails, Qt Test runs none of the others.
    void initTestCase()
    {
        // Has to come before the reset, which needs a root to work on; QFAIL leaves the function
        // at once.
        if (testsupport::testRoot().isEmpty())
            QFAIL("No scratch root (ORVANE_ROOT): run this test through ctest");
        testsupport::resetTestRoot();
        // The expected texts have a comma between thousands and a point before decimals. A fixed
        // default locale keeps the settings of the machine out of them.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The Windows version stand-in, read once on the first use.
        QSettings(QStringLiteral("XQJ"), QStringLiteral("Orvane Raduziver"))
            .setValue(QLatin1String(kWindowsVersionKey), QStringLiteral("10.0.19045"));
    }

    // Units change at steps of 1024. With inBits the speed is multiplied by 8 first and the unit
    // is chosen from the product.
    void formatSpeed_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<bool>("inBits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << false << "0.0 bytes/sec";
        QTest::newRow("1023 B") << 1023.0 << false << "1023.0 bytes/sec";
        QTest::newRow("1024 B") << 1024.0 << false << "1.0 kB/s";
        // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, which stays in kB/s and
        // is shown as 1024.0.
        QTest::newRow("just below a MiB") << 1048575.0 << false << "1024.0 kB/s";
        QTest::newRow("1 MiB") << 1048576.0 << false << "1.0 MB/s";
        // MB/s is the largest unit used here, so big values simply get more digits: 10737418240 /
        // 1048576 = 10240.
        QTest::newRow("10 GiB/s, no separators") << 10737418240.0 << false << "10240.0 MB/s";
        // 127 * 8 = 1016 is still below 1024, while the 128 of the next row gives exactly 1024 and
        // moves up a unit.
        QTest::newRow("127 B in bits") << 127.0 << true << "1016.0 bps";
        QTest::newRow("128 B is 1 kbit") << 128.0 << true << "1.0 kbps";
        QTest::newRow("128 KiB is 1 Mbit") << 131072.0 << true << "1.0 Mbps";
        QTest::newRow("fraction") << 1536.0 << false << "1.5 kB/s";
    }
    void formatSpeed()
    {
        QFETCH(double, speed);
        QFETCH(bool, inBits);
        QFETCH(QString, expected);
        QCOMPARE(Utils::formatSpeed(speed, inBits), expected);
    }

    // Hours, minutes and seconds have at least two digits each. The hours may grow beyond that and
    // are never turned into days.
    void formatTime_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("expected");
        // A negative time is shown as zero.
        QTest::newRow("negative") << -5 << "00:00:00 left";
        QTest::newRow("zero") << 0 << "00:00:00 left";
        QTest::newRow("59 s") << 59 << "00:00:59 left";
        QTest::newRow("60 s") << 60 << "00:01:00 left";
        QTest::newRow("3599 s") << 3599 << "00:59:59 left";
        QTest::newRow("3600 s") << 3600 << "01:00:00 left";
        // 3725 = 1 * 3600 + 2 * 60 + 5.
        QTest::newRow("3725 s") << 3725 << "01:02:05 left";
        QTest::newRow("99:59:59") << 359999 << "99:59:59 left";
        QTest::newRow("100 hours") << 360000 << "100:00:00 left";
        QTest::newRow("1000 hours, no separator") << 3600000 << "1000:00:00 left";
        // 2147483647 = 596523 * 3600 + 847, and 847 = 14 * 60 + 7. Arithmetic that adds to the
        // value before dividing would overflow here.
        QTest::newRow("int max") << INT_MAX << "596523:14:07 left";
    }
    void formatTime()
    {
        QFETCH(int, seconds);
        QFETCH(QString, expected);
        QCOMPARE(Utils::formatTime(seconds), expected);
    }

    // The casts are needed because the type of each value has to match the column type; a plain 0
    // would be an int.
    void formatDataSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0 bytes";
        // Below 1024 the count is shown whole, with a thousands separator. From 1024 on there are
        // two decimals.
        QTest::newRow("1023") << qint64(1023) << "1,023 bytes";
        QTest::newRow("1024") << qint64(1024) << "1.00 kB";
        QTest::newRow("negative 1024") << qint64(-1024) << "-1.00 kB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1.00 MB";
        QTest::newRow("1.5 GiB") << qint64(1610612736) << "1.50 GB";
        // 2^63 - 1 divided by 2^60 is just under 8 and rounds up to 8.00.
        QTest::newRow("max") << std::numeric_limits<qint64>::max() << "8.00 EB";
        // The smallest value has no positive counterpart in 64 bits, so merely negating it to
        // format the size would overflow.
        QTest::newRow("min") << std::numeric_limits<qint64>::min() << "-8.00 EB";
    }
    void formatDataSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        // The leading colons are needed: without them the name would find this test function
        // instead of the free function. The same holds for isVersionGreater below.
        QCOMPARE(::formatDataSize(bytes), expected);
    }

    // Segments are compared as numbers from left to right, not as text, so 10 is greater than 9.
    void isVersionGreater_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("greater");
        QTest::newRow("1.10 > 1.9") << "1.10"
                                    << "1.9" << true;
        QTest::newRow("1.9 < 1.10") << "1.9"
                                    << "1.10" << false;
        // When the shared segments are equal, the version with more segments is the greater one,
        // even if the extra one is 0.
        QTest::newRow("1.2.0 > 1.2") << "1.2.0"
                                     << "1.2" << true;
        QTest::newRow("equal") << "1.2"
                               << "1.2" << false;
        // Reading stops at the first text that is no number, so both sides are 1.2.3 and neither
        // is greater.
        QTest::newRow("text after numbers ignored") << "1.2.3beta"
                                                    << "1.2.3" << false;
        QTest::newRow("anything > empty") << "0"
                                          << "" << true;
        QTest::newRow("empty vs empty") << ""
                                        << "" << false;
        // A text that does not start with a number is not greater than a real version.
        QTest::newRow("garbage") << "abc"
                                 << "1.0" << false;
        QTest::newRow("big segments") << "10.0.22631"
                                      << "10.0.19045" << true;
    }
    void isVersionGreater()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, greater);
        QCOMPARE(::isVersionGreater(a, b), greater);
    }

    // The minimums are measured against 10.0.19045, the version stored by initTestCase.
    void osVersion_data()
    {
        QTest::addColumn<QString>("minimum");
        QTest::addColumn<bool>("sufficient");
        // The minimum itself is enough; the system does not have to be newer.
        QTest::newRow("exactly the system") << "10.0.19045" << true;
        QTest::newRow("older minimum") << "6.1" << true;
        QTest::newRow("newer build") << "10.0.22000" << false;
        // An empty minimum asks for nothing and is met.
        QTest::newRow("no minimum") << "" << true;
    }
    // The stored version is read only once, so a value set here would come too late if an earlier
    // call had already read it.
    void osVersion()
    {
        QFETCH(QString, minimum);
        QFETCH(bool, sufficient);
        QCOMPARE(isOsVersionSufficient(minimum), sufficient);
    }

    void osVersionUnknownAndDefault()
    {
        // A system version that could not be found out does not block anything, however high the
        // minimum.
        QVERIFY(osVersionSatisfies(QStringLiteral("Unknown"), QStringLiteral("99.0")));
        // The default stand-in passes the minimums of current Windows releases.
        for (const char *minimum : {"6.1", "10.0.17763", "10.0.19041", "10.0.22000", "10.0.22631"})
            QVERIFY2(osVersionSatisfies(QLatin1String(kDefaultWindowsVersion), QLatin1String(minimum)), minimum);
    }

    // The output is compared character by character, including the newline after each block.
    void markdown_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("html");
        QTest::newRow("headings") << "## Version 2\n### Fixes\n"
                                  << "<h2>Version 2</h2>\n<h3>Fixes</h3>\n";
        QTest::newRow("list and emphasis") << "- *one*\n- **two**\n"
                                           << "<ul>\n<li><em>one</em></li>\n<li><strong>two</strong></li>\n</ul>\n";
        // The ampersand of the address has to be escaped inside the attribute.
        QTest::newRow("link") << "[site](https://example.com/a?b=1&c=2)"
                              << "<p><a href=\"https://example.com/a?b=1&amp;c=2\">site</a></p>\n";
        // Tags in the source come out as visible text and not as elements.
        QTest::newRow("raw html escaped") << "<script>alert(1)</script> text"
                                          << "<p>&lt;script&gt;alert(1)&lt;/script&gt; text</p>\n";
        QTest::newRow("unicode") << "Grüße ✓"
                                 << "<p>Grüße ✓</p>\n";
        // Tables are an extension to basic Markdown, so this row fails if the converter runs
        // without it.
        QTest::newRow("table") << "| a | b |\n|---|---|\n| 1 | 2 |\n"
                               << "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n"
                                  "<tbody>\n<tr>\n<td>1</td>\n<td>2</td>\n</tr>\n</tbody>\n</table>\n";
        QTest::newRow("empty") << ""
                               << "";
    }
    void markdown()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, html);
        QCOMPARE(markdownToHtml(markdown), html);
    }

    void zoLibsFileList()
    {
        // Covers the format of the list: lines end in two carriage returns and a newline, blanks
        // at the end are cut but those inside a name stay, and empty lines and lines with a
        // semicolon are no names. The last name counts although no line ending follows it.
        QByteArray text("alpha_01.dat\r\r\nBeta 02.dat  \r\r\n# note; not a name\r\r\n\r\r\na;b\r\r\ngamma.dat");
        // The buffer reads from text without copying it, so text has to outlive it.
        QBuffer buffer(&text);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const QSet<QString> names = parseZoLibsFileList(buffer);
        QCOMPARE(names,
                 (QSet<QString>{QStringLiteral("alpha_01.dat"), QStringLiteral("Beta 02.dat"),
                                QStringLiteral("gamma.dat")}));

        // The built-in list is there and its note line is no name.
        QVERIFY(QFile::exists(QStringLiteral(":/other/resources/zolibs_filelist.csv")));
        QFile resource(QStringLiteral(":/other/resources/zolibs_filelist.csv"));
        QVERIFY(resource.open(QIODevice::ReadOnly));
        // This moves the read position on, so the parsing further down starts at the second line.
        const QByteArray firstLine = resource.readLine();
        QVERIFY(firstLine.endsWith("\r\r\n"));
        // The line is trimmed first, so that it is refused for its content and not for its line
        // ending.
        QVERIFY(!readZoLibsFileList(QString::fromUtf8(firstLine).trimmed()));
        QVERIFY(!readZoLibsFileList(QString()));
        for (const QString &name : parseZoLibsFileList(resource)) {
            QVERIFY(readZoLibsFileList(name));
            // The lookup respects case: the upper-case form must not be found, unless the name is
            // in upper case already.
            QVERIFY(name.toUpper() == name || !readZoLibsFileList(name.toUpper()));
        }
    }

    void checkDirectoryWriteable()
    {
        const QString root = testsupport::testRoot() + QStringLiteral("/writeable");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/plain")));
        const QUrl plain = QUrl::fromLocalFile(root + QStringLiteral("/plain"));

        QVERIFY(Utils::checkDirectoryWriteable(plain));
        // The check tries the folder out with a file of its own, which must be gone afterwards.
        // Hidden entries are listed too, so a hidden leftover would show.
        QVERIFY(QDir(root + QStringLiteral("/plain"))
                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                    .isEmpty());

        // An empty address, a missing folder, a web address, a plain file and a path below a file
        // all count as not writeable.
        QVERIFY(!Utils::checkDirectoryWriteable(QUrl()));
        QVERIFY(!Utils::checkDirectoryWriteable(QUrl::fromLocalFile(root + QStringLiteral("/missing"))));
        QVERIFY(!Utils::checkDirectoryWriteable(QUrl(QStringLiteral("https://example.com/folder"))));
        QFile regular(root + QStringLiteral("/file"));
        QVERIFY(regular.open(QIODevice::WriteOnly));
        regular.close();
        QVERIFY(!Utils::checkDirectoryWriteable(QUrl::fromLocalFile(root + QStringLiteral("/file"))));
        QVERIFY(!Utils::checkDirectoryWriteable(QUrl::fromLocalFile(root + QStringLiteral("/file/below"))));
    }

    void existingFolderUrl()
    {
        // Only an existing folder opens in the file manager; names that need escaping in a
        // URL come back intact.
        const QString root = testsupport::testRoot() + QStringLiteral("/open");
        // In a URL, # would start the fragment, ? the query, and %20 would turn into a blank. The
        // path survives only if it is converted as a local file and not parsed as URL text.
        const QString odd = root + QStringLiteral("/a #1?b%20 c");
        QVERIFY(QDir().mkpath(odd));
        const QUrl url = Utils::existingFolderUrl(odd);
        QVERIFY(url.isLocalFile());
        QCOMPARE(url.toLocalFile(), odd);
        QFile file(root + QStringLiteral("/file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Each of these gives an empty URL: no path, a missing folder, a file, a relative path and
        // a web address.
        const QStringList refused = {QString(), root + QStringLiteral("/missing"), root + QStringLiteral("/file"),
                                     QStringLiteral("relative/folder"), QStringLiteral("https://example.com/")};
        for (const QString &path : refused)
            QVERIFY2(Utils::existingFolderUrl(path).isEmpty(), qPrintable(path));
    }

    void probeNeverClobbers()
    {
        // A user's file of the probe's name keeps its content; a link of that name is not followed.
        const QString root = testsupport::testRoot() + QStringLiteral("/probe");
        QVERIFY(QDir().mkpath(root + QStringLiteral("/withfile")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/withlink")));
        // This is the name the probe file would take, so the check meets a name that is already in
        // use.
        QFile user(root + QStringLiteral("/withfile/__tmpOMtest"));
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.write("mine");
        user.close();
        const QString outside = root + QStringLiteral("/outside.txt");
        // The target does not exist. Opening the link for writing would create it, which the check
        // for outside.txt below would notice.
        QVERIFY(QFile::link(outside, root + QStringLiteral("/withlink/__tmpOMtest")));

        // A taken name does not make the folder count as not writeable.
        QVERIFY(Utils::checkDirectoryWriteable(QUrl::fromLocalFile(root + QStringLiteral("/withfile"))));
        QVERIFY(user.open(QIODevice::ReadOnly));
        QCOMPARE(user.readAll(), QByteArray("mine"));
        // One entry means that the user's file is still there and no probe file was left beside
        // it.
        QCOMPARE(QDir(root + QStringLiteral("/withfile")).entryList(QDir::Files | QDir::Hidden).size(), 1);

        QVERIFY(Utils::checkDirectoryWriteable(QUrl::fromLocalFile(root + QStringLiteral("/withlink"))));
        QVERIFY(!QFile::exists(outside));
        QVERIFY(QFileInfo(root + QStringLiteral("/withlink/__tmpOMtest")).isSymLink());
    }

    // The two answers are independent: the FAT family is refused in any letter case, while network
    // file systems have a valid format and are reported as network drives.
    void driveKinds_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("validFormat");
        QTest::addColumn<bool>("network");
        QTest::newRow("ext4") << "ext4" << true << false;
        QTest::newRow("ntfs3") << "ntfs3" << true << false;
        QTest::newRow("vfat") << "vfat" << false << false;
        QTest::newRow("VFAT any case") << "VFAT" << false << false;
        QTest::newRow("msdos") << "msdos" << false << false;
        QTest::newRow("exfat") << "exFAT" << false << false;
        QTest::newRow("fat32") << "fat32" << false << false;
        QTest::newRow("nfs4") << "nfs4" << true << true;
        QTest::newRow("cifs") << "cifs" << true << true;
        QTest::newRow("sshfs") << "fuse.sshfs" << true << true;
    }
    void driveKinds()
    {
        QFETCH(QString, type);
        QFETCH(bool, validFormat);
        QFETCH(bool, network);
        platform::Volume volume;
        // The volume is mounted at the test root, so the path used below belongs to it. The folder
        // itself need not exist.
        volume.mountPoint = testsupport::testRoot();
        volume.fileSystemType = type;
        volume.ready = true;
        platform::setFakeVolumes(QList<platform::Volume>{volume});
        const QUrl inside = QUrl::fromLocalFile(testsupport::testRoot() + QStringLiteral("/some/folder"));
        QCOMPARE(Utils::checkValidDriveFormat(inside), validFormat);
        QCOMPARE(Utils::isNetworkDrive(inside), network);
        QVERIFY(!Utils::isUSBDrive(inside)); // no disk behind a fake volume
        // Takes the made-up volume away, so that later tests do not see it.
        platform::setFakeVolumes(std::nullopt);
    }

    // Where no drive can be told from the address, the format counts as valid, and the drive is
    // neither a network nor a USB drive.
    void unknownDrives()
    {
        QVERIFY(Utils::checkValidDriveFormat(QUrl()));
        QVERIFY(!Utils::isNetworkDrive(QUrl()));
        QVERIFY(!Utils::isUSBDrive(QUrl()));
        QVERIFY(!Utils::isUSBDrive(QUrl(QStringLiteral("smb://server/share"))));
    }
};

QTEST_GUILESS_MAIN(tst_Utils)
#include "tst_utils.moc"
