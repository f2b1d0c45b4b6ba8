/*
 * Checks what the program does around its start and end: choosing the language, launching the
 * helper, registering types for QML, closing the helper and making its folders private. The plain
 * decisions are tested as tables of input and expected result. The others run the real thing in a
 * scratch root that is emptied before each row: a shell script as the helper, a local server on
 * the helper's socket, or the whole program as a child process. The Backend tests look at its
 * destruction, once with a helper listening and once without.
 */
#include "account/apixqj.h"
#include "app/backend.h"
#include "app/helperlauncher.h"
#include "app/startup.h"
#include "base/enums.h"
#include "base/utils.h"
#include "catalogue/additionalsmodel.h"
#include "catalogue/additionalsobject.h"
#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"
#include "hostprocess.h"
#include "platform/privilegedsocket.h"
#include "tasks/dorico/doricomodel.h"
#include "tasks/dorico/doricoobject.h"
#include "tasks/queue/downloadmodel.h"
#include "tasks/downloadwrapper.h"
#include "tasks/elicenser/elicenserlibmodel.h"
#include "tasks/elicenser/elicenserlibobject.h"
#include "tasks/queue/storageobject.h"
#include "tests/support/testsupport.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// Static QML plugins are linked in only if something refers to them; without these lines the
// modules they carry cannot be imported.
Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(OrvanePlugin)

// Start-up pieces of the program and the program's exit when its helper is missing.
class tst_Startup : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order of declaration, with init() before each row. A
    // slot ending in _data only supplies rows for the one it is named after.
    void init();
    void versionText();
    void germanOnlyAsFirstLanguage_data();
    void germanOnlyAsFirstLanguage();
    void helperLaunch_data();
    void helperLaunch();
    void helperIsStartedAsAChild();
    void declinedHelper_data();
    void declinedHelper();
    void qmlTypes();
    void qmlKnowsEveryArgumentType();
    void backendAsksTheHelperToClose();
    void backendWithoutHelperDoesNotWait();
    void missingHelperEndsWithOne_data();
    void missingHelperEndsWithOne();
    void ownFoldersArePrivate_data();
    void ownFoldersArePrivate();
};

void tst_Startup::init()
{
    // Only under ctest: every path below lies in the scratch root.
    QVERIFY(!testsupport::testRoot().isEmpty());
    // Comes after the check above, since an empty root must stop the test before anything is
    // deleted.
    testsupport::resetTestRoot();
    // The temporary folder lies in the scratch root as well, so the reset has just removed it.
    QDir().mkpath(qEnvironmentVariable("TMPDIR"));
}

void tst_Startup::versionText()
{
    // The number is written out, so a change of version has to be made here too.
    QCOMPARE(app::versionText(), QStringLiteral("1.2.643"));
}

// Only the first entry decides: de-DE before en-US gives German, the same two the other way round
// do not. The region plays no part, and an empty list gives false.
void tst_Startup::germanOnlyAsFirstLanguage_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("german");
    QTest::newRow("German") << QStringList{QStringLiteral("de-DE"), QStringLiteral("en-US")} << true;
    QTest::newRow("Austrian") << QStringList{QStringLiteral("de-AT")} << true;
    QTest::newRow("Swiss") << QStringList{QStringLiteral("de-CH"), QStringLiteral("fr-CH")} << true;
    QTest::newRow("second") << QStringList{QStringLiteral("en-US"), QStringLiteral("de-DE")} << false;
    QTest::newRow("C") << QStringList{QStringLiteral("C")} << false;
    QTest::newRow("none") << QStringList() << false;
}

void tst_Startup::germanOnlyAsFirstLanguage()
{
    QFETCH(QStringList, languages);
    QFETCH(bool, german);
    QCOMPARE(app::prefersGerman(languages), german);
}

// User id 0 starts the helper directly; another user goes through pkexec with the helper as its
// argument. The path holds spaces and must stay a single list element, as nothing is there to
// quote it.
void tst_Startup::helperLaunch_data()
{
    QTest::addColumn<unsigned>("user");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    const QString helper = QStringLiteral("/opt/Orvane Raduziver/Orvane Raduziver Installhelper");
    QTest::newRow("root") << 0u << helper << QStringList();
    QTest::newRow("user") << 1000u << QStringLiteral("pkexec") << QStringList{helper};
}

void tst_Startup::helperLaunch()
{
    QFETCH(unsigned, user);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    const app::HelperLaunch launch = app::helperLaunch(
        QStringLiteral("/opt/Orvane Raduziver/Orvane Raduziver Installhelper"), user);
    QCOMPARE(launch.program, program);
    QCOMPARE(launch.arguments, arguments);
}

// Covers a helper that is not there, one that runs and ends, and a direct start that fails. User
// id 0 is passed throughout, so no pkexec comes into play.
void tst_Startup::helperIsStartedAsAChild()
{
    const QString folder = testsupport::testRoot() + QStringLiteral("/program folder");
    QVERIFY(QDir().mkpath(folder));
    const QString helper = folder + QStringLiteral("/Orvane Raduziver Installhelper");
    // The folder exists but the helper does not yet, so the start has to report failure instead of
    // leaving a launcher that seems to run.
    HelperLauncher missing;
    QVERIFY(!app::startInstallHelper(missing, helper, 0));

    // A stand-in that notes its arguments and its parent, then ends with a code of its own.
    const QString marker = folder + QStringLiteral("/started");
    QFile script(helper);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // $# is the number of arguments and $PPID the process id of the parent. The marker path is in
    // single quotes because its folder name holds a space.
    script.write("#!/bin/sh\necho \"$# $PPID\" > '" + QFile::encodeName(marker) + "'\nexit 126\n");
    // Closed before the start: the script has to be on disk in full, and Linux refuses to execute
    // a file that is still open for writing.
    script.close();
    // A new file is not executable, and the launcher could not run it without this bit.
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    HelperLauncher launcher;
    QSignalSpy ended(&launcher, &HelperLauncher::ended);
    QVERIFY(app::startInstallHelper(launcher, helper, 0));
    // The script is so short that it may have ended already; either state proves that it was
    // started.
    QVERIFY(launcher.isRunning() || !ended.isEmpty());
    QVERIFY(ended.wait(10000));
    // The launcher passes the exit code on unchanged; what it means is decided separately by
    // declinedByUser().
    QCOMPARE(ended.first().first().toInt(), 126);
    QVERIFY(!launcher.isRunning());
    QFile result(marker);
    QVERIFY(result.open(QIODevice::ReadOnly));
    // For a test process with id 4711 the script writes 0 4711 and a line feed: no arguments, and
    // this process as the direct parent. A detached start would show another parent.
    QCOMPARE(result.readAll(), "0 " + QByteArray::number(QCoreApplication::applicationPid()) + "\n");

    HelperLauncher unstartable;
    QVERIFY(!unstartable.start(folder + QStringLiteral("/none"), {}));
}

// Codes 126 and 127 mean a refusal only when pkexec ran the helper. The last row has 127 without
// pkexec and expects false, since the code then comes from the helper's own start.
void tst_Startup::declinedHelper_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("pkexec");
    QTest::addColumn<bool>("declined");
    QTest::newRow("dismissed") << 126 << true << true;
    QTest::newRow("not authorised") << 127 << true << true;
    QTest::newRow("helper closed") << 0 << true << false;
    QTest::newRow("helper failed") << 1 << true << false;
    QTest::newRow("root, no pkexec") << 127 << false << false;
}

void tst_Startup::declinedHelper()
{
    QFETCH(int, code);
    QFETCH(bool, pkexec);
    QFETCH(bool, declined);
    QCOMPARE(HelperLauncher::declinedByUser(code, pkexec), declined);
}

// Checks the registration from both sides: the short names must resolve to the C++ enum types, and
// a QML document must be able to import and use them.
void tst_Startup::qmlTypes()
{
    app::registerQmlTypes();
    // The names used on the QML side differ from the C++ ones, so each has to be an alias of the
    // same meta type.
    QCOMPARE(QMetaType::fromName("Status"), QMetaType::fromType<StatusCodes::Value>());
    QCOMPARE(QMetaType::fromName("PType"), QMetaType::fromType<ProductType::Value>());
    QCOMPARE(QMetaType::fromName("DType"), QMetaType::fromType<DownloadType::Value>());

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "import StatusCodes 1.0\nimport ProductType 1.0\nimport DownloadType 1.0\nimport Style 1.0\n"
                      "QtObject {\n"
                      "  property int status: Status.ProductLoading\n"
                      "  property int type: PType.XQJVKS\n"
                      "  property int task: DType.DoricoInstall\n"
                      "  property color background: Style.backgroundColor\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/test/Types.qml")));
    // create() returns null on any error in the document, so the check prints the component's own
    // message. The object is declared after the engine and is therefore destroyed before it.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    // These numbers pin the enum values: putting a new enumerator in front of one of them shifts
    // it and fails here.
    QCOMPARE(object->property("status").toInt(), 17);
    QCOMPARE(object->property("type").toInt(), 4);
    QCOMPARE(object->property("task").toInt(), 7);
    QCOMPARE(object->property("background").value<QColor>(), QColor(QStringLiteral("#202022")));

    // The enum types may be named in QML but not instantiated: create() has to give null together
    // with the registered reason.
    QQmlComponent creating(&engine);
    creating.setData("import StatusCodes 1.0\nStatus {}\n", QUrl(QStringLiteral("qrc:/test/Create.qml")));
    std::unique_ptr<QObject> none(creating.create());
    QVERIFY(!none);
    QVERIFY2(creating.errorString().contains(QLatin1String("Not creatable as it is an enum type")),
             qPrintable(creating.errorString()));
}

// QML calls the models with catalogue records and tasks as arguments; a type it does not know
// makes the call fail ("Unknown method parameter type") and the button do nothing. The models'
// headers only declare most of those classes, so the registration must make them known.
void tst_Startup::qmlKnowsEveryArgumentType()
{
    app::registerQmlTypes();
    // The list is kept by hand; a class newly offered to QML is checked only after it has been
    // added here.
    const QList<const QMetaObject *> classes{&Backend::staticMetaObject,
                                             &APIXQJ::staticMetaObject,
                                             &Utils::staticMetaObject,
                                             &ProductModel::staticMetaObject,
                                             &DownloadModel::staticMetaObject,
                                             &AdditionalsModel::staticMetaObject,
                                             &DoricoModel::staticMetaObject,
                                             &ElicenserLibModel::staticMetaObject,
                                             &DownloadWrapper::staticMetaObject,
                                             &StorageObject::staticMetaObject,
                                             &ProductObject::staticMetaObject,
                                             &ComponentObject::staticMetaObject,
                                             &SubComponentObject::staticMetaObject,
                                             &ObjectModel::staticMetaObject,
                                             &AdditionalsObject::staticMetaObject,
                                             &DoricoObject::staticMetaObject,
                                             &ElicenserLibObject::staticMetaObject};
    QStringList unknown;
    for (const QMetaObject *meta : classes) {
        // Starts at the class's own methods, so inherited ones are not reported again for each
        // subclass.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // Private and protected slots are left out. Signals count as public in Qt, so their
            // arguments are checked too.
            if (method.access() != QMetaMethod::Public)
                continue;
            for (int p = 0; p < method.parameterCount(); ++p) {
                // The meta type is invalid if moc saw only a forward declaration and nothing has
                // registered the type since. A method with two such arguments is listed twice.
                if (!method.parameterMetaType(p).isValid())
                    unknown.append(
                        QString::fromLatin1(meta->className() + QByteArray("::") + method.methodSignature()));
            }
        }
        // A property of an unknown type has the same problem, so properties are collected in the
        // same list.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            if (!meta->property(i).metaType().isValid())
                unknown.append(QString::fromLatin1(meta->className() + QByteArray("::") + meta->property(i).name()));
        }
    }
    // Checked once at the end, so that one failure names every unknown type, one to a line.
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QLatin1Char('\n'))));
}

// Takes the helper's place on its socket and reads what the Backend sends while it is being
// destroyed.
void tst_Startup::backendAsksTheHelperToClose()
{
    QLocalServer helper;
    const QString socket = platform::privilegedSocketPath(QStringLiteral("oainstallserver"));
    // listen() does not create folders, and the scratch root is empty at this point.
    QVERIFY(QDir().mkpath(QFileInfo(socket).path()));
    QVERIFY(helper.listen(socket));
    auto backend = std::make_unique<Backend>();
    QVERIFY(backend->handleArguments({QStringLiteral("/opt/program")}));
    // The destructor sends the request. The connection stays queued at the server, so it can still
    // be accepted below when the Backend is gone.
    backend.reset();
    QVERIFY(helper.waitForNewConnection(5000));
    QLocalSocket *client = helper.nextPendingConnection();
    // The sender may have closed its end already, so a closed connection ends the wait just as
    // arriving data does.
    QTRY_VERIFY_WITH_TIMEOUT(client->bytesAvailable() > 0 || client->state() != QLocalSocket::ConnectedState, 5000);
    QByteArray bytes = client->readAll();
    QDataStream in(bytes);
    // Has to match the stream version the request was written with, or the string may be read
    // wrongly.
    in.setVersion(QDataStream::Qt_5_13);
    QString request;
    in >> request;
    QCOMPARE(request, QStringLiteral("closehelper"));
    // The request is the one string and nothing after it.
    QVERIFY(in.atEnd());
}

void tst_Startup::backendWithoutHelperDoesNotWait()
{
    // Only the end is timed: building the web API client (keychain, BitTorrent session) is
    // not what this is about.
    auto backend = std::make_unique<Backend>();
    QElapsedTimer timer;
    timer.start();
    // No server listens on the helper's socket in this test, so the destructor must give up
    // quickly and not sit out a connection time-out.
    backend.reset();
    QVERIFY(timer.elapsed() < 500);
}

// LANGUAGE is a list separated by colons. As in germanOnlyAsFirstLanguage(), its first entry
// decides: de_AT:en_US gives the German text, en_GB:de_DE the English one.
void tst_Startup::missingHelperEndsWithOne_data()
{
    QTest::addColumn<QString>("languages");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const QString english = QStringLiteral("Error on starting the helper app.");
    const QString englishText = QStringLiteral(
        "If you want to install our products you need to allow running the helper app.");
    QTest::newRow("English") << "en_US" << english << englishText;
    QTest::newRow("German") << "de_AT:en_US" << QStringLiteral("Fehler beim Starten der Hilfsanwendung.")
                            << QStringLiteral("Um unsere Produkte zu installieren, müssen Sie die Ausführung "
                                              "der Hilfsanwendung erlauben.");
    QTest::newRow("German second") << "en_GB:de_DE" << english << englishText;
}

// Runs the program as a child process with a home and runtime folder of its own, reads the message
// box it reports as a line of text, and then checks how it ended.
void tst_Startup::missingHelperEndsWithOne()
{
    QFETCH(QString, languages);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // The host lies in a folder without the helper.
    QVERIFY(
        !QFile::exists(QFileInfo(HostProcess::program()).path() + QStringLiteral("/Orvane Raduziver Installhelper")));
    const QString home = testsupport::testRoot() + QStringLiteral("/a");
    HostProcess program(QStringLiteral("program"), home, HostProcess::runtimeRoot() + QStringLiteral("/run"));
    program.setEnvironment(QStringLiteral("LANGUAGE"), languages);
    // This locale names no language, which leaves the choice to LANGUAGE, and its UTF-8 encoding
    // fits the umlauts read back below.
    program.setEnvironment(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    program.start();
    // The line consists of the word box, the title and the text, separated by tabs.
    QCOMPARE(QString::fromUtf8(program.readLine()), QStringLiteral("box\t%1\t%2").arg(title, text));
    QVERIFY(program.finish());
    // Checked first, because the exit code means nothing after a crash.
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 1);
    // It ran as the primary: logging had started.
    QVERIFY(QFile::exists(home + QStringLiteral("/home/.local/share/XQJ/Orvane Raduziver/log.txt")));
}

// The log (with the user's e-mail address), the settings and the picture cache lie in folders
// no other user can enter, also where they were made open before.
void tst_Startup::ownFoldersArePrivate_data()
{
    QTest::addColumn<bool>("existedOpen");
    QTest::newRow("made") << false;
    QTest::newRow("existed open to others") << true;
}

void tst_Startup::ownFoldersArePrivate()
{
    QFETCH(bool, existedOpen);
    const QString home = testsupport::testRoot() + QStringLiteral("/home");
    // The order counts too: the list returned below is compared with this one entry by entry.
    const QStringList expected{home + QStringLiteral("/.local/share/XQJ"), home + QStringLiteral("/.cache/XQJ"),
                               home + QStringLiteral("/.config/XQJ")};
    for (const QString &folder : expected) {
        // Removed first, so that the row without open folders really begins with none.
        QDir(folder).removeRecursively();
        if (existedOpen) {
            // Making the inner folder makes the outer one as well, and only the outer one is
            // opened up and checked.
            QVERIFY(QDir().mkpath(folder + QStringLiteral("/Orvane Raduziver")));
            // Qt keeps the rights in hex digits for owner, user, group and others, so 0x7755 is
            // the usual 0755: all others may read and enter.
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7755)));
        }
    }
    QCOMPARE(app::makeOwnFoldersPrivate(), expected);
    for (const QString &folder : expected) {
        QVERIFY(QFileInfo(folder).isDir());
        // The mask picks the group and others digits. An open folder gives 0x0055 here, and the
        // result has to be 0, while the next check makes sure that the owner keeps full access.
        QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::Permissions(0x0077), QFileDevice::Permissions());
        QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::Permissions(0x7700), QFileDevice::Permissions(0x7700));
    }
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
