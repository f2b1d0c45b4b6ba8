#pragma once

#include <QString>
#include <QStringList>

// What a client sent, as it goes into the log: bounded, however much was sent.
inline QString logText(const QString &text)
{
    constexpr qsizetype limit = 1024;
    return text.size() <= limit ? text : text.left(limit) + QStringLiteral("… (%1 characters)").arg(text.size());
}

inline QStringList logText(const QStringList &texts)
{
    constexpr qsizetype limit = 16;
    QStringList shown;
    for (qsizetype i = 0; i < texts.size() && i < limit; ++i)
        shown.append(logText(texts.at(i)));
    if (texts.size() > limit)
        shown.append(QStringLiteral("… (%1 more)").arg(texts.size() - limit));
    return shown;
}
