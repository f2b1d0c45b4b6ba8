// Qt Quick Test of the shell's QML: the tst_*.qml files beside this file. Built a second
// time as tst_germanviews, over german/germanviews.qml with the translation ORV_TRANSLATION
// from the program's resources installed as the program installs it.
#include "app/startup.h"
#include "base/utils.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "tests/support/qmlwarnings.h"
#include "tests/support/utilsdouble.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <cstdio>
#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(OrvanePlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)

// What the page tests set on records that QML cannot write: sizes in bytes and the
// user's hidden state without touching the settings.
class RecordHelper : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void setBytes(QObject *sub, double download, double installed)
    {
        if (auto *part = qobject_cast<SubComponentObject *>(sub)) {
            part->setDownloadBytes(qint64(download));
            part->setInstalledBytes(qint64(installed));
        }
    }
    Q_INVOKABLE void initUserHidden(QObject *product, bool hidden)
    {
        if (auto *record = qobject_cast<ProductObject *>(product))
            record->initUserHiddenInView(hidden);
    }
};

// Real folders for the folder chooser, which it checks with the program's own checks.
class FolderFixture : public Utils
{
    Q_OBJECT
public:
    using Utils::Utils;
    // A fresh folder holding "alpha" (with "inner"), "beta" and the empty "empty"; its path.
    Q_INVOKABLE QString makeTree()
    {
        m_folders.push_back(std::make_unique<QTemporaryDir>());
        const QDir root(m_folders.back()->path());
        for (const QString &name : {QStringLiteral("alpha/inner"), QStringLiteral("beta"), QStringLiteral("empty")})
            root.mkpath(name);
        return root.path();
    }

private:
    std::vector<std::unique_ptr<QTemporaryDir>> m_folders;
};

class Setup : public QObject
{
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
        QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        // The enumerations the views' logic imports, registered as the program does.
        app::registerQmlTypes();
#ifdef ORV_TRANSLATION
        if (!m_translator.load(QStringLiteral(ORV_TRANSLATION), QString(), QString(), QString()))
            qFatal("The translation %s is not in the resources", ORV_TRANSLATION);
        QCoreApplication::installTranslator(&m_translator);
#endif
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // An error in the program's QML or in these tests fails the test that meets it.
        testsupport::failOnQmlWarnings(engine, {QStringLiteral(QUICK_TEST_SOURCE_DIR)});
        engine->addImportPath(QStringLiteral("qrc:/gui"));
        // The catalogue's records, so that the page tests use real products.
        qmlRegisterType<ProductObject>("CatalogueRecords", 1, 0, "ProductObject");
        qmlRegisterType<ComponentObject>("CatalogueRecords", 1, 0, "ComponentObject");
        qmlRegisterType<SubComponentObject>("CatalogueRecords", 1, 0, "SubComponentObject");
        qmlRegisterType<ObjectModel>("CatalogueRecords", 1, 0, "ObjectModel");
        qmlRegisterSingletonInstance("CatalogueRecords", 1, 0, "RecordHelper", new RecordHelper(engine));
        // Where pictures of views go; empty: none are saved.
        engine->rootContext()->setContextProperty(QStringLiteral("artefactDir"),
                                                  qEnvironmentVariable("ORV_ARTEFACT_DIR"));
        testdoubles::registerQmlTypes();
        qmlRegisterSingletonInstance("TestFolders", 1, 0, "FolderFixture", new FolderFixture(engine));
    }

private:
    QTranslator m_translator;
};

int main(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    Setup setup;
    const int failed = quick_test_main_with_setup(argc, argv, "shell", QUICK_TEST_SOURCE_DIR, &setup);
    return testsupport::qmlWarningsResult(failed);
}

#include "tst_shell.moc"
