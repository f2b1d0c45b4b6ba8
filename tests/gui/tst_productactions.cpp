// The catalogue's product actions as the views call them: ProductActions.qml with the real
// task list and product model behind it, the shell's real message popups, and the window's
// side recorded. Each action is called from QML and what it did is read back: the tasks the
// task list queued, the popup that opened and what accepting it did, the dialogs asked for,
// addresses opened and the clipboard.
#include "app/startup.h"
#include "base/utils.h"
#include "catalogue/catalogueconfig.h"
#include "catalogue/productmodel.h"
#include "tests/tasks/catalogfixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// Loads a small QML scene around ProductActions and drives it from C++, one fresh scene for each
// test row. A test sets up a product with makeProduct, invokes an action by name through call(),
// answers a question with accept() where one is expected, and compares effects() with the list it
// wants. The scene's root collects the window's side in its calls array, while the fixture's
// factory collects the task requests. The answer has to come before effects() is read, because an
// action that asks first does its work only once the popup is accepted.
Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(OrvanePlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

using namespace catalogfixture;

namespace {

// The three names ending in Object are context properties that init() sets before the scene is
// created. Each hook pushes one line, the name of the hook and where it has one the product's name
// or the address, so "copyDialog Strings" is a copy dialog asked for the product Strings. The move
// dialog is a hook of the popups and not of the host, since it follows the move question.
// chooseContentLocation records the request but never calls onChosen, so nothing is installed
// after it.
const char *kScene = R"(
import QtQuick
import gui

Item {
    id: root
    width: 800
    height: 600
    property var calls: []
    readonly property alias actions: actions
    readonly property alias popups: popups
    PopupFlags {
        id: flags
        moveDSA: false
        deleteDSA: false
    }
    ShellPopups {
        id: popups
        anchors.fill: parent
        flags: flags
        productModel: productModelObject
        downloadModel: downloadModelObject
        openMoveDialog: product => root.calls.push("moveDialog " + product.name)
    }
    CatalogueHost {
        id: host
        alwaysChooseLocation: false
        function flashDownloads() { root.calls.push("flashDownloads") }
        function copyDialog(product) { root.calls.push("copyDialog " + product.name) }
        function existingProductDialog(product) { root.calls.push("existingProductDialog " + product.name) }
        function chooseContentLocation(onChosen) { root.calls.push("chooseContentLocation") }
    }
    ProductActions {
        id: actions
        productModel: productModelObject
        downloadModel: downloadModelObject
        utils: utilsObject
        popups: popups
        host: host
        openExternally: address => root.calls.push("open " + address)
    }
}
)";

// Gives the enumerator's own name, which the expected lists spell out after "task ". An origin
// outside the switch gives an empty string, so its entry would match no expected task.
QString originName(TaskOrigin origin)
{
    switch (origin) {
    case TaskOrigin::FileDownload: return QStringLiteral("FileDownload");
    case TaskOrigin::TorrentDownload: return QStringLiteral("TorrentDownload");
    case TaskOrigin::LibInstall: return QStringLiteral("LibInstall");
    case TaskOrigin::VKSInstall: return QStringLiteral("VKSInstall");
    case TaskOrigin::SoftInstall: return QStringLiteral("SoftInstall");
    case TaskOrigin::SoftUninstall: return QStringLiteral("SoftUninstall");
    case TaskOrigin::VKSUninstall: return QStringLiteral("VKSUninstall");
    case TaskOrigin::LibUninstall: return QStringLiteral("LibUninstall");
    case TaskOrigin::LibMove: return QStringLiteral("LibMove");
    case TaskOrigin::LibCopy: return QStringLiteral("LibCopy");
    case TaskOrigin::QTNTrumpetsUninstall: return QStringLiteral("QTNTrumpetsUninstall");
    }
    return {};
}

} // namespace

// Qt Test uses one object for all rows, so what must not leak from one row to the next is rebuilt
// in init() and dropped in cleanup(). Only m_utils lives through the whole run unchanged.
class TstProductActions : public QObject
{
    Q_OBJECT

    Fixture f;
    std::unique_ptr<ProductModel> m_products;
    Utils m_utils;
    // The context properties are plain pointers the engine does not own, so the models and m_utils
    // have to outlive the engine and the scene.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QObject *m_root = nullptr;
    QObject *m_actions = nullptr;
    // Both are set by makeProduct, which a test calls before it uses either of them.
    ProductObject *m_product = nullptr;
    ComponentObject *m_component = nullptr;

    // A product of the given type and state with one owned, selected component.
    void makeProduct(ProductType::Value type, StatusCodes::Value status)
    {
        // A software product takes an id the configuration has preference file names for, because
        // productState needs preferenceFiles() to list something. Other types, or an empty
        // configuration, get the fixed id that clipboardEntries expects.
        const QString id = type == ProductType::Software && !catalogue::config().preferenceFileNames.isEmpty()
            ? catalogue::config().preferenceFileNames.keys().first()
            : QStringLiteral("aaaaaaaa-0000-4000-8000-000000000001");
        m_product = f.product(id, QStringLiteral("Strings"), type, status);
        m_product->setShopLink(QStringLiteral("https://shop.xqj.invalid/strings"));
        // A product with an update waiting still has its older version on disk, so Update gets a
        // folder and an installed part just as Installed does.
        const bool installed = status == StatusCodes::Installed || status == StatusCodes::Update;
        m_component = f.component(
            m_product, QStringLiteral("bbbbbbbb-0000-4000-8000-000000000002"), QStringLiteral("Core"), status,
            {Sub{installed, {QStringLiteral("Strings.kavolume")}, {QStringLiteral("Strings.x")}, 1000, 2000}});
        m_component->setLatestVersion(QStringLiteral("1.0.0"));
        if (status == StatusCodes::Update)
            m_component->setUpdateID(QStringLiteral("update-file"));
        // The folder is really created, and the product and its component point at the same one.
        // The "showInFileManager" row expects exactly this location to be opened.
        if (installed) {
            const QString folder = f.content + QStringLiteral("/Strings Library");
            QDir().mkpath(folder);
            m_product->setLocation(folder);
            m_component->setLocation(folder);
        }
    }

    // QML functions with untyped parameters appear to C++ as taking and returning QVariant, so
    // every argument and the result are passed as one. Q_ARG needs its arguments written out,
    // hence a case for each count from one to four.
    QVariant call(const char *function, const QVariantList &arguments)
    {
        QVariant result;
        bool called = false;
        switch (arguments.size()) {
        case 1:
            called = QMetaObject::invokeMethod(m_actions, function, Q_RETURN_ARG(QVariant, result),
                                               Q_ARG(QVariant, arguments[0]));
            break;
        case 2:
            called = QMetaObject::invokeMethod(m_actions, function, Q_RETURN_ARG(QVariant, result),
                                               Q_ARG(QVariant, arguments[0]), Q_ARG(QVariant, arguments[1]));
            break;
        case 3:
            called = QMetaObject::invokeMethod(m_actions, function, Q_RETURN_ARG(QVariant, result),
                                               Q_ARG(QVariant, arguments[0]), Q_ARG(QVariant, arguments[1]),
                                               Q_ARG(QVariant, arguments[2]));
            break;
        case 4:
            called = QMetaObject::invokeMethod(m_actions, function, Q_RETURN_ARG(QVariant, result),
                                               Q_ARG(QVariant, arguments[0]), Q_ARG(QVariant, arguments[1]),
                                               Q_ARG(QVariant, arguments[2]), Q_ARG(QVariant, arguments[3]));
            break;
        }
        // Reached for a wrong name, a wrong number of arguments, or a list of a size the switch
        // does not handle. qFatal ends the whole run, as a misspelt action is a mistake in the
        // test and not a result to compare.
        if (!called)
            qFatal("no action %s", function);
        return result;
    }
    // Converting to QObject * first stores that type in the variant, whichever record class was
    // passed, and QML receives it as an object.
    static QVariant object(QObject *o) { return QVariant::fromValue(o); }

    // Null when no popup is open. Read afresh on each call, so accept() can poll it while it waits
    // for the popup to go.
    QObject *currentPopup() const
    {
        return m_root->property("popups").value<QObject *>()->property("current").value<QObject *>();
    }

    // What happened, in order: the window's side, then every task the task list queued.
    QStringList effects() const
    {
        // The two sources are joined, not interleaved: the window's calls always stand before the
        // tasks. An expected list therefore puts "flashDownloads" ahead of "task TorrentDownload"
        // without saying which of them happened first.
        QStringList list = m_root->property("calls").toStringList();
        for (const TaskRequest &request : std::as_const(f.factory->requests))
            list.append(QStringLiteral("task ") + originName(request.origin)
                        + (request.downloadOnly ? QStringLiteral(" download only") : QString()));
        return list;
    }

    // Accepts the popup that opened; its accept text, or "none".
    QString accept()
    {
        QObject *popup = currentPopup();
        if (!popup)
            return QStringLiteral("none");
        // Read before accepting, while the popup still shows this question.
        const QString text = popup->property("acceptText").toString();
        QMetaObject::invokeMethod(popup, "accept");
        // Closing may take some turns of the event loop, so it is run for up to five seconds until
        // no popup is current. "still open" matches no expected text and so fails the caller's
        // comparison.
        if (!QTest::qWaitFor([this] { return currentPopup() == nullptr; }, 5000))
            return QStringLiteral("still open");
        return text;
    }

private slots:
    void initTestCase()
    {
        // Qt Quick Controls takes its style when the controls are first loaded, so it is set here,
        // once, before any init() creates the scene.
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        app::registerQmlTypes();
    }

    void init()
    {
        // The fixture comes first, since f.model is handed to the engine below.
        f.setUp();
        m_products = std::make_unique<ProductModel>(nullptr);
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/gui"));
        m_engine->rootContext()->setContextProperty(QStringLiteral("productModelObject"), m_products.get());
        m_engine->rootContext()->setContextProperty(QStringLiteral("downloadModelObject"), f.model);
        m_engine->rootContext()->setContextProperty(QStringLiteral("utilsObject"), &m_utils);
        QQmlComponent component(m_engine.get());
        // The text comes from kScene; the URL only gives it a base for relative names and a name
        // in error messages.
        component.setData(kScene, QUrl(QStringLiteral("qrc:/tst_productactions/Scene.qml")));
        m_root = component.create();
        QVERIFY2(m_root, qPrintable(component.errorString()));
        m_window = std::make_unique<QQuickWindow>();
        m_window->resize(800, 600);
        // This sets only the visual parent, so the item shows in the window but is not owned by
        // it. The root stays ours to delete in cleanup().
        qobject_cast<QQuickItem *>(m_root)->setParentItem(m_window->contentItem());
        m_window->show();
        m_actions = m_root->property("actions").value<QObject *>();
        QVERIFY(m_actions);
    }

    void cleanup()
    {
        // Taken down from the user to the used: the scene first, as its bindings refer to the
        // engine and the models, then window and engine, then the product model, and the fixture
        // with the download model last.
        delete m_root;
        m_root = nullptr;
        m_window.reset();
        m_engine.reset();
        m_products.reset();
        f.tearDown();
    }

    // Every entry of the product context menu, with the popup it asks first (accepted here).
    void menuEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QStringList>("effects");

        // The enumerations travel as int, a type the data columns already know, and menuEntries()
        // casts them back.
        const int lib = ProductType::KALibrary, soft = ProductType::Software;
        const int ni = StatusCodes::NotInstalled, in = StatusCodes::Installed, up = StatusCodes::Update;
        using L = QStringList;
        // The "none" in the popup column is what accept() returns when nothing opened, so these
        // rows also check that no question is asked.
        QTest::newRow("install") << "install" << lib << ni << "none" << L{"flashDownloads", "task TorrentDownload"};
        QTest::newRow("download") << "download" << lib << ni << "none"
                                  << L{"flashDownloads", "task TorrentDownload download only"};
        QTest::newRow("update") << "update" << lib << up << "none" << L{"flashDownloads", "task TorrentDownload"};
        QTest::newRow("move") << "move" << lib << in << "Move" << L{"moveDialog Strings"};
        QTest::newRow("copy") << "copy" << lib << in << "none" << L{"copyDialog Strings"};
        QTest::newRow("locate") << "locate" << lib << ni << "none" << L{"existingProductDialog Strings"};
        QTest::newRow("uninstall") << "uninstall" << lib << in << "Uninstall" << L{"task LibUninstall"};
        // Unlike install and update, a reinstall asks first and is expected to queue its download
        // without flashing the downloads.
        QTest::newRow("reinstall") << "reinstall" << lib << in << "Reinstall" << L{"task TorrentDownload"};
        QTest::newRow("uninstall software") << "uninstall" << soft << in << "Uninstall" << L{"task SoftUninstall"};
        // The folder is known only once makeProduct has run, so a placeholder stands here and
        // menuEntries() fills it in.
        QTest::newRow("show in file manager") << "showInFileManager" << lib << in << "none" << L{"open $FOLDER"};
    }

    void menuEntries()
    {
        QFETCH(QString, entry);
        QFETCH(int, type);
        QFETCH(int, status);
        QFETCH(QString, popup);
        QFETCH(QStringList, effects);
        makeProduct(ProductType::Value(type), StatusCodes::Value(status));
        if (type == ProductType::Software) {
            // An installed setup leaves an uninstall command behind.
            m_product->setUninstallString(QStringLiteral("\"/opt/Strings/unins000\""));
        }
        effects.replaceInStrings(QStringLiteral("$FOLDER"), QUrl::fromLocalFile(m_product->location()).toString());

        call("menuTriggered", {entry, object(m_product)});
        QCOMPARE(accept(), popup);
        // The fetched list hides the method of the same name, hence this->.
        QCOMPARE(this->effects(), effects);
    }

    // The actions on one component of a product: the archive's builds and the trash button.
    void componentActions_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QStringList>("effects");
        using L = QStringList;
        QTest::newRow("install a build") << "install" << int(ProductType::Software) << "none"
                                         << L{"flashDownloads", "task FileDownload"};
        QTest::newRow("download a build") << "download" << int(ProductType::Software) << "none"
                                          << L{"flashDownloads", "task FileDownload download only"};
        // The product's type decides which uninstall task is queued: LibUninstall for a library,
        // VKSUninstall for VKS content.
        QTest::newRow("remove a library part")
            << "uninstall" << int(ProductType::KALibrary) << "Uninstall" << L{"task LibUninstall"};
        QTest::newRow("remove VKS content")
            << "uninstall" << int(ProductType::XQJVKS) << "Uninstall" << L{"task VKSUninstall"};
    }

    void componentActions()
    {
        QFETCH(QString, action);
        QFETCH(int, type);
        QFETCH(QString, popup);
        QFETCH(QStringList, effects);
        const bool install = action != QLatin1String("uninstall");
        makeProduct(ProductType::Value(type), install ? StatusCodes::NotInstalled : StatusCodes::Installed);
        // The third argument separates the two install rows: true for "download" should give a
        // task marked "download only", false a plain one.
        if (install)
            call("installOther", {object(m_product), object(m_component), action == QLatin1String("download"), false});
        else
            call("uninstallComponent", {object(m_product), object(m_component)});
        QCOMPARE(accept(), popup);
        QCOMPARE(this->effects(), effects);
    }

    // The main button of a product page: the shop for a product to buy, else the install,
    // first asking for the location when the user wants to choose it each time.
    void mainButton_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("chooseLocation");
        QTest::addColumn<QStringList>("effects");
        using L = QStringList;
        QTest::newRow("not installed") << int(StatusCodes::NotInstalled) << false
                                       << L{"flashDownloads", "task TorrentDownload"};
        // The scene's host never answers the location request, so the list ends there: no flash
        // and no task before a folder is chosen.
        QTest::newRow("location asked") << int(StatusCodes::NotInstalled) << true << L{"chooseContentLocation"};
        QTest::newRow("to buy") << int(StatusCodes::Shop) << false << L{"open https://shop.xqj.invalid/strings"};
    }

    void mainButton()
    {
        QFETCH(int, status);
        QFETCH(bool, chooseLocation);
        QFETCH(QStringList, effects);
        makeProduct(ProductType::KALibrary, StatusCodes::Value(status));
        // Set on the host the actions hold, and before the click, which is when the choice
        // matters.
        m_actions->property("host").value<QObject *>()->setProperty("alwaysChooseLocation", chooseLocation);
        call("mainButtonClicked", {object(m_product)});
        QCOMPARE(this->effects(), effects);
    }

    // Debug entries and the clipboard: the product link and the ids.
    void clipboardEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("direct link") << "directLink"
                                     << "oa-download://download?aaaaaaaa-0000-4000-8000-000000000001";
        QTest::newRow("product id") << "copyProductId"
                                    << "aaaaaaaa-0000-4000-8000-000000000001";
    }

    void clipboardEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        makeProduct(ProductType::KALibrary, StatusCodes::Installed);
        // Emptied so that text left by the row before cannot pass for this one's.
        QGuiApplication::clipboard()->clear();
        call("menuTriggered", {entry, object(m_product)});
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // Copying a link must neither open it nor queue a task.
        QVERIFY(effects().isEmpty());
    }

    // Hiding a product counts it out of the tabs; the preferences of a software product go
    // after the question.
    void productState()
    {
        makeProduct(ProductType::Software, StatusCodes::Installed);
        QVERIFY(!m_product->userHiddenInView());
        call("menuTriggered", {QStringLiteral("toggleHidden"), object(m_product)});
        QVERIFY(m_product->userHiddenInView());

        const QStringList preferences = m_product->preferenceFiles();
        // With an empty list the loops below would check nothing and the test would pass without
        // deleting a file.
        QVERIFY(!preferences.isEmpty());
        for (const QString &file : preferences)
            testsupport::writeFileBytes(file, "settings");
        call("menuTriggered", {QStringLiteral("deletePreferences"), object(m_product)});
        for (const QString &file : preferences)
            QVERIFY(QFileInfo::exists(file)); // not before the answer
        QCOMPARE(accept(), QStringLiteral("Delete"));
        for (const QString &file : preferences)
            QVERIFY(!QFileInfo::exists(file));
    }
};

int main(int argc, char *argv[])
{
    // Windows and the clipboard need the application object, so it is made before anything else.
    QGuiApplication application(argc, argv);
    // QSettings and QStandardPaths build their locations from these names, so they are set before
    // the test object constructs its fixture and Utils.
    QCoreApplication::setOrganizationName(QStringLiteral("XQJ"));
    QCoreApplication::setApplicationName(QStringLiteral("Orvane Raduziver"));
    TstProductActions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_productactions.moc"
