/*
 * Checks the parsing of mount tables, the list of volumes and the search for the volume that holds
 * a path. The volumes come from three sources: a fixture table with its label folder, lists
 * installed with setFakeVolumes(), and the machine itself. An installed list takes the place of
 * the real mounts in later calls, so cleanup() removes it after each test function and each data
 * row; realSystem() depends on this.
 */
#include "platform/volumes.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using platform::Volume;

namespace {

// The name and the device numbers keep their defaults, so these volumes suit tests of lookup and
// size.
Volume fake(const QString &mountPoint, bool ready, qint64 total, qint64 available, const QString &type = "ext4")
{
    Volume v;
    v.mountPoint = mountPoint;
    v.device = "/dev/fake";
    v.fileSystemType = type;
    v.ready = ready;
    v.bytesTotal = total;
    v.bytesAvailable = available;
    return v;
}

QList<Volume> fixtureVolumes(bool includePseudo)
{
    return platform::readVolumes(testsupport::dataFile("volumes/mountinfo"), testsupport::dataFile("volumes/by-label"),
                                 includePseudo);
}

} // namespace

class tst_Volumes : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void fixtureLeavesOutPseudoAndHiddenMounts();
    void fixtureEntries_data();
    void fixtureEntries();
    void malformedInput_data();
    void malformedInput();
    void nearestAncestorLookup_data();
    void nearestAncestorLookup();
    void lookupFollowsSymbolicLinks();
    void fakeVolumesAreTakenAsTheyAre();
    void realSystem();
    void networkFileSystems_data();
    void networkFileSystems();
};

void tst_Volumes::cleanup()
{
    // Runs after a failed test too, where a reset at the end of the test itself would be skipped.
    platform::setFakeVolumes(std::nullopt);
}

void tst_Volumes::fixtureLeavesOutPseudoAndHiddenMounts()
{
    QStringList mountPoints;
    for (const Volume &v : fixtureVolumes(false))
        mountPoints << v.mountPoint;
    // The whole list is compared, so the order counts too. Names appear decoded: escapes in the
    // table have become a blank or a tab, while \999 has no octal digits and stays as written.
    QCOMPARE(mountPoints,
             QStringList({
                 "/",
                 "/boot/efi",
                 "/media/anna/USB STICK",
                 "/run/media/anna/Back\\up",
                 "/mnt/nas",
                 "/srv/shared",
                 "/mnt/share",
                 "/home/anna/remote",
                 "/data",
                 "/tmp",
                 "/mnt/old",
                 "/mnt/tab\tname",
                 "/mnt/odd\\999",
             }));

    // With pseudo file systems every line that parses is there, hidden mounts included.
    const QList<Volume> all = fixtureVolumes(true);
    // 24 parsed lines against the 13 above: the other 11 are pseudo file systems or hidden mounts.
    QCOMPARE(all.size(), 24);
    QCOMPARE(all.first().mountPoint, "/proc");
    // A missing table gives an empty list, not an error.
    QVERIFY(platform::readVolumes(testsupport::dataFile("volumes/missing"), QString(), false).isEmpty());
}

void tst_Volumes::fixtureEntries_data()
{
    QTest::addColumn<QString>("mountPoint");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("major");
    QTest::addColumn<quint32>("minor");
    QTest::newRow("root") << "/"
                          << "/dev/sda2"
                          << "ext4"
                          << "" << 8u << 2u;
    QTest::newRow("FAT with label") << "/boot/efi"
                                    << "/dev/sda1"
                                    << "vfat"
                                    << "EFI" << 8u << 1u;
    QTest::newRow("blank escaped, label escaped") << "/media/anna/USB STICK"
                                                  << "/dev/sdb1"
                                                  << "vfat"
                                                  << "USB STICK" << 8u << 17u;
    QTest::newRow("below /run/media") << "/run/media/anna/Back\\up"
                                      << "/dev/sdc1"
                                      << "exfat"
                                      << "" << 8u << 33u;
    // The mount point has to come out as nfs4 and not as the autofs below it. Major 0 is what the
    // kernel gives file systems without a block device number of their own.
    QTest::newRow("nfs over autofs") << "/mnt/nas"
                                     << "nas:/export/music"
                                     << "nfs4"
                                     << "" << 0u << 51u;
    QTest::newRow("bind mount") << "/srv/shared"
                                << "/dev/sda2"
                                << "ext4"
                                << "" << 8u << 2u;
    QTest::newRow("cifs") << "/mnt/share"
                          << "//server/share"
                          << "cifs"
                          << "" << 0u << 60u;
    QTest::newRow("sshfs") << "/home/anna/remote"
                           << "anna@host:/data"
                           << "fuse.sshfs"
                           << "" << 0u << 61u;
    // The device is a disk partition and the numbers are still 0:62, so they cannot be taken from
    // the device node; the table has them.
    QTest::newRow("btrfs") << "/data"
                           << "/dev/nvme0n1p2"
                           << "btrfs"
                           << "" << 0u << 62u;
    // Two mounts share this path; only the later one, 8:50, may be left in the list.
    QTest::newRow("later mount hides earlier") << "/mnt/old"
                                               << "/dev/sdd2"
                                               << "ext4"
                                               << "" << 8u << 50u;
    QTest::newRow("tab escaped") << "/mnt/tab\tname"
                                 << "/dev/sde1"
                                 << "ext4"
                                 << "" << 8u << 65u;
    QTest::newRow("no octal escape") << "/mnt/odd\\999"
                                     << "/dev/sdf1"
                                     << "ext4"
                                     << "" << 0u << 72u;
}

void tst_Volumes::fixtureEntries()
{
    QFETCH(QString, mountPoint);
    QFETCH(QString, device);
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(quint32, major);
    QFETCH(quint32, minor);
    const QList<Volume> volumes = fixtureVolumes(false);
    const auto it = std::find_if(volumes.cbegin(), volumes.cend(),
                                 [&](const Volume &v) { return v.mountPoint == mountPoint; });
    QVERIFY(it != volumes.cend());
    QCOMPARE(it->device, device);
    QCOMPARE(it->fileSystemType, type);
    QCOMPARE(it->name, name);
    QCOMPARE(it->deviceMajor, major);
    QCOMPARE(it->deviceMinor, minor);
    // Mount points that do not exist here cannot be asked for their size.
    if (mountPoint == "/")
        QVERIFY(it->ready && it->bytesTotal > 0);
    // The fixture names folders of another machine. Where one happens to exist here, as /tmp may,
    // neither branch checks it, because its size depends on the machine.
    if (!QFile::exists(mountPoint)) {
        QVERIFY(!it->ready);
        QCOMPARE(it->bytesTotal, 0);
    }
}

void tst_Volumes::malformedInput_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("entries");
    QTest::newRow("empty") << QByteArray() << 0;
    // The lone hyphen that ends the optional fields is missing, so the type cannot be located.
    QTest::newRow("no separator") << QByteArray("1 2 8:1 / /a rw shared:1 ext4 /dev/sda1 rw") << 0;
    // Only the type follows; the device is missing.
    QTest::newRow("nothing after separator") << QByteArray("1 2 8:1 / /a rw - ext4") << 0;
    QTest::newRow("bad numbers") << QByteArray("1 2 x:y / /a rw - ext4 /dev/sda1 rw") << 0;
    QTest::newRow("relative mount point") << QByteArray("1 2 8:1 / a rw - ext4 /dev/sda1 rw") << 0;
    // Two digits are too few for an octal escape, but that alone does not make the line unusable.
    QTest::newRow("escape at the end") << QByteArray("1 2 8:1 / /a\\04 rw - ext4 /dev/sda1 rw") << 1;
    // Four optional fields stand before the separator here, none in the row above, so its position
    // must be searched and not counted.
    QTest::newRow("no trailing line break, many optional fields")
        << QByteArray("1 2 8:1 / /a rw shared:1 master:2 propagate_from:3 unbindable - ext4 /dev/sda1 rw") << 1;
    // The length is given because the first byte is a zero, which would otherwise end the text at
    // once: 7 bytes.
    QTest::newRow("binary junk") << QByteArray("\0\xff\n \n-\n", 7) << 0;
}

void tst_Volumes::malformedInput()
{
    QFETCH(QByteArray, text);
    QFETCH(int, entries);
    const QList<platform::MountEntry> parsed = platform::parseMountInfo(text);
    QCOMPARE(parsed.size(), entries);
    if (entries == 1)
        QVERIFY(parsed.first().volume.mountPoint.startsWith("/a"));
}

void tst_Volumes::nearestAncestorLookup_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("mountPoint");
    QTest::newRow("missing folders on a stick") << "/media/anna/USB STICK/Libraries/Strings"
                                                << "/media/anna/USB STICK";
    QTest::newRow("the mount point itself") << "/media/anna/USB STICK"
                                            << "/media/anna/USB STICK";
    QTest::newRow("trailing slash") << "/media/anna/USB STICK/"
                                    << "/media/anna/USB STICK";
    // Compared by characters alone, the stick would match here; a match has to end at a path
    // separator.
    QTest::newRow("name that only begins alike") << "/media/anna/USB STICKER/x"
                                                 << "/";
    QTest::newRow("nested mount wins") << "/media/anna/USB STICK/inner/deep"
                                       << "/media/anna/USB STICK/inner";
    // The path comes down to /media/anna/other, which only "/" holds.
    QTest::newRow("dot-dot leaves the stick") << "/media/anna/USB STICK/../other"
                                              << "/";
    QTest::newRow("root") << "/"
                          << "/";
}

void tst_Volumes::nearestAncestorLookup()
{
    QFETCH(QString, path);
    QFETCH(QString, mountPoint);
    // The stick is not ready and has no size, yet the rows expect it: readiness plays no part in
    // the search. All three volumes hold the path of the nested row, and the longest mount point
    // wins.
    platform::setFakeVolumes(QList<Volume>{
        fake("/", true, 1000, 500),
        fake("/media/anna/USB STICK", false, 0, 0, "vfat"),
        fake("/media/anna/USB STICK/inner", true, 10, 1),
    });
    const std::optional<Volume> v = platform::volumeOf(path);
    QVERIFY(v);
    QCOMPARE(v->mountPoint, mountPoint);
    QVERIFY(!platform::volumeOf(QString()));
}

void tst_Volumes::lookupFollowsSymbolicLinks()
{
    testsupport::resetTestRoot();
    const QString root = testsupport::testRoot();
    QVERIFY(QDir().mkpath(root + "/disk/Libraries"));
    QVERIFY(QFile::link(root + "/disk/Libraries", root + "/link"));
    platform::setFakeVolumes(QList<Volume>{fake("/", true, 1, 1), fake(root + "/disk", true, 4096, 1024)});

    // The file and its folder do not exist, but the link in front of them is followed:
    // link/Strings/missing.file becomes disk/Libraries/Strings/missing.file. By its text alone the
    // path would belong to "/".
    const std::optional<Volume> v = platform::volumeOf(root + "/link/Strings/missing.file");
    QVERIFY(v);
    QCOMPARE(v->mountPoint, root + "/disk");
    QCOMPARE(platform::volumeOf(root + "/elsewhere")->mountPoint, "/");
}

void tst_Volumes::fakeVolumesAreTakenAsTheyAre()
{
    const QList<Volume> volumes = {
        fake("/", true, 1000000, 123456),
        fake("/proc", true, 0, 0, "proc"), // no filtering of fakes
        fake("/media/stick", false, 0, 0, "vfat"),
    };
    platform::setFakeVolumes(volumes);
    QCOMPARE(platform::mountedVolumes(), volumes);
    QCOMPARE(platform::volumeOf("/media/stick/x")->ready, false);
    QCOMPARE(platform::volumeOf("/home/x")->bytesAvailable, 123456);

    // An empty list is still a fake one: nothing is mounted and not even "/" is found. nullopt
    // below brings the real mounts back.
    platform::setFakeVolumes(QList<Volume>());
    QVERIFY(platform::mountedVolumes().isEmpty());
    QVERIFY(!platform::volumeOf("/home"));

    platform::setFakeVolumes(std::nullopt);
    QVERIFY(!platform::mountedVolumes().isEmpty());
}

void tst_Volumes::realSystem()
{
    const QList<Volume> volumes = platform::mountedVolumes();
    QVERIFY(!volumes.isEmpty());
    for (const Volume &v : volumes) {
        QVERIFY2(!v.mountPoint.startsWith("/proc") && !v.mountPoint.startsWith("/sys"), qPrintable(v.mountPoint));
        QVERIFY2(!v.fileSystemType.startsWith("cgroup") && v.fileSystemType != "devpts", qPrintable(v.fileSystemType));
    }

    // The path need not exist: the volume that would hold it is reported, and it has to be ready
    // with a real size.
    const std::optional<Volume> here = platform::volumeOf(testsupport::testRoot() + "/not/yet/there");
    QVERIFY(here);
    QVERIFY(here->ready);
    QVERIFY(here->bytesTotal > 0);
    QVERIFY(here->bytesAvailable >= 0 && here->bytesAvailable <= here->bytesTotal);

    // Pseudo file systems are found by volumeOf although they are not listed.
    QCOMPARE(platform::volumeOf("/proc/self/status")->fileSystemType, "proc");
}

void tst_Volumes::networkFileSystems_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("network");
    // The upper-case NFS4 shows that case does not matter. The type doubles as the row name.
    for (const char *type : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "sshfs", "NFS4"})
        QTest::newRow(type) << type << true;
    // Plain fuse says nothing about a network and counts as local; with the sshfs suffix, in the
    // rows above, it is remote.
    for (const char *type : {"ext4", "vfat", "exfat", "btrfs", "tmpfs", "fuse", "overlay", ""})
        QTest::newRow(type) << type << false;
}

void tst_Volumes::networkFileSystems()
{
    QFETCH(QString, type);
    QFETCH(bool, network);
    QCOMPARE(platform::isNetworkFileSystem(type), network);
}

QTEST_GUILESS_MAIN(tst_Volumes)
#include "tst_volumes.moc"
