#include "app/startup.h"

#include "app/backend.h"
#include "app/crashreporting.h"
#include "app/helperlauncher.h"
#include "app/logging.h"
#include "app/oaapplication.h"
#include "app/version.h"
#include "base/constants.h"
#include "base/enums.h"
#include "base/utils.h"
#include "catalogue/componentobject.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "platform/memory.h"
#include "platform/sessionend.h"
#include "platform/systemfolders.h"

#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTranslator>
#include <QtQml/qqml.h>

#include <spdlog/spdlog.h>

#include <memory>
#include <unistd.h>

// Generated with the "ProductProxyModel" QML module.
void qml_register_types_ProductProxyModel();

namespace app {

QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(versionMajor).arg(versionMinor).arg(versionPatch);
}

bool prefersGerman(const QStringList &uiLanguages)
{
    return !uiLanguages.isEmpty() && QLocale(uiLanguages.first()).language() == QLocale::German;
}

void forwardArguments(SingleApplication &application, const QStringList &arguments)
{
    // Results are not checked: a message the primary does not take within 100 ms is lost.
    for (const QString &argument : arguments)
        application.sendMessage(argument.toUtf8(), 100, SingleApplication::SendMode::NonBlocking);
}

void setUpQuick()
{
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}

void registerQmlTypes()
{
    const QString reason = QStringLiteral("Not creatable as it is an enum type");
    qRegisterMetaType<StatusCodes::Value>("Status");
    qmlRegisterUncreatableMetaObject(StatusCodes::staticMetaObject, "StatusCodes", 1, 0, "Status", reason);
    qRegisterMetaType<ProductType::Value>("PType");
    qmlRegisterUncreatableMetaObject(ProductType::staticMetaObject, "ProductType", 1, 0, "PType", reason);
    qRegisterMetaType<DownloadType::Value>("DType");
    qmlRegisterUncreatableMetaObject(DownloadType::staticMetaObject, "DownloadType", 1, 0, "DType", reason);
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/gui/gui/Style.qml")), "Style", 1, 0, "Style");
    qml_register_types_ProductProxyModel();
    // The catalogue's records as arguments of the models' calls from QML: the models' headers
    // only declare them, so their meta-objects name them without knowing them, and QML
    // refuses such a call ("Unknown method parameter type") unless the type is registered.
    qRegisterMetaType<ProductObject *>();
    qRegisterMetaType<ComponentObject *>();
    qRegisterMetaType<SubComponentObject *>();
}

QStringList makeOwnFoldersPrivate()
{
    QStringList folders;
    for (const QString &base : {platform::specialFolder(platform::SpecialFolder::RoamingAppData),
                                platform::specialFolder(platform::SpecialFolder::LocalAppData),
                                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)}) {
        if (base.isEmpty())
            continue;
        const QString folder = base + QStringLiteral("/XQJ");
        if (platform::makePrivateFolder(folder))
            folders.append(folder);
        else
            qWarning().noquote() << "Cannot make the folder private:" << folder;
    }
    return folders;
}

HelperLaunch helperLaunch(const QString &helperPath, unsigned effectiveUserId)
{
    if (effectiveUserId == 0)
        return {helperPath, {}};
    // The helper needs administrator rights: the system asks the user for them.
    return {QStringLiteral("pkexec"), {helperPath}};
}

QString installHelperPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Orvane Raduziver Installhelper")
        + QLatin1String(platform::executableSuffix);
}

bool startInstallHelper(HelperLauncher &launcher, const QString &helperPath, unsigned effectiveUserId)
{
    if (!QFile::exists(helperPath))
        return false;
    const HelperLaunch launch = helperLaunch(helperPath, effectiveUserId);
    return launcher.start(launch.program, launch.arguments);
}

void showHelperStartError()
{
    QMessageBox box(QMessageBox::Warning, QObject::tr("Error on starting the helper app."),
                    QObject::tr("If you want to install our products you need to allow running the helper app."),
                    QMessageBox::Ok);
    box.setDefaultButton(static_cast<QPushButton *>(nullptr));
    box.exec();
}

int runProgram(int &argc, char **argv)
{
    // A catalogue load frees hundreds of megabytes on several threads; that memory goes back
    // (large blocks are mapped directly from the first load on).
    platform::shareFewHeaps();
    // Tests and local trials keep every folder below ORVANE_ROOT.
    platform::applyOverrideRoot();

    qputenv("QML_USE_GLYPHCACHE_WORKAROUND", "1");
    OAApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    QCoreApplication::setOrganizationDomain(QStringLiteral(ORV_ORGANIZATION_DOMAIN));
    QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));

    QTranslator translator;
    const QStringList uiLanguages = QLocale::system().uiLanguages();
    qDebug() << "System UI languages:" << uiLanguages;
    if (prefersGerman(uiLanguages)
        && translator.load(QStringLiteral(":/i18n/i18n/app_de.qm"), QString(), QString(), QString()))
        QCoreApplication::installTranslator(&translator);

    setUpQuick();

    if (application.isSecondary()) {
        forwardArguments(application, QCoreApplication::arguments());
        return 0;
    }

    registerQmlTypes();
    makeOwnFoldersPrivate();
    auto crashReporting = std::make_unique<CrashReporting>(QCoreApplication::applicationName());
    Logging logging = setUpLogging(programDataFolder(), debugMarkerPath());
    const QtMessageHandler earlierQtHandler = routeQtMessagesToLog();

    // The end of the session leaves the event loop (also the nested one of a headless start),
    // so the shut-down below runs: tasks stopped, models reset, helper closed, log flushed.
    bool sessionEnding = false;
    platform::SessionEndWatcher sessionEnd;
    QObject::connect(&sessionEnd, &platform::SessionEndWatcher::sessionEnding, &application,
                     [&sessionEnding](int signalNumber) {
                         spdlog::info("Session ends (signal {}): shutting down", signalNumber);
                         sessionEnding = true;
                         QCoreApplication::exit(0);
                     });

    int exitCode = 0;
    {
        // The objects QML reaches by name hang below one that QML never sees: the script
        // engine's collector walks the whole tree below a reached object that has no parent,
        // at every collection (with a large catalogue, several hundred thousand objects).
        QObject contextOwner;
        auto backend = std::make_unique<Backend>(&contextOwner);
        auto utils = std::make_unique<Utils>(&contextOwner);
        const QString version = versionText();
        Backend *backendObject = backend.get();
        QObject::connect(
            &application, &SingleApplication::receivedMessage, backendObject,
            [backendObject](quint32, const QByteArray &message) {
                backendObject->handleArguments({QString::fromUtf8(message)});
            },
            Qt::QueuedConnection);

        std::unique_ptr<QQmlApplicationEngine> engine;
        HelperLauncher helper;
        if (backend->handleArguments(QCoreApplication::arguments()) && !sessionEnding) {
            const bool throughPkexec = ::geteuid() != 0;
            // The system asks the user while the window opens; a refusal ends the program as
            // a helper that cannot be started does.
            QObject::connect(&helper, &HelperLauncher::ended, &application, [throughPkexec](int code) {
                spdlog::warn("The install helper ended with {}", code);
                if (HelperLauncher::declinedByUser(code, throughPkexec)) {
                    showHelperStartError();
                    QCoreApplication::exit(1);
                }
            });
            if (!startInstallHelper(helper, installHelperPath(), ::geteuid())) {
                showHelperStartError();
                exitCode = 1;
            } else {
                engine = std::make_unique<QQmlApplicationEngine>();
                // The QML modules of the program lie below ":/gui" in the resources.
                engine->addImportPath(QStringLiteral("qrc:/gui"));
                const QUrl url(QStringLiteral("qrc:/gui/gui/Main.qml"));
                QObject::connect(
                    engine.get(), &QQmlApplicationEngine::objectCreated, &application,
                    [url](QObject *object, const QUrl &objectUrl) {
                        if (!object && url == objectUrl)
                            QCoreApplication::exit(-1);
                    },
                    Qt::QueuedConnection);
                engine->rootContext()->setContextProperty(QStringLiteral("backend"), backendObject);
                engine->rootContext()->setContextProperty(QStringLiteral("utils"), utils.get());
                engine->rootContext()->setContextProperty(QStringLiteral("winVersionSTR"), version);
                engine->load(url);
                exitCode = QApplication::exec();
            }
        }
        engine.reset();
        utils.reset();
        backend.reset();
    }
    qInstallMessageHandler(earlierQtHandler);
    if (logging.logger)
        logging.logger->flush();
    logging = {};
    crashReporting.reset();
    return exitCode;
}

} // namespace app
