#include "packages/packagepaths.h"

#include <QStringList>

std::optional<QString> cleanRelativePath(const QString &path)
{
    if (path.isEmpty() || path.contains(QChar(0)))
        return std::nullopt;
    QString unified = path;
    unified.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (unified.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QStringList steps = unified.split(QLatin1Char('/'));
    // A drive ("C:" or "C:name") makes the path absolute or drive-relative elsewhere.
    if (steps.first().size() >= 2 && steps.first().at(1) == QLatin1Char(':'))
        return std::nullopt;
    QStringList kept;
    for (const QString &step : steps) {
        if (step.isEmpty() || step == QLatin1String("."))
            continue;
        if (step == QLatin1String(".."))
            return std::nullopt;
        kept.append(step);
    }
    if (kept.isEmpty())
        return std::nullopt;
    return kept.join(QLatin1Char('/'));
}

bool isPlainFolderName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.isNull())
            return false;
    }
    return true;
}
