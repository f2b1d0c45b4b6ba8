/*
 * Replaces folder lookup and text formatting with predictable results and makes the test doubles
 * available to QML. A test sets the folders list first, then the view under test calls the
 * invokable methods and shows their output. registerQmlTypes() has to run before an engine loads
 * QML that imports the module.
 */
#include "tests/support/utilsdouble.h"

#include "tasks/elicenser/elicenserlibuninstaller.h"
#include "tests/support/additionalsmodeldouble.h"
#include "tests/support/additionalsobjectdouble.h"
#include "tests/support/apidouble.h"
#include "tests/support/backenddouble.h"
#include "tests/support/doricomodeldouble.h"
#include "tests/support/doricoobjectdouble.h"
#include "tests/support/downloadmodeldouble.h"
#include "tests/support/elicenserlibmodeldouble.h"
#include "tests/support/productmodeldouble.h"
#include "tests/support/storageobjectdouble.h"
#include "tests/support/taskdouble.h"

#include <QtQml/qqml.h>

QUrl UtilsDouble::existingFolderUrl(const QString &path) const
{
    // Paths are compared as plain strings and the disk is not consulted: with "/a" listed, "/a/"
    // gives an empty URL.
    return m_folders.contains(path) ? QUrl::fromLocalFile(path) : QUrl();
}

QString UtilsDouble::formatTime(int secondsTotal) const
{
    // There is no split into minutes or hours: 90 gives "90 s".
    return QString::number(secondsTotal) + QStringLiteral(" s");
}

QString UtilsDouble::formatSpeed(double speed, bool inBits) const
{
    // The unit stays B/s even when bits are asked for. QString::number keeps six significant
    // digits, so 1536 gives "1536 B/s" but 1234567 gives "1.23457e+06 B/s".
    Q_UNUSED(inBits)
    return QString::number(speed) + QStringLiteral(" B/s");
}

void testdoubles::registerQmlTypes()
{
    // The strings are what QML files import and instantiate, so changing one breaks the tests that
    // use it even though the C++ still compiles.
    qmlRegisterType<UtilsDouble>("OrvaneTestDoubles", 1, 0, "UtilsDouble");
    qmlRegisterType<TaskDouble>("OrvaneTestDoubles", 1, 0, "TaskDouble");
    // A real deletion task, idle, whose progress and status the tests set.
    qmlRegisterType<ElicenserLibUninstaller>("OrvaneTestDoubles", 1, 0, "ElicenserLibUninstaller");
    // The program's objects over real classes, with nothing behind them that reaches the
    // network, the keychain or the install helper.
    qmlRegisterType<StorageObjectDouble>("OrvaneTestDoubles", 1, 0, "StorageObjectDouble");
    qmlRegisterType<DownloadModelDouble>("OrvaneTestDoubles", 1, 0, "DownloadModelDouble");
    qmlRegisterType<ProductModelDouble>("OrvaneTestDoubles", 1, 0, "ProductModelDouble");
    qmlRegisterType<AdditionalsModelDouble>("OrvaneTestDoubles", 1, 0, "AdditionalsModelDouble");
    qmlRegisterType<AdditionalsObjectDouble>("OrvaneTestDoubles", 1, 0, "AdditionalsObjectDouble");
    qmlRegisterType<DoricoModelDouble>("OrvaneTestDoubles", 1, 0, "DoricoModelDouble");
    qmlRegisterType<DoricoObjectDouble>("OrvaneTestDoubles", 1, 0, "DoricoObjectDouble");
    qmlRegisterType<ElicenserLibModelDouble>("OrvaneTestDoubles", 1, 0, "ElicenserLibModelDouble");
    qmlRegisterType<ApiDouble>("OrvaneTestDoubles", 1, 0, "ApiDouble");
    qmlRegisterType<BackendDouble>("OrvaneTestDoubles", 1, 0, "BackendDouble");
}
