#include "tests/support/utilsdouble.h"

#include "tasks/elicenser/elicenserlibuninstaller.h"
#include "tests/support/taskdouble.h"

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
    qmlRegisterType<TaskDouble>("OrvaneTestDoubles", 1, 0, "TaskDouble");
    // A real deletion task, idle, whose progress and status the tests set.
    qmlRegisterType<ElicenserLibUninstaller>("OrvaneTestDoubles", 1, 0, "ElicenserLibUninstaller");
}
