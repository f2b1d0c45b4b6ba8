// The layers the README's folder tables state, checked against the includes: every code folder
// is scanned for `#include "X/..."` and each include of a folder that is neither its own nor
// one its row may use is reported with its file and line. The tables themselves must read top
// to bottom: a row may use only rows below it.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <utility>

namespace {

// The build passes in the source folder as a macro, so the check reads the real README and sources
// wherever the test is started.
const QString sourceDir = QStringLiteral(ORV_SOURCE_DIR);

// One table row. Its rank is its position in LayerTable::layers: a smaller index is a higher
// layer. Folders named in one row share their rank and their rules.
struct Layer
{
    QStringList names; // a row may name several folders ("`bench/`, `scripts/`")
    QStringList mayUse;
    bool code = false; // a row without "may use" holds no code of the program
    // Such a row still counts as code, but findings() reports each C++ file in it without looking
    // at the includes.
    bool qmlOnly = false;
};

// One table of the Folders section. Folders are relative to base ("" for the top level); the
// root row (base itself) is named "".
struct LayerTable
{
    QString base;
    QList<Layer> layers;
    // Filled while the table is parsed, where no test macro can be used because the parser returns
    // a value; initTestCase() turns the entries into a failure.
    QStringList errors;

    // Returns -1 for a folder without a row. The index also serves as the rank when
    // tablesReadTopToBottom() compares two rows.
    int rowOf(const QString &folder) const
    {
        for (int i = 0; i < layers.size(); ++i) {
            if (layers.at(i).names.contains(folder))
                return i;
        }
        return -1;
    }
    QStringList folders() const
    {
        QStringList all;
        for (const Layer &layer : layers)
            all += layer.names;
        return all;
    }
};

// Brings a table cell to the form in which folders are compared: "`queue/`" becomes "queue" and
// "the root" becomes the empty name. Row names and the entries of "may use" both pass through
// here, so they match however they are written.
QString folderName(QString cell)
{
    cell = cell.trimmed();
    cell.remove(QLatin1Char('`'));
    if (cell == QLatin1String("the root") || cell == QLatin1String("the root."))
        return QString();
    while (cell.endsWith(QLatin1Char('/')))
        cell.chop(1);
    return cell;
}

// A line "| a | b | c |" splits into five parts, the first and last of them empty; dropping those
// leaves the three cells. A line with fewer than two bars gives an empty row.
QStringList cells(const QString &line)
{
    QStringList parts = line.trimmed().split(QLatin1Char('|'));
    if (parts.size() < 3)
        return {};
    return parts.mid(1, parts.size() - 2);
}

// The tables of the README's Folders section: the first one, and the one whose first column
// is "subfolder" (the inner order of tasks/).
QList<LayerTable> readTables(const QString &readme)
{
    // Every failure to find the section ends in an empty list, which initTestCase() reports
    // through its check for two tables.
    QFile file(readme);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype start = text.indexOf(QLatin1String("\n## Folders\n"));
    if (start < 0)
        return {};
    // The search starts one character further on, or it would find the heading itself again. A
    // "### " heading does not match and stays within the section. If no later heading exists, the
    // section runs to the end of the file.
    qsizetype end = text.indexOf(QLatin1String("\n## "), start + 1);
    const QStringList lines = text.mid(start, end < 0 ? -1 : end - start).split(QLatin1Char('\n'));

    QList<LayerTable> tables;
    QList<QStringList> rows;
    // Turns the collected rows into a table. It is called for each line outside a table, so it
    // often finds nothing collected and must then do nothing.
    const auto finish = [&] {
        if (rows.size() < 2) {
            rows.clear();
            return;
        }
        LayerTable table;
        // Only the header's first cell decides which table this is: "subfolder" means folders
        // inside tasks/, anything else the top level.
        table.base = folderName(rows.first().value(0)) == QLatin1String("subfolder") ? QStringLiteral("tasks")
                                                                                     : QString();
        // The third column is kept as text and read in a second pass, since a row may name folders
        // whose rows come later.
        QList<QString> useCells;
        // Rows 0 and 1 are the header and the line of dashes below it.
        for (const QStringList &row : rows.mid(2)) {
            Layer layer;
            for (const QString &name : row.value(0).split(QLatin1Char(',')))
                layer.names.append(folderName(name));
            // value() gives an empty text if the row has no third cell, so a short row is treated
            // as one without code.
            const QString use = row.value(2).trimmed();
            layer.code = !use.isEmpty();
            layer.qmlOnly = use.startsWith(QLatin1String("QML only"));
            table.layers.append(layer);
            useCells.append(use);
        }
        for (int i = 0; i < table.layers.size(); ++i) {
            Layer &layer = table.layers[i];
            const QString use = useCells.at(i);
            // "nothing" leaves the list empty, but the row remains code: each include of another
            // row's folder is then a finding.
            if (!layer.code || layer.qmlOnly || use.startsWith(QLatin1String("nothing")))
                continue;
            if (use.startsWith(QLatin1String("everything"))) {
                // Only rows further down are added, so "everything" can never allow an include
                // that runs upward.
                for (int below = i + 1; below < table.layers.size(); ++below) {
                    if (table.layers.at(below).code)
                        layer.mayUse += table.layers.at(below).names;
                }
                continue;
            }
            QString list = use;
            // "a, b and c" becomes "a, b,c", so one split by commas gives all three names.
            list.replace(QLatin1String(" and "), QLatin1String(","));
            for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                const QString name = folderName(item);
                // An unknown name is recorded instead of being skipped; a misspelt folder would
                // otherwise silently lose its permission. Names that reach mayUse therefore have a
                // row.
                if (table.rowOf(name) < 0)
                    table.errors.append(QStringLiteral("row %1 names \"%2\", which is no row of the table")
                                            .arg(layer.names.join(QLatin1Char(',')), item.trimmed()));
                else
                    layer.mayUse.append(name);
            }
        }
        tables.append(table);
        rows.clear();
    };
    for (const QString &line : lines) {
        if (line.trimmed().startsWith(QLatin1Char('|')))
            rows.append(cells(line));
        else
            finish();
    }
    // A table on the last lines of the section has no line after it that would close it.
    finish();
    return tables;
}

QString displayName(const LayerTable &table, const QString &folder)
{
    if (table.base.isEmpty())
        return folder + QLatin1Char('/');
    if (folder.isEmpty())
        return table.base + QStringLiteral("/ (the root)");
    return table.base + QLatin1Char('/') + folder + QLatin1Char('/');
}

// The folder of the table that a path (relative to the table's base) lies in; the root row
// takes paths outside every subfolder.
QString folderOf(const LayerTable &table, const QString &relative)
{
    // In the tasks table "queue/x.h" gives "queue", while "x.h" gives the root row. A path in a
    // subfolder without a row also falls to the root row if there is one. Otherwise the result is
    // a line break, which cannot be a folder name because the tables are read line by line.
    const qsizetype slash = relative.indexOf(QLatin1Char('/'));
    const QString first = slash < 0 ? QString() : relative.left(slash);
    if (!first.isEmpty() && table.rowOf(first) >= 0)
        return first;
    return table.rowOf(QString()) >= 0 ? QString() : QStringLiteral("\n"); // "\n": no row
}

// The suffixes are compared with their letter case. Other files, QML among them, are not checked
// for includes.
bool isCode(const QString &path)
{
    static const QStringList suffixes{QStringLiteral(".cpp"), QStringLiteral(".h"), QStringLiteral(".hpp"),
                                      QStringLiteral(".cc"),  QStringLiteral(".c"), QStringLiteral(".inc")};
    for (const QString &suffix : suffixes) {
        if (path.endsWith(suffix))
            return true;
    }
    return false;
}

// The includes of one row's folder below root that its row does not allow, as
// "file:line: text".
QStringList findings(const QString &root, const LayerTable &table, const QString &folder)
{
    // Matches only includes in quotes, with spaces allowed around the "#"; those in angle brackets
    // are skipped. The backslash before the last quote keeps the closing bracket and the quote
    // apart, as together they would end the raw string.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"]+)\")"));
    // The folder must have a row in this table, because a result of -1 from rowOf() is not caught
    // here.
    const Layer &layer = table.layers.at(table.rowOf(folder));
    const QString baseDir = table.base.isEmpty() ? root : QString(root + QLatin1Char('/') + table.base);
    const QString scanned = folder.isEmpty() ? baseDir : QString(baseDir + QLatin1Char('/') + folder);
    QStringList found;
    QDirIterator it(scanned, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files.append(it.next());
    // The directory iterator promises no order; sorting keeps the report the same from run to run.
    files.sort();
    for (const QString &path : files) {
        const QString relative = QDir(root).relativeFilePath(path);
        // For the root row the iterator walks the whole base folder, so files that belong to
        // another row are dropped here. Each file is thus judged by the rules of its own row only.
        if (!isCode(path) || folderOf(table, QDir(baseDir).relativeFilePath(path)) != folder)
            continue;
        if (layer.qmlOnly) {
            found.append(QStringLiteral("%1: C++ in a folder of QML only").arg(relative));
            continue;
        }
        QFile file(path);
        // Counts as a finding, so that a file that cannot be opened does not pass as one without
        // forbidden includes.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            found.append(QStringLiteral("%1: cannot be read").arg(relative));
            continue;
        }
        int lineNumber = 0;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine());
            ++lineNumber;
            const QRegularExpressionMatch match = include.match(line);
            if (!match.hasMatch())
                continue;
            QString target = match.captured(1);
            // Includes are written from the source root. For the inner table only those into
            // tasks/ matter, and "tasks/queue/x.h" is shortened to "queue/x.h". For the top-level
            // table an include without a slash names no folder and is skipped.
            if (!table.base.isEmpty()) {
                if (!target.startsWith(table.base + QLatin1Char('/')))
                    continue;
                target = target.mid(table.base.size() + 1);
            } else if (!target.contains(QLatin1Char('/'))) {
                continue;
            }
            const QString used = folderOf(table, target);
            // Three cases are fine: a target in no row, the folder itself, and a folder the row
            // lists.
            if (used == QLatin1String("\n") || used == folder || layer.mayUse.contains(used))
                continue;
            found.append(QStringLiteral("%1:%2: includes \"%3\": %4 may not use %5")
                             .arg(relative)
                             .arg(lineNumber)
                             .arg(match.captured(1), displayName(table, folder), displayName(table, used)));
        }
    }
    return found;
}

} // namespace

// The tables are read once in initTestCase() and then only looked at. If that step fails, Qt Test
// skips the other functions, so they can rely on two complete tables.
class tst_Layering : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void tablesReadTopToBottom();
    void everyCodeFolderHasARow();
    void noIncludeRunsUpward_data();
    void noIncludeRunsUpward();
    void anUpwardIncludeIsFound();

private:
    // Index 0 is the top-level table and index 1 the one for tasks/; initTestCase() checks this
    // order.
    QList<LayerTable> m_tables;
};

void tst_Layering::initTestCase()
{
    m_tables = readTables(sourceDir + QStringLiteral("/README.md"));
    QCOMPARE(m_tables.size(), 2);
    QVERIFY(m_tables.at(0).base.isEmpty());
    QCOMPARE(m_tables.at(1).base, QStringLiteral("tasks"));
    for (const LayerTable &table : std::as_const(m_tables))
        QVERIFY2(table.errors.isEmpty(), qPrintable(table.errors.join(QLatin1Char('\n'))));
    // With a root row, files directly in tasks/ are checked too, and folderOf() finds a row for
    // each path of that table.
    QVERIFY(m_tables.at(1).rowOf(QString()) >= 0);
}

void tst_Layering::tablesReadTopToBottom()
{
    QStringList wrong;
    for (const LayerTable &table : std::as_const(m_tables)) {
        for (int row = 0; row < table.layers.size(); ++row) {
            for (const QString &used : table.layers.at(row).mayUse) {
                const int usedRow = table.rowOf(used);
                // The row used must lie strictly below, so a row that names itself is wrong too.
                // Because each permission points downward, the allowed includes cannot form a
                // circle between rows.
                if (usedRow <= row || !table.layers.at(usedRow).code)
                    wrong.append(
                        QStringLiteral("%1 may use %2, which is not a code folder below it")
                            .arg(displayName(table, table.layers.at(row).names.first()), displayName(table, used)));
            }
        }
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
}

// A folder of code that no row names would escape the check.
void tst_Layering::everyCodeFolderHasARow()
{
    QStringList missing;
    for (const LayerTable &table : std::as_const(m_tables)) {
        const QDir base(table.base.isEmpty() ? sourceDir : QString(sourceDir + QLatin1Char('/') + table.base));
        for (const QString &folder : base.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // Build folders (build/, build-tsan/, ...) are no sources.
            if (folder.startsWith(QLatin1Char('.'))
                || QFile::exists(base.filePath(folder + QStringLiteral("/CMakeCache.txt"))))
                continue;
            // Only folders directly below the base need a row, but code at any depth in them
            // counts. The search ends at the first code file.
            QDirIterator it(base.filePath(folder), QDir::Files, QDirIterator::Subdirectories);
            bool hasCode = false;
            while (!hasCode && it.hasNext())
                hasCode = isCode(it.next());
            if (hasCode && table.rowOf(folder) < 0)
                missing.append(displayName(table, folder));
        }
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no row for ") + missing.join(QStringLiteral(", "))));
}

// Qt Test asks for the data after initTestCase(), so the tables are filled by now. Each code row
// becomes a data row of its own, and one forbidden include does not hide the findings of other
// folders.
void tst_Layering::noIncludeRunsUpward_data()
{
    QTest::addColumn<int>("table");
    QTest::addColumn<QString>("folder");
    for (int t = 0; t < m_tables.size(); ++t) {
        for (const Layer &layer : m_tables.at(t).layers) {
            if (!layer.code)
                continue;
            const QString name = layer.names.first();
            QTest::newRow(qPrintable(displayName(m_tables.at(t), name))) << t << name;
        }
    }
}

void tst_Layering::noIncludeRunsUpward()
{
    QFETCH(int, table);
    QFETCH(QString, folder);
    const QStringList found = findings(sourceDir, m_tables.at(table), folder);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
}

// A tree in which base/ includes tasks/ (and what it may use): exactly that one include is
// reported, with its file and line.
void tst_Layering::anUpwardIncludeIsFound()
{
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    // Takes a path relative to the temporary folder and makes its parent first. The size check
    // catches a file written only in part, which could hide the include the test looks for.
    const auto write = [&tree](const QString &path, const QByteArray &text) {
        QVERIFY(QDir(tree.path()).mkpath(QFileInfo(path).path()));
        QFile file(tree.filePath(path));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(text) == text.size());
    };
    write(QStringLiteral("base/x.cpp"),
          "#include \"base/x.h\"\n#include \"platform/files.h\"\n"
          "#include <QString>\n#include \"tasks/y.h\"\n");
    write(QStringLiteral("base/x.h"), "#pragma once\n#include \"platform/files.h\"\n");
    write(QStringLiteral("tasks/y.h"), "#pragma once\n#include \"base/x.h\"\n");
    write(QStringLiteral("platform/files.h"), "#pragma once\n");

    QStringList found;
    // The real top-level table is applied to the small made-up tree. Rows whose folders do not
    // exist there find no files and add nothing.
    for (const Layer &layer : m_tables.at(0).layers) {
        if (layer.code)
            found += findings(tree.path(), m_tables.at(0), layer.names.first());
    }
    // Exactly one: more would mean that an allowed include is reported, none that the check is
    // blind and noIncludeRunsUpward() proves nothing.
    QCOMPARE(found.size(), 1);
    QVERIFY2(found.first().startsWith(QLatin1String("base/x.cpp:4: ")), qPrintable(found.first()));
    QVERIFY2(found.first().contains(QLatin1String("tasks/")), qPrintable(found.first()));
}

// Only files and text are handled, so an application without a GUI is enough and no display is
// needed.
QTEST_GUILESS_MAIN(tst_Layering)
#include "tst_layering.moc"
