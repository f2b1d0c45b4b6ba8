// A second process for the program's tests, built from the program's own library. The role
// comes from ORV_HOST_ROLE:
//   instance  the application object: a later instance forwards its arguments as the program
//             does and ends; the primary prints "primary <socket path>" and then one line
//             "message <hex of the bytes>" per received message, until its standard input closes.
//   program   the whole program; every message box is printed as "box<TAB>title<TAB>text"
//             and answered with its first button.
//   crash     crash reporting and logging as the program sets them up, the log line
//             ORV_HOST_LOGLINE, the transaction ORV_HOST_TRANSACTION when set, then the fatal
//             signal ORV_HOST_SIGNAL (a real fault for SIGSEGV), on a worker thread when
//             ORV_HOST_WORKER is set; with ORV_HOST_FORCECRASH the root object's forceCrash.
#include "app/backend.h"
#include "app/crashreporting.h"
#include "app/logging.h"
#include "app/oaapplication.h"
#include "app/startup.h"
#include "base/constants.h"
#include "platform/crashreport.h"
#include "platform/systemfolders.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(OrvanePlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

namespace {

void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int runInstance(int argc, char **argv)
{
    OAApplication application(argc, argv);
    if (application.isSecondary()) {
        app::forwardArguments(application, QCoreApplication::arguments());
        return 0;
    }
    QObject::connect(&application, &SingleApplication::receivedMessage, &application,
                     [](quint32, const QByteArray &message) { printLine("message " + message.toHex()); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    printLine("primary " + QFile::encodeName(application.serverPath()));
    return QApplication::exec();
}

void answerMessageBoxes()
{
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible() || box->property("answered").toBool())
                continue;
            box->setProperty("answered", true);
            printLine("box\t" + box->windowTitle().toUtf8() + '\t' + box->text().toUtf8());
            if (!box->buttons().isEmpty())
                box->buttons().first()->click();
        }
    });
    timer->start(20);
}

int runCrash(int argc, char **argv)
{
    platform::applyOverrideRoot();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
    CrashReporting crashReporting(QCoreApplication::applicationName());
    app::Logging logging = app::setUpLogging(app::programDataFolder(), debugMarkerPath());
    spdlog::info("{}", qgetenv("ORV_HOST_LOGLINE").toStdString());
    spdlog::default_logger()->flush();
    if (qEnvironmentVariableIsSet("ORV_HOST_FORCECRASH")) {
        Backend backend;
        backend.forceCrash();
    }
    if (qEnvironmentVariableIsSet("ORV_HOST_TRANSACTION"))
        platform::sentry_set_transaction(qgetenv("ORV_HOST_TRANSACTION").constData());
    const int signal = qEnvironmentVariableIntValue("ORV_HOST_SIGNAL");
    const auto crash = [signal] {
        if (signal == SIGSEGV) {
            int *volatile nowhere = nullptr;
            *nowhere = 1;
        }
        std::raise(signal);
    };
    if (qEnvironmentVariableIsSet("ORV_HOST_WORKER")) {
        std::thread worker(crash);
        worker.join();
    }
    crash();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    const QByteArray role = qgetenv("ORV_HOST_ROLE");
    if (role == "instance")
        return runInstance(argc, argv);
    if (role == "program") {
        qAddPreRoutine(answerMessageBoxes);
        return app::runProgram(argc, argv);
    }
    if (role == "crash")
        return runCrash(argc, argv);
    std::fprintf(stderr, "unknown ORV_HOST_ROLE\n");
    return 2;
}
