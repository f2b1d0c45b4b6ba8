/*
 * Catches QML warnings on two paths, the Qt message handler and the engine's warnings signal, and
 * matches them against a list of origins. A match during a test function is registered with QTest
 * as a failure; one outside is stored and later turned into the exit code. The mutex guards the
 * origins, the stored warnings and the chained handler.
 */
#include "tests/support/qmlwarnings.h"

#include <QCoreApplication>
#include <QMutex>
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QUrl>

#include <cstdio>

namespace testsupport {

namespace {

QMutex mutex;
QtMessageHandler chained = nullptr;
QStringList origins{QStringLiteral("qrc:/gui/")};
QStringList outside;

bool fromOurQml(const QString &file, const QString &message)
{
    for (const QString &origin : std::as_const(origins)) {
        // The context may lack a file name, so the text is searched too.
        if (file.startsWith(origin) || message.contains(origin))
            return true;
    }
    return false;
}

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The test log's own handler then fails the running test function on this warning, unless the
// test expects it.
void failOn(const QString &warning)
{
    // Escaped because messages hold dots and brackets that would act as pattern characters.
    if (QTest::currentTestFunction())
        QTest::failOnWarning(QRegularExpression(QRegularExpression::escape(warning)));
    else
        outside.append(warning);
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QtMessageHandler next = nullptr;
    {
        QMutexLocker lock(&mutex);
        // Copied under the lock but called after its release, since the next handler may log again
        // and the mutex is not recursive.
        next = chained;
        if (type == QtWarningMsg && onMainThread() && fromOurQml(QString::fromUtf8(context.file), message))
            failOn(message);
    }
    if (next)
        next(type, context, message);
}

} // namespace

void failOnQmlWarnings(QQmlEngine *engine, const QStringList &testFolders)
{
    QMutexLocker lock(&mutex);
    for (const QString &folder : testFolders) {
        // The trailing slash keeps a folder "/a/test" from matching files in "/a/test2".
        const QString origin = QUrl::fromLocalFile(folder).toString() + QLatin1Char('/');
        if (!origins.contains(origin))
            origins.append(origin);
    }
    const QtMessageHandler current = qInstallMessageHandler(handler);
    // On a repeated call the current handler is this one; chaining it would make it call itself
    // endlessly.
    if (current != handler)
        chained = current;
    if (!engine)
        return;
    // Reported before the engine writes them out as warnings.
    QObject::connect(engine, &QQmlEngine::warnings, engine, [](const QList<QQmlError> &errors) {
        QMutexLocker lock(&mutex);
        for (const QQmlError &error : errors) {
            if (fromOurQml(error.url().toString(), error.toString()))
                failOn(error.toString());
        }
    });
}

int qmlWarningsResult(int failed)
{
    QMutexLocker lock(&mutex);
    for (const QString &warning : outside)
        std::fprintf(stderr, "FAIL!  : QML warning outside a test: %s\n", qPrintable(warning));
    // A run with 3 failures returns 3; with none, one stored warning gives 1.
    return failed ? failed : outside.isEmpty() ? 0 : 1;
}

} // namespace testsupport
