#include "tests/support/testsupport.h"

#include <QDir>
#include <QtGlobal>

namespace testsupport {

QString testRoot()
{
    return QString::fromLocal8Bit(qgetenv("ORVANE_ROOT"));
}

void resetTestRoot()
{
    const QString root = testRoot();
    Q_ASSERT_X(!root.isEmpty() && root != QLatin1String("/"), "resetTestRoot", "no scratch root");
    if (root.isEmpty() || root == QLatin1String("/"))
        return;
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
