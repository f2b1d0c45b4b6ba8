// The ZO player's content folders as the ZO and Corvanel packages register them: the volume
// list built from the folders' volume files (good, damaged, short, in a subfolder, Corvanel),
// registering twice, folders gone meanwhile, and refusals that leave the settings file as it was.
#include "base/globalsettings.h"
#include "base/playersettings.h"
#include "base/scrambletable.h"
#include "packages/zoplayer.h"
#include "tests/support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <stdexcept>

namespace {

QString root()
{
    return QFileInfo(testsupport::testRoot()).canonicalFilePath() + QStringLiteral("/banks");
}

QString settingsFile()
{
    return GlobalSettings::filePathFor(false, QStringLiteral("XQJ"), QStringLiteral("xqjdirs1"));
}

QStringList value(const char *key)
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(QLatin1String(key)).toStringList();
}

// A volume file: its header stored scrambled, the magic intact or not, cut to size bytes.
QByteArray volume(bool magic, int size = 600)
{
    MfxHeader header;
    writeMfxHeader(header);
    if (!magic)
        header[3] = '2';
    QByteArray bytes(reinterpret_cast<const char *>(header.data()), int(header.size()));
    bytes.append(QByteArray(600, 'v'));
    scramble::scramble(0, reinterpret_cast<std::uint8_t *>(bytes.data()), std::size_t(bytes.size()));
    return bytes.left(size);
}

void file(const QString &relative, const QByteArray &bytes)
{
    testsupport::writeFileBytes(root() + QLatin1Char('/') + relative, bytes);
}

} // namespace

class tst_ZoPlayer : public QObject
{
    Q_OBJECT

private slots:
    void init() { testsupport::resetTestRoot(); }

    void volumeList()
    {
        file(QStringLiteral("One/good.zovolume"), volume(true));
        file(QStringLiteral("One/exact.zovolume"), volume(true, 364));
        file(QStringLiteral("One/bad.zovolume"), volume(false));
        file(QStringLiteral("One/short.zovolume"), volume(true, 363)); // the magic is there, the header is not
        file(QStringLiteral("One/tiny.zovolume"), volume(true, 8));
        file(QStringLiteral("One/empty.zovolume"), QByteArray());
        file(QStringLiteral("One/Sub/deeper.zovolume"), volume(true));
        file(QStringLiteral("One/room.corvanel"), "any");
        file(QStringLiteral("One/notes.txt"), volume(true));
        file(QStringLiteral("Two/a.zovolume"), volume(true));
        testsupport::writeFileBytes(settingsFile(), "[General]\nlastInstallDir=/last\nbankdirs=/gone/folder\n");

        zoplayer::registerContentFolder(root() + QStringLiteral("/One"));
        zoplayer::registerContentFolder(root() + QStringLiteral("/Two/"));
        QCOMPARE(value("bankdirs"), (QStringList{"/gone/folder", root() + "/One", root() + "/Two"}));
        QCOMPARE(value("volumes_mfx"),
                 (QStringList{root() + "/One/exact.zovolume", root() + "/One/good.zovolume",
                              root() + "/One/room.corvanel", root() + "/Two/a.zovolume"}));
        QCOMPARE(zoplayer::lastInstallDir(), QStringLiteral("/last"));

        // Registering a listed folder again (through another spelling) adds nothing but
        // rebuilds the volume list.
        QFile::remove(root() + QStringLiteral("/Two/a.zovolume"));
        zoplayer::registerContentFolder(root() + QStringLiteral("/One/../Two"));
        QCOMPARE(value("bankdirs").size(), 3);
        QCOMPARE(value("volumes_mfx").size(), 3);

        // A folder removed meanwhile stays listed and adds nothing.
        QVERIFY(QDir(root() + QStringLiteral("/One")).removeRecursively());
        zoplayer::registerContentFolder(root() + QStringLiteral("/Two"));
        QCOMPARE(value("bankdirs").size(), 3);
        QCOMPARE(value("volumes_mfx"), QStringList());
        QCOMPARE(zoplayer::contentFolders(), (QStringList{"/gone/folder", root() + "/One", root() + "/Two"}));
    }

    // A path that is no folder: an error naming it, and the settings file stays byte for byte.
    void refusals_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << "missing";
        QTest::newRow("a file") << "file.zovolume";
        QTest::newRow("empty") << "";
    }

    void refusals()
    {
        QFETCH(QString, path);
        file(QStringLiteral("file.zovolume"), volume(true));
        testsupport::writeFileBytes(settingsFile(), "[General]\nbankdirs=/a\nplayerOwn=1\n");
        const QByteArray before = testsupport::readFileBytes(settingsFile());
        const QString folder = path.isEmpty() ? path : root() + QLatin1Char('/') + path;
        QString message;
        try {
            zoplayer::registerContentFolder(folder);
        } catch (const std::runtime_error &e) {
            message = QString::fromUtf8(e.what());
        }
        QCOMPARE(message, QStringLiteral("Invalid directory: ") + folder);
        QCOMPARE(testsupport::readFileBytes(settingsFile()), before);
    }
};

QTEST_GUILESS_MAIN(tst_ZoPlayer)
#include "tst_zoplayer.moc"
