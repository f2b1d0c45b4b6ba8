/*
 * Checks where the privileged socket lies for the system, for a scratch root and for a root too
 * deep to fit into a socket address. Each row sets ORVANE_ROOT and compares folder and full path;
 * cleanup() then removes the variable, so it does not outlast the row.
 */
#include "platform/privilegedsocket.h"

#include <QTest>

#include <sys/un.h>

class tst_PrivilegedSocket : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { qunsetenv("ORVANE_ROOT"); }
    void paths_data();
    void paths();
};

void tst_PrivilegedSocket::paths_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("folder"); // "#" where a root-specific hash stands
    QTest::newRow("system") << ""
                            << "/run/orvane-raduziver";
    QTest::newRow("scratch root") << "/work/build/testroot/tst_x"
                                  << "/work/build/testroot/tst_x/run/orvane-raduziver";
    // This root has 8 + 90 = 98 characters; with the 21 of /run/orvane-raduziver that makes 119,
    // more than the 108 bytes Linux has for a socket path.
    QTest::newRow("deep scratch root") << QStringLiteral("/builds/") + QString(90, QLatin1Char('d')) << "/tmp/orvane-#";
}

void tst_PrivilegedSocket::paths()
{
    QFETCH(QString, root);
    QFETCH(QString, folder);
    qputenv("ORVANE_ROOT", root.toUtf8());
    // The largest 32-bit number has ten digits, so the length is tested at its longest.
    const QString path = platform::privilegedSocketPath(QStringLiteral("oainstallserver"), 4294967295u);
    // Strictly less, to leave room for the terminating zero.
    QVERIFY(path.toUtf8().size() < qsizetype(sizeof(sockaddr_un::sun_path)));
    QCOMPARE(path.section(QLatin1Char('/'), -1), QStringLiteral("oainstallserver.4294967295"));
    const QString actual = platform::privilegedSocketFolder();
    QCOMPARE(path, actual + QStringLiteral("/oainstallserver.4294967295"));
    if (folder.endsWith(QLatin1Char('#'))) {
        QVERIFY(actual.startsWith(folder.chopped(1)));
        // Another deep root has a folder of its own.
        qputenv("ORVANE_ROOT", (root + QStringLiteral("x")).toUtf8());
        QVERIFY(platform::privilegedSocketFolder() != actual);
    } else {
        QCOMPARE(actual, folder);
    }
}

QTEST_GUILESS_MAIN(tst_PrivilegedSocket)
#include "tst_privilegedsocket.moc"
