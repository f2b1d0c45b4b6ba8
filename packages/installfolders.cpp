#include "packages/installfolders.h"

#include <QFile>
#include <QStringList>

#include <stdexcept>

QHash<QString, QString> readInstallFolderTable(QIODevice &device)
{
    QHash<QString, QString> table;
    while (!device.atEnd()) {
        const QStringList parts = QString::fromUtf8(device.readLine()).split(QLatin1Char(';'));
        if (parts.size() == 2)
            table.insert(parts[0].trimmed(), parts[1].trimmed());
    }
    return table;
}

QString installFolderForGuid(const QString &guid)
{
    // Read at the first call and kept for the run, also when it holds no row; a call that
    // throws leaves it unread, and the next call tries again.
    static const QHash<QString, QString> table = [] {
        QFile file(QStringLiteral(":/resources/installfolders.csv"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        return readInstallFolderTable(file);
    }();
    return table.value(guid);
}
