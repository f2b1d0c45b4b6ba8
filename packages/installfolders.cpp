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
    static QHash<QString, QString> table;
    if (table.isEmpty()) {
        QFile file(QStringLiteral(":/resources/installfolders.csv"));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        table = readInstallFolderTable(file);
    }
    return table.value(guid);
}
