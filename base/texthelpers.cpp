/*
 * Formats sizes, compares versions, converts Markdown and looks up file names in a built-in list.
 * The version checks build on one another: isOsVersionSufficient() supplies the stored system
 * version, osVersionSatisfies() handles the unknown case, and isVersionGreater() compares the
 * numbers. Costly results are kept between calls, per thread for the size texts and once per
 * process for the locale, the system version and the file list.
 */
#include "base/texthelpers.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QSettings>
#include <QVersionNumber>

#include <md4c-html.h>

#include <atomic>

QString formatDataSize(qint64 bytes)
{
    static const QLocale locale;
    // The size passes of the catalogue format the same values again and again; the locale's
    // formatting is slow. Each thread keeps its own texts, a bounded number of them.
    thread_local QHash<qint64, QString> texts;
    const auto known = texts.constFind(bytes);
    if (known != texts.cend())
        return *known;
    // Clearing before the insert keeps at most 4,096 texts per thread; the cache then simply fills
    // again.
    if (texts.size() >= 4096)
        texts.clear();
    return *texts.insert(bytes, locale.formattedDataSize(bytes, 2, QLocale::DataSizeTraditionalFormat));
}

bool isVersionGreater(const QString &a, const QString &b)
{
    return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
}

bool osVersionSatisfies(const QString &systemVersion, const QString &minimum)
{
    if (systemVersion == QLatin1String("Unknown"))
        return true;
    // Asking whether the minimum is greater lets equal versions pass: minimum 10.0.26100 on system
    // 10.0.26100 gives true.
    return !isVersionGreater(minimum, systemVersion);
}

bool isOsVersionSufficient(const QString &minimum)
{
    // Initialised once, on the first call, so a changed setting takes effect only after a restart.
    // A missing or blank value falls back to the default.
    static const QString systemVersion = [] {
        QSettings settings(QStringLiteral("XQJ"), QStringLiteral("Orvane Raduziver"));
        const QString value = settings.value(QLatin1String(kWindowsVersionKey)).toString().trimmed();
        return value.isEmpty() ? QString::fromLatin1(kDefaultWindowsVersion) : value;
    }();
    return osVersionSatisfies(systemVersion, minimum);
}

QString markdownToHtml(const QString &markdown)
{
    const QByteArray input = markdown.toUtf8();
    QByteArray html;
    html.reserve(input.size() + input.size() / 2);
    // The parser delivers its output in pieces; the untyped pointer carries the target array,
    // since a captureless lambda is needed for a C callback.
    const auto append = [](const MD_CHAR *text, MD_SIZE size, void *out) {
        static_cast<QByteArray *>(out)->append(text, qsizetype(size));
    };
    const unsigned parserFlags = MD_FLAG_NOHTML | MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH;
    // On failure, any partial output is dropped and the result is empty.
    if (md_html(input.constData(), MD_SIZE(input.size()), append, &html, parserFlags, 0) != 0)
        return {};
    return QString::fromUtf8(html);
}

QSet<QString> parseZoLibsFileList(QIODevice &device)
{
    QSet<QString> names;
    while (!device.atEnd()) {
        // The line still carries its line ending here; trimming below removes it, and a blank line
        // becomes empty.
        const QByteArray line = device.readLine();
        if (line.contains(';'))
            continue;
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty())
            names.insert(name);
    }
    return names;
}

bool readZoLibsFileList(const QString &fileName)
{
    static QMutex fillLock;
    static QSet<QString> names;
    static std::atomic<bool> filled{false};

    // The acquire load pairs with the release store below: a thread that sees true also sees the
    // complete set. The set is not changed after that, so the final lookup needs no lock.
    if (!filled.load(std::memory_order_acquire)) {
        QMutexLocker locker(&fillLock);
        // Another thread may have filled the set while this one waited for the lock.
        if (!filled.load(std::memory_order_relaxed)) {
            QFile resource(QStringLiteral(":/other/resources/zolibs_filelist.csv"));
            if (!resource.open(QIODevice::ReadOnly))
                return false;
            names = parseZoLibsFileList(resource);
            filled.store(true, std::memory_order_release);
        }
    }
    return names.contains(fileName);
}
