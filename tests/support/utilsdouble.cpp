#include "tests/support/utilsdouble.h"

#include <QtQml/qqml.h>

QUrl UtilsDouble::existingFolderUrl(const QString &path) const
{
    return m_folders.contains(path) ? QUrl::fromLocalFile(path) : QUrl();
}

QString UtilsDouble::formatTime(int secondsTotal) const
{
    return QString::number(secondsTotal) + QStringLiteral(" s");
}

QString UtilsDouble::formatSpeed(double speed, bool inBits) const
{
    Q_UNUSED(inBits)
    return QString::number(speed) + QStringLiteral(" B/s");
}

void testdoubles::registerQmlTypes()
{
    qmlRegisterType<UtilsDouble>("OrvaneTestDoubles", 1, 0, "UtilsDouble");
}
