// The installer wizard's pages offscreen, with the prompts answered by the test: the size and
// time texts as tables, the component choice, the licence, the destination checks one by one,
// and the progress page's ends (finished, aborted with clean-up).
#include "packages/package.h"
#include "packages/wizard/destinationpage.h"
#include "packages/wizard/installerwizard.h"
#include "packages/wizard/intropage.h"
#include "packages/wizard/licensepage.h"
#include "packages/wizard/progresspage.h"
#include "packages/wizard/wizardformats.h"
#include "platform/volumes.h"
#include "tests/support/testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTextEdit>

#include <thread>

using namespace ZONext;

namespace {

// The test root has to exist before this is called, because canonicalFilePath() returns an empty
// string for a missing path; init() creates it. Symbolic links are resolved so that expected paths
// can be compared as text. The wizard folder itself is not created here.
QString root()
{
    return QFileInfo(testsupport::testRoot()).canonicalFilePath() + QStringLiteral("/wizard");
}

// A package whose install the test ends by hand.
class FakePackage : public Package
{
public:
    // A quarter done: progressFinished() expects the bar at a quarter of its maximum.
    double progressValue = 0.25;
    QString source;
    QStringList folders;
    QString lastDir;
    QStringList written;
    std::vector<PackageComponent> parts;
    // Stays empty until install() is called, so the tests wait for it to fill as the sign that the
    // progress page has started the install.
    QString installedTo;
    QSet<int> installedParts;
    int cancels = 0;

    double progress() override { return progressValue; }
    double stepValue() override { return 0; }
    // The fraction shows that seconds are cut, not rounded: 61.7 must appear as 1m1s, while
    // rounding would give 1m2s.
    double elapsedSeconds() override { return 61.7; }
    QString sourceFolder() override { return source; }
    // Records the request and reports a successful start at once. The install then counts as
    // running until the test emits finished, aborted or cancelled on the package.
    bool install(const QString &target, const QSet<int> &components) override
    {
        installedTo = target;
        installedParts = components;
        return true;
    }
    // Counts the request and emits nothing, so the wizard stays in its running state after a
    // cancel. A test can then look at that state before it reports the end itself.
    void cancel() override { ++cancels; }
    QString statusText() override { return QStringLiteral("Installing"); }
    QStringList contentFolders() override { return folders; }
    void registerContentFolder(const QString &) override {}
    QString lastInstallDir() override { return lastDir; }
    QStringList installedFiles() override { return written; }
    std::vector<PackageComponent> components() override { return parts; }
    QString typeName() override { return QStringLiteral("fake"); }
};

// Answers of the test; every prompt is recorded as "title|text".
class TestPrompts : public WizardPrompts
{
public:
    // Points to the list of the fixture and is not owned, so the list has to outlive the prompts.
    QStringList *shown;
    // Both questions are answered with a refusal unless a test sets them, so an unexpected
    // question makes the page refuse rather than pass unnoticed.
    bool installAnyway = false;
    bool ignoreSpace = false;
    QString folder;

    explicit TestPrompts(QStringList *record)
        : shown(record)
    {}
    void warning(QWidget *, const QString &title, const QString &text) override { *shown << title + '|' + text; }
    void critical(QWidget *, const QString &title, const QString &text) override { *shown << title + '|' + text; }
    bool installOnSlowFileSystem(QWidget *, const QString &type) override
    {
        *shown << QStringLiteral("filesystem|") + type;
        return installAnyway;
    }
    bool ignoreMissingSpace(QWidget *, const QString &title, const QString &text) override
    {
        *shown << title + '|' + text;
        return ignoreSpace;
    }
    QString existingFolder(QWidget *, const QString &title, const QString &start) override
    {
        *shown << title + '|' + start;
        return folder;
    }
};

// By default a component is optional and its files are present; the tests name just the
// deviations.
PackageComponent part(const QString &name, qint64 size, bool required = false, bool available = true)
{
    PackageComponent c;
    c.name = name;
    c.size = size;
    c.required = required;
    c.available = available;
    return c;
}

// The declaration order matters. Members are destroyed in reverse, so the wizard goes first, while
// the package it points to and the list its prompts write to are still alive.
struct Fixture
{
    FakePackage package;
    QStringList shown;
    // Owned by the wizard. The pointer is kept so that a test can set the answers after
    // construction.
    TestPrompts *prompts;
    std::unique_ptr<InstallerWizard> wizard;

    // The package is filled before the wizard is built, so whatever the pages read on construction
    // is already there. Values a test changes later, such as the content folders, need a reload of
    // the page concerned.
    explicit Fixture(std::vector<PackageComponent> parts = {part("Core", 3000, true), part("Extras", 2048)})
    {
        package.parts = std::move(parts);
        package.source = root() + QStringLiteral("/package");
        // The source folder is a real one, so the source-directory refusals are tested against an
        // existing path.
        QDir().mkpath(package.source);
        package.title = QStringLiteral("Grand <Piano>");
        package.licenseAgreement = QStringLiteral("Terms");
        // The raw pointer has to be taken before the move, which leaves the unique_ptr empty.
        auto owned = std::make_unique<TestPrompts>(&shown);
        prompts = owned.get();
        wizard = std::make_unique<InstallerWizard>(&package, nullptr, std::move(owned));
    }

    DestinationPage *destination() const { return wizard->destinationPage(); }

    // Shows the wizard on its progress page, which starts the install.
    void startOnProgressPage()
    {
        // restart() goes to the start page, so the ID is set first. The earlier pages are not
        // walked through and their validation does not run; a test that needs a target folder or a
        // component choice sets it beforehand.
        wizard->setStartId(InstallerWizard::ProgressPageId);
        wizard->show();
        wizard->restart();
    }

    // Validates a new-folder target.
    bool checkNewFolder(const QString &target)
    {
        // The mode is chosen before the text is set because validatePage() works on the mode that
        // is checked. It is called directly, not through the Next button, so the wizard stays on
        // its page and the result is the page's own answer.
        destination()->newFolderButton()->setChecked(true);
        destination()->folderEdit()->setText(target);
        return destination()->validatePage();
    }
};

} // namespace

class tst_InstallerWizard : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and again for each data row, so no row sees folders or
    // volumes of the one before.
    void init()
    {
        testsupport::resetTestRoot();
        platform::setFakeVolumes(std::nullopt);
        // The C locale fixes the decimal point, which the expected texts such as "1.50 MB" rely on
        // whatever the machine's settings are.
        QLocale::setDefault(QLocale::c());
    }
    // Also runs after a failed test, so a fake volume list cannot reach the next one.
    void cleanup() { platform::setFakeVolumes(std::nullopt); }

    // Whole numbers in steps of 1024. The value is rounded first and the unit chosen by the
    // rounded result, so a number just below a step moves up to the next unit instead of showing
    // 1024 of the smaller one.
    void componentSizes_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << quint64(1023) << "1023 B";
        QTest::newRow("one KB") << quint64(1024) << "1 KB";
        // 1536 / 1024 is 1.5, and a half is rounded up.
        QTest::newRow("halves up") << quint64(1536) << "2 KB";
        // 1048100 / 1024 is about 1023.54, which rounds to 1024 KB and is therefore shown as 1 MB.
        // The next row, 1047000 / 1024, is about 1022.46 and stays in KB.
        QTest::newRow("rounds to the next unit") << quint64(1048100) << "1 MB";
        QTest::newRow("stays below it") << quint64(1047000) << "1022 KB";
        // 1073500000 / 1048576 is about 1023.77, so the same carry has to work from MB to GB.
        QTest::newRow("gigabyte from below") << quint64(1073500000) << "1 GB";
        // TB is the last unit, so the number grows past 1024 instead of changing unit.
        QTest::newRow("terabytes stay terabytes") << (quint64(3000) << 40) << "3000 TB";
        // (2^64 - 1) / 2^40 is just under 16777216 and rounds up to it. The largest input must not
        // overflow while being rounded.
        QTest::newRow("largest") << ~quint64(0) << "16777216 TB";
    }

    void componentSizes()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QString formatted = formatComponentSize(bytes);
        // The formatted number may carry the system locale's group separators, for example
        // 16,777,216. They are removed so that the table holds on any machine.
        formatted.remove(QLocale::system().groupSeparator());
        QCOMPARE(formatted, text);
    }

    // Two decimals, and here a unit changes only above its limit: exactly 1024 bytes, 1 MiB and 1
    // GiB are still written in the smaller unit. This differs from formatComponentSize(), so the
    // two are not interchangeable.
    void byteSizes_data()
    {
        QTest::addColumn<quint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("bytes") << quint64(1024) << "1024 Bytes";
        // One byte above the limit: 1025 / 1024 is about 1.001, cut to two decimals by the format.
        QTest::newRow("kilobytes") << quint64(1025) << "1.00 kB";
        QTest::newRow("exactly 1 MiB") << quint64(1048576) << "1024.00 kB";
        QTest::newRow("megabytes") << quint64(1572864) << "1.50 MB";
        QTest::newRow("exactly 1 GiB") << quint64(1073741824) << "1024.00 MB";
        QTest::newRow("gigabytes") << quint64(5368709120) << "5.00 GB";
    }

    void byteSizes()
    {
        QFETCH(quint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatByteSize(bytes), text);
    }

    // Leading units that are zero are left out, those after the first one shown are kept: 3600
    // gives 1h0m0s. Hours are the largest unit, so 90061 = 25 * 3600 + 60 + 1 gives 25h1m1s and no
    // days.
    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0s";
        QTest::newRow("59") << qint64(59) << "59s";
        QTest::newRow("60") << qint64(60) << "1m0s";
        QTest::newRow("3599") << qint64(3599) << "59m59s";
        QTest::newRow("3600") << qint64(3600) << "1h0m0s";
        QTest::newRow("90061") << qint64(90061) << "25h1m1s";
    }

    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatDuration(seconds), text);
    }

    // The table lists the components; the size follows the checked ones; a required component
    // whose files are missing stops the page.
    void introPage()
    {
        // The third component is required but unavailable, which is the case validatePage() has to
        // stop.
        Fixture f({part("Core", 3000, true), part("Extras", 2048), part("Missing", 10, true, false)});
        IntroPage *intro = f.wizard->introPage();
        QStandardItemModel *model = intro->componentModel();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->horizontalHeaderItem(0)->text(), QStringLiteral("Install"));
        QCOMPARE(model->item(1, 1)->text(), QStringLiteral("Extras"));
        // The size column keeps the plain byte count in a role of its own, next to the formatted
        // text.
        QCOMPARE(model->item(1, 2)->data(Qt::UserRole + 1).toULongLong(), quint64(2048));
        // The label shows rich text, so the angle brackets of the package title have to be escaped
        // or they would be read as a tag.
        QCOMPARE(intro->titleLabel()->text(), QStringLiteral("<b>Grand &lt;Piano&gt;</b>"));

        // Without Extras, 3000 + 10 bytes remain, about 2.94 KB, shown as 3 KB. The missing
        // component still counts as checked, and the set holds component indexes, here 0 and 2.
        model->item(1, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(intro->sizeLabel()->text(), QStringLiteral("Installation Size: 3 KB"));
        QCOMPARE(intro->checkedComponents(), (QSet<int>{0, 2}));

        QVERIFY(!intro->validatePage());
        QCOMPARE(f.shown,
                 QStringList{
                     QStringLiteral("Required component missing|A component required by this installation package is "
                                    "missing. Please ensure that the installer components are intact, and restart the "
                                    "installation process.\n\n Missing component: 'Missing'")});
        // The page asks the package again on each validation, so a component that turns up later
        // lets it pass without a new wizard.
        f.package.parts[2].available = true;
        QVERIFY(intro->validatePage());
    }

    void licensePage()
    {
        Fixture f;
        LicensePage *licence = f.wizard->licensePage();
        QCOMPARE(licence->textView()->toPlainText(), QStringLiteral("Terms"));
        // The wizard updates its Next button on this signal, so it has to come with each change of
        // the answer.
        QSignalSpy changed(licence, &QWizardPage::completeChanged);
        QVERIFY(!licence->isComplete());
        licence->acceptButton()->click();
        QVERIFY(licence->isComplete());
        licence->declineButton()->click();
        QVERIFY(!licence->isComplete());
        // One signal for the acceptance and one for the refusal. Each click switches both radio
        // buttons, yet it must be reported once.
        QCOMPARE(changed.size(), 2);
    }

    // The library roots offered: a folder holding "Kalrion *" folders, else its parent; no folder
    // that is the direct parent of another listed one; each once.
    void libraryRoots()
    {
        const QString r = root();
        // D1 holds a matching folder and is kept as it is. Libs/A and Libs/B hold none, so both
        // lead to the same parent, which may appear once.
        for (const char *path : {"/D1/Kalrion Strings", "/D2/Libs/A", "/D2/Libs/B", "/D3/Lib", "/D3/Lib/Sub"})
            QVERIFY(QDir().mkpath(r + QLatin1String(path)));
        // The name has no space after "Kalrion", so it does not match the pattern and D4 is
        // replaced by its parent.
        QVERIFY(QDir().mkpath(r + QStringLiteral("/D4/Kalrionx")));
        // D3/Lib leads to D3 and D3/Lib/Sub leads to D3/Lib; of these two D3/Lib is left. The file
        // system root adds nothing to the result.
        const QStringList roots = DestinationPage::libraryRoots(
            {r + "/D1", r + "/D2/Libs/A", r + "/D2/Libs/B", r + "/D3/Lib", r + "/D3/Lib/Sub", r + "/D4", "/"});
        QCOMPARE(roots, (QStringList{r + "/D1", r + "/D2/Libs", r + "/D3/Lib", r}));
    }

    void reloadDirs()
    {
        Fixture f;
        // Each folder holds a matching subfolder, so libraryRoots() offers the folder itself and
        // not its parent.
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/One/Kalrion A")));
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/Two/Kalrion B")));
        f.package.folders = {root() + "/One", root() + "/Two"};
        // The folder of the last install is to be preselected, though it is not the first entry of
        // the list.
        f.package.lastDir = root() + QStringLiteral("/One");
        DestinationPage *page = f.destination();
        // Needed because the package got its folders after the fixture had built the wizard.
        page->reloadDirs();
        QCOMPARE(page->folderList()->count(), 2);
        QCOMPARE(page->folderList()->itemText(0), root() + QStringLiteral("/Two")); // the last found comes first
        QCOMPARE(page->folderList()->currentText(), root() + QStringLiteral("/One"));
        QVERIFY(page->existingFolderButton()->isChecked());
        QVERIFY(page->folderList()->isEnabled());
        QVERIFY(!page->folderEdit()->isEnabled());

        // The choice survives a reload.
        page->folderList()->setCurrentIndex(0);
        // The last install folder is still One, so this shows that the user's current choice goes
        // before it.
        page->reloadDirs();
        QCOMPARE(page->folderList()->currentText(), root() + QStringLiteral("/Two"));

        // Nothing to offer: a new folder it is.
        f.package.folders.clear();
        // With an empty list the existing-folder mode has nothing to choose from, so the page has
        // to switch mode by itself and enable the edit and the browse button.
        page->reloadDirs();
        QVERIFY(page->newFolderButton()->isChecked());
        QVERIFY(!page->existingFolderButton()->isEnabled());
        QVERIFY(page->folderEdit()->isEnabled());
        QVERIFY(page->browseButton()->isEnabled());

        // Stands for the folder picked in the dialog, which has to end up in the edit.
        f.prompts->folder = root() + QStringLiteral("/Picked");
        page->btnBrowse_clicked();
        QCOMPARE(page->folderEdit()->text(), root() + QStringLiteral("/Picked"));
        // The part after the bar is the start folder handed to the dialog, empty here.
        QCOMPARE(f.shown.last(), QStringLiteral("Select a destination folder...|"));
    }

    // Each refusal of the destination page, with its message; nothing is created by a refusal.
    void destinationRefusals_data()
    {
        // In both columns "@" stands for a path below root() and "@@" for one below the test root;
        // destinationRefusals() puts in the real paths.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // Blanks alone count as no folder, since the page trims the text.
        QTest::newRow("empty") << "  "
                               << "Validation|Please select an installation folder before continuing.";
        QTest::newRow("the package's folder")
            << "@package"
            << "Invalid Destination|Cannot install to source directory. Please choose a different destination folder.";
        QTest::newRow("inside the package's folder")
            << "@package/sub"
            << "Invalid Destination|Cannot install to source directory. Please choose a different destination folder.";
        QTest::newRow("a drive's program folder") << "C:/Program Files"
                                                  << "Invalid Destination|Cannot install to 'C:/Program Files'. Please "
                                                     "choose a different destination folder.";
        // The message repeats the path as it was entered, with its slash at the end.
        QTest::newRow("this system's program folder")
            << "@@opt/"
            << "Invalid Destination|Cannot install to '@@opt/'. Please choose a different destination folder.";
        // The test puts a plain file at this path, so a folder of that name cannot be made.
        QTest::newRow("a file in the way") << "@afile"
                                           << "Validation|Cannot create a new folder.";
    }

    void destinationRefusals()
    {
        QFETCH(QString, target);
        QFETCH(QString, message);
        const QString testRoot = testsupport::testRoot();
        // The double sign has to be replaced first; otherwise each of its two halves would be
        // expanded as a single one. The text is taken by value because replace() changes it in
        // place.
        const auto expand = [&](QString text) {
            return text.replace(QStringLiteral("@@"), testRoot + QLatin1Char('/'))
                .replace(QLatin1Char('@'), root() + QLatin1Char('/'));
        };
        Fixture f;
        testsupport::writeFileBytes(root() + QStringLiteral("/afile"), "x");
        QVERIFY(!f.checkNewFolder(expand(target)));
        // Comparing the whole list also shows that a refusal gives one message and asks nothing
        // further.
        QCOMPARE(f.shown, QStringList{expand(message)});
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/package/sub")));
        // Where drive letters mean nothing, "C:/Program Files" is a relative path, and creating it
        // would leave a folder named "C:" in the current directory.
        QVERIFY(!QFileInfo::exists(QDir::current().absoluteFilePath(QStringLiteral("C:"))));
    }

    // A missing folder is created in new-folder mode and refused in existing-folder mode.
    void destinationNewAndExisting()
    {
        Fixture f;
        const QString target = root() + QStringLiteral("/New/Library");
        QSignalSpy status(f.destination(), &DestinationPage::status);
        // The component names come separated by CR LF; the status text must show them indented,
        // one per line, without the carriage return.
        f.destination()->setComponentsText(QStringLiteral("Core\r\nExtras"));
        // Exactly 1 MiB, which formatByteSize() still writes as 1024.00 kB in the status text
        // below.
        f.destination()->setRequiredSize(1048576);
        // The blanks around the path must be gone both from the edit and from the folder that is
        // created.
        QVERIFY(f.checkNewFolder(QStringLiteral("  ") + target + QStringLiteral(" ")));
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(f.destination()->folderEdit()->text(), target);
        // The wizard receives the folder with a slash at the end, while the edit shows it without.
        QCOMPARE(f.wizard->targetFolder(), target + QLatin1Char('/'));
        QCOMPARE(f.shown, QStringList());
        QCOMPARE(status.size(), 1);
        QCOMPARE(status.first().first().toString(),
                 QStringLiteral("Destination location:\n        ") + target
                     + QStringLiteral("/\n\nModule size:\n        1024.00 kB\n\nInstalled components:\n"
                                      "        Core\n        Extras\n"));
        QCOMPARE(testsupport::filesBelow(target), QStringList()); // the write test left nothing

        // Existing-folder mode never creates.
        f.package.folders = {root() + QStringLiteral("/Gone")};
        // The folder must exist with a matching subfolder while the list is loaded, or it would
        // not be offered. It is removed afterwards, so the choice points to a folder that is gone.
        QVERIFY(QDir().mkpath(root() + QStringLiteral("/Gone/Kalrion Strings")));
        f.destination()->reloadDirs();
        QVERIFY(QDir(root() + QStringLiteral("/Gone")).removeRecursively());
        f.destination()->existingFolderButton()->setChecked(true);
        QCOMPARE(f.destination()->folderList()->currentText(), root() + QStringLiteral("/Gone"));
        QVERIFY(!f.destination()->validatePage());
        // The list holds this message alone because the accepted validation above recorded
        // nothing.
        QCOMPARE(f.shown, QStringList{QStringLiteral("Validation|Destination folder does not exist.")});
        QVERIFY(!QFileInfo::exists(root() + QStringLiteral("/Gone")));
    }

    // A file of the write test's name that someone keeps in the folder is left as it is.
    void writeTestKeepsAFileOfItsName()
    {
        Fixture f;
        const QString target = root() + QStringLiteral("/Lib");
        // Takes the name that the page's own write test uses, with content that can be recognised
        // afterwards.
        testsupport::writeFileBytes(target + QStringLiteral("/checkwrite.tmp"), "mine");
        QVERIFY(f.checkNewFolder(target));
        // No second file may be left either, so the write test has to get by without this name and
        // still clean up.
        QCOMPARE(testsupport::filesBelow(target), QStringList{QStringLiteral("checkwrite.tmp")});
        QCOMPARE(testsupport::readFileBytes(target + QStringLiteral("/checkwrite.tmp")), QByteArray("mine"));
    }

    // A slow file system asks first; too little space asks whether to go on anyway.
    void destinationQuestions_data()
    {
        QTest::addColumn<QString>("fileSystem");
        QTest::addColumn<bool>("installAnyway");
        QTest::addColumn<qint64>("available");
        QTest::addColumn<bool>("ignoreSpace");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("shown");
        // 1048576 bytes are required and 2048 are free, so 1046528 are lacking, which is 1022.00
        // kB.
        const QString space = QStringLiteral(
            "Attention|The destination directory doesn't have\nenough free space for the installation.\n"
            "    @Lib (2.00 kB free, need 1022.00 kB more)\n\nPlease press Ok and specify a different directory.");
        const qint64 little = 2048;
        const qint64 plenty = qint64(1) << 30;
        // Space is short here as well, but going back at the first question ends the check, so the
        // second one is not asked.
        QTest::newRow("exFAT, back") << "exfat" << false << little << false << false << QStringList{"filesystem|exfat"};
        // Both questions appear, the file system before the space, and both have to be answered
        // with yes.
        QTest::newRow("FAT32 as Linux names it, install anyway")
            << "vfat" << true << little << true << true << QStringList{"filesystem|vfat", space};
        // The type is matched without regard to case but passed to the prompt as the system
        // reports it.
        QTest::newRow("msdos in capitals")
            << "MSDOS" << false << plenty << false << false << QStringList{"filesystem|MSDOS"};
        // False from ignoreMissingSpace() stands for OK, which means that another directory will
        // be chosen.
        QTest::newRow("too little space, OK") << "ext4" << false << little << false << false << QStringList{space};
        QTest::newRow("too little space, ignore") << "ext4" << false << little << true << true << QStringList{space};
        QTest::newRow("room enough") << "ext4" << false << plenty << false << true << QStringList();
    }

    void destinationQuestions()
    {
        QFETCH(QString, fileSystem);
        QFETCH(bool, installAnyway);
        QFETCH(qint64, available);
        QFETCH(bool, ignoreSpace);
        QFETCH(bool, accepted);
        QFETCH(QStringList, shown);
        Fixture f;
        const QString target = root() + QStringLiteral("/Lib");
        QVERIFY(QDir().mkpath(target));
        platform::Volume volume;
        // The target lies below this mount point, so the page finds this volume for it. The
        // canonical root keeps the two paths comparable.
        volume.mountPoint = root();
        volume.fileSystemType = fileSystem;
        volume.ready = true;
        volume.bytesTotal = qint64(1) << 40;
        volume.bytesAvailable = available;
        // The volumes are set after the wizard was built; the page looks them up when it
        // validates.
        platform::setFakeVolumes(QList<platform::Volume>{volume});
        f.prompts->installAnyway = installAnyway;
        f.prompts->ignoreSpace = ignoreSpace;
        f.destination()->setRequiredSize(1048576);
        QCOMPARE(f.checkNewFolder(target), accepted);
        // Table rows are built with the placeholder, so the real path is put in before the
        // comparison.
        for (QString &line : shown)
            line.replace(QLatin1Char('@'), root() + QLatin1Char('/'));
        QCOMPARE(f.shown, shown);
    }

    // The install runs with the chosen folder and components; finished is final and complete.
    void progressFinished()
    {
        Fixture f;
        // Leaves component 0 alone checked; this is the set the package must receive.
        f.wizard->introPage()->componentModel()->item(1, 0)->setCheckState(Qt::Unchecked);
        // Set directly on the wizard and therefore passed to install() unchanged, without the
        // slash that the destination page adds.
        f.wizard->setTargetFolder(root() + QStringLiteral("/Target"));
        ProgressPage *page = f.wizard->progressPage();
        QSignalSpy complete(page, &QWizardPage::completeChanged);
        f.startOnProgressPage();
        QVERIFY(page->timerActive());
        // Waits with the event loop running, since the install may begin after the page has been
        // shown.
        QTRY_COMPARE(f.package.installedTo, root() + QStringLiteral("/Target"));
        QCOMPARE(f.package.installedParts, QSet<int>{0});
        QVERIFY(!f.wizard->installEnded());
        // The timer reads the package's progress of 0.25 and moves the bar to a quarter of its
        // maximum.
        QTRY_COMPARE(page->progressBar()->value(), page->progressBar()->maximum() / 4);

        // Stopping passes the request on once. The page goes on waiting for the package to report
        // an end, and here that end is still a normal finish.
        page->stopButton()->click();
        QCOMPARE(f.package.cancels, 1);

        // From the package's worker thread, as a real install ends.
        std::thread([&] { emit f.package.finished(); }).join();
        // After the join the signal has been emitted, but the page's reaction may still wait in
        // the event queue of this thread, so the test has to let events run.
        QTRY_VERIFY(page->isComplete());
        QVERIFY(f.wizard->installEnded());
        QVERIFY(!page->timerActive());
        QCOMPARE(page->title(), QStringLiteral("Installation completed!"));
        QCOMPARE(page->timeLabel()->text(), QStringLiteral("Total: 1m1s"));
        // The bar is set to its end although the package still reports 0.25.
        QCOMPARE(page->progressBar()->value(), 100);
        QVERIFY(!page->stopButton()->isEnabled());
        QVERIFY(page->isFinalPage());
        QVERIFY(page->log()->toPlainText().endsWith(QStringLiteral("Completed.")));
        QVERIFY(complete.size() >= 1);
    }

    // An aborted install deletes what it wrote: the files, then the folders left empty,
    // children first; a folder that holds something else stays.
    void progressAborted()
    {
        Fixture f;
        const QString target = root() + QStringLiteral("/Target");
        // Was there before the install and is not among the written files, so neither it nor its
        // folder may be deleted.
        testsupport::writeFileBytes(target + QStringLiteral("/Other/keep.txt"), "keep");
        // Folders stand before their contents here, so deleting in list order would find them
        // still full. The clean-up has to reach Lib/Sub/a.bin before Lib/Sub, and that before Lib.
        // The last entry does not exist on disk and must not stop the rest.
        f.package.written = {
            target + "/Lib",   target + "/Lib/Sub",     target + "/Lib/Sub/a.bin",        target + "/Lib/b.bin",
            target + "/Other", target + "/Other/c.bin", target + "/Lib/never-written.bin"};
        for (const char *name : {"/Lib/Sub/a.bin", "/Lib/b.bin", "/Other/c.bin"})
            testsupport::writeFileBytes(target + QLatin1String(name), "data");
        f.wizard->setTargetFolder(target);
        ProgressPage *page = f.wizard->progressPage();
        f.startOnProgressPage();
        QTRY_VERIFY(!f.package.installedTo.isEmpty());

        // Both signals come from one thread, the log line first, so the page has the reason in its
        // log before it handles the end.
        std::thread([&] {
            emit f.package.logText(QStringLiteral("Disk full"));
            emit f.package.aborted();
        }).join();
        QTRY_VERIFY(page->isComplete());
        // c.bin is gone from Other, and keep.txt alone remains.
        QCOMPARE(testsupport::filesBelow(root() + QStringLiteral("/Target")), QStringList{"Other/keep.txt"});
        QVERIFY(!QFileInfo::exists(target + QStringLiteral("/Lib")));
        QCOMPARE(page->title(), QStringLiteral("Installation was incomplete"));
        QCOMPARE(page->subTitle(), QStringLiteral("Press Quit button to exit setup."));
        QCOMPARE(page->timeLabel()->text(), QStringLiteral("Aborted after: 1m1s"));
        // Unlike a finished install, an aborted one empties the bar.
        QCOMPARE(page->progressBar()->value(), 0);
        QVERIFY(f.wizard->installEnded());
        QVERIFY(page->isFinalPage());
        // The install has ended, so the user must not get back to the earlier pages from here.
        QVERIFY(!f.wizard->button(QWizard::BackButton)->isVisible());
        const QString log = page->log()->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("Disk full")) && log.contains(QStringLiteral("Installation aborted."))
                     && log.contains(QStringLiteral("Deleting installed files..."))
                     && log.endsWith(QStringLiteral("Aborted.")),
                 qPrintable(log));
    }

    // Closing while the install runs only asks the package to stop; a cancel reported by the
    // package ends the install like an abort, with its own line, and then the wizard closes.
    void progressCancelled()
    {
        Fixture f;
        // The package lists no written files in this test, so the clean-up after the cancel has
        // nothing to delete in this folder.
        f.wizard->setTargetFolder(root());
        ProgressPage *page = f.wizard->progressPage();
        f.startOnProgressPage();
        QTRY_VERIFY(!f.package.installedTo.isEmpty());
        // The wizard has to stay open, because the package is still running and its end has yet to
        // be handled.
        f.wizard->reject();
        QCOMPARE(f.package.cancels, 1);
        QVERIFY(f.wizard->isVisible());
        emit f.package.cancelled();
        QTRY_VERIFY(page->isComplete());
        QVERIFY(page->log()->toPlainText().contains(QStringLiteral("Installation cancelled by user.")));
        // Now the install has ended, so the same call closes the wizard and sends no second
        // cancel.
        f.wizard->reject();
        QCOMPARE(f.package.cancels, 1);
        QVERIFY(!f.wizard->isVisible());
    }

    // The log shows lines only while the progress page is visible.
    void logOnlyOnTheProgressPage()
    {
        Fixture f;
        // The wizard has not been shown yet, so the line is dropped and does not turn up later.
        f.wizard->addLogEntry(QStringLiteral("early"));
        QCOMPARE(f.wizard->progressPage()->log()->toPlainText(), QString());
        f.wizard->show();
        // The wizard is visible now, but on another page than the progress page, so the log must
        // stay empty during this call too.
        f.destination()->addInstallPath();
        QVERIFY(!f.destination()->isEnabled());
        QCOMPARE(f.wizard->progressPage()->log()->toPlainText(), QString());
    }
};

// The pages are widgets, so the test needs the application object with GUI support that this macro
// creates.
QTEST_MAIN(tst_InstallerWizard)
#include "tst_installerwizard.moc"
