// The German translation against the code: lupdate over every source (the list the build
// writes) into a copy of i18n/app_de.ts must find every text translated, the translations
// must keep what the program fills in or joins, and the program's resources must hold the
// .qm built from the file. After a change to the texts, refresh the file with
//   cmake --build build --target update_translations
// and translate what it marks unfinished.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

struct TsMessage
{
    QString context;
    QString source;
    QString comment;
    bool numerus = false;
    bool unfinished = false;
    bool gone = false;
    QStringList translations; // one, or one per plural form

    QString label() const { return context + QStringLiteral(": \"") + source + u'"'; }
};

QList<TsMessage> readTs(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<TsMessage> messages;
    QString context;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            TsMessage message;
            message.context = context;
            message.numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
            messages.append(message);
        } else if (name == QLatin1String("source")) {
            messages.last().source = xml.readElementText();
        } else if (name == QLatin1String("comment")) {
            messages.last().comment = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            const auto type = xml.attributes().value(QLatin1String("type"));
            messages.last().unfinished = type == QLatin1String("unfinished");
            messages.last().gone = type == QLatin1String("vanished") || type == QLatin1String("obsolete");
            if (!messages.last().numerus)
                messages.last().translations.append(xml.readElementText());
        } else if (name == QLatin1String("numerusform")) {
            messages.last().translations.append(xml.readElementText());
        }
    }
    if (xml.hasError())
        qWarning("%s: %s", qPrintable(path), qPrintable(xml.errorString()));
    // Texts the code no longer has are kept by lupdate only for reference.
    messages.removeIf([](const TsMessage &message) { return message.gone; });
    return messages;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("%L?[0-9]{1,2}|%n"));
    QStringList found;
    for (const auto &match : pattern.globalMatch(text))
        found.append(match.captured());
    return sorted(found);
}

QString leadingSpace(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    return text.left(i);
}

QString trailingSpace(const QString &text)
{
    qsizetype i = text.size();
    while (i > 0 && text.at(i - 1).isSpace())
        --i;
    return text.mid(i);
}

bool hasAccelerator(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("&[^&\\s;]"));
    QString plain = text;
    plain.remove(QStringLiteral("&&"));
    return pattern.match(plain).hasMatch();
}

// What the program does with a text beyond showing it: fills in placeholders, joins it to
// other texts (so the blanks at its ends count), gives it a keyboard accelerator, or ends it
// with "..." (a running state or a button that asks more).
QString mismatch(const QString &source, const QString &translation)
{
    if (translation.trimmed().isEmpty())
        return QStringLiteral("empty");
    if (placeholders(source) != placeholders(translation))
        return QStringLiteral("placeholders differ");
    if (leadingSpace(source) != leadingSpace(translation) || trailingSpace(source) != trailingSpace(translation))
        return QStringLiteral("blanks at the ends differ");
    if (hasAccelerator(source) != hasAccelerator(translation))
        return QStringLiteral("accelerator differs");
    if (source.endsWith(QStringLiteral("...")) != translation.endsWith(QStringLiteral("...")))
        return QStringLiteral("\"...\" differs");
    return {};
}

} // namespace

class tst_Translation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyTextTranslated();
    void translationsKeepWhatTheCodeNeeds();
    void programResourcesHoldTheTranslation();

private:
    QList<TsMessage> m_committed;
};

void tst_Translation::initTestCase()
{
    m_committed = readTs(QStringLiteral(ORV_TS_FILE));
    QVERIFY2(m_committed.size() > 100, "the translation file could not be read");
}

void tst_Translation::everyTextTranslated()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("app_de.ts"));
    QVERIFY(QFile::copy(QStringLiteral(ORV_TS_FILE), copy));

    QProcess lupdate;
    lupdate.start(QStringLiteral(ORV_LUPDATE),
                  {QStringLiteral("@" ORV_LUPDATE_SOURCES), QStringLiteral("-locations"), QStringLiteral("none"),
                   QStringLiteral("-no-obsolete"), QStringLiteral("-ts"), copy});
    QVERIFY2(lupdate.waitForFinished(300000), qPrintable(lupdate.errorString()));
    QCOMPARE(lupdate.exitStatus(), QProcess::NormalExit);
    QCOMPARE(lupdate.exitCode(), 0);
    // A text lupdate cannot place (a tr() without a class, a class without Q_OBJECT) lands in
    // a context that the program never asks for.
    const QString warnings = QString::fromLocal8Bit(lupdate.readAllStandardError()).trimmed();

    const QList<TsMessage> scanned = readTs(copy);
    QVERIFY(!scanned.isEmpty());
    QStringList untranslated;
    for (const TsMessage &message : scanned) {
        if (message.unfinished || message.translations.isEmpty())
            untranslated.append(message.label());
    }
    QString report;
    if (!untranslated.isEmpty())
        report = QStringLiteral("%1 texts without a German translation (cmake --build build --target "
                                "update_translations, then translate them in i18n/app_de.ts):\n%2\n")
                     .arg(untranslated.size())
                     .arg(untranslated.join(u'\n'));
    if (!warnings.isEmpty())
        report += QStringLiteral("lupdate warns:\n") + warnings;
    QVERIFY2(report.isEmpty(), qPrintable(report));
}

void tst_Translation::translationsKeepWhatTheCodeNeeds()
{
    QStringList faults;
    for (const TsMessage &message : std::as_const(m_committed)) {
        if (message.unfinished)
            continue;
        // German has two plural forms: one, and every other number.
        if (message.numerus && message.translations.size() != 2)
            faults.append(message.label() + QStringLiteral(" -- needs two plural forms"));
        for (const QString &translation : message.translations) {
            const QString fault = mismatch(message.source, translation);
            if (!fault.isEmpty())
                faults.append(message.label() + QStringLiteral(" -- ") + fault);
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

void tst_Translation::programResourcesHoldTheTranslation()
{
    // The path and the way the program loads it.
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/i18n/app_de.qm"), QString(), QString(), QString()));
    QCOMPARE(translator.language(), QStringLiteral("de_DE"));
    // Every finished text of the file, under its context and disambiguation: a stale or
    // partial .qm shows English.
    QStringList differing;
    for (const TsMessage &message : std::as_const(m_committed)) {
        if (message.unfinished)
            continue;
        const QByteArray context = message.context.toUtf8();
        const QByteArray source = message.source.toUtf8();
        const QByteArray comment = message.comment.toUtf8();
        const char *disambiguation = message.comment.isEmpty() ? nullptr : comment.constData();
        for (int form = 0; form < message.translations.size(); ++form) {
            const int n = message.numerus ? form + 1 : -1;
            if (translator.translate(context, source, disambiguation, n) != message.translations.at(form))
                differing.append(message.label());
        }
    }
    QVERIFY2(differing.isEmpty(), qPrintable(differing.join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_Translation)
#include "tst_translation.moc"
