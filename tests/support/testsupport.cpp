#include "tests/support/testsupport.h"

#include <QDir>
#include <QtGlobal>

namespace testsupport {

QString testRoot()
{
    // Without a scratch root the tests would write below "/": refuse to run at all.
    const QString root = QString::fromLocal8Bit(qgetenv("ORVANE_ROOT"));
    if (root.isEmpty() || root == QLatin1String("/"))
        qFatal("No scratch root (ORVANE_ROOT): run this test through ctest");
    return root;
}

void resetTestRoot()
{
    const QString root = testRoot();
    QDir(root).removeRecursively();
    QDir().mkpath(root);
}

QString dataFile(const QString &relative)
{
    return QStringLiteral(ORV_TEST_DATA_DIR "/") + relative;
}

QString binDir()
{
    return QStringLiteral(ORV_BIN_DIR);
}

} // namespace testsupport
