/*
 * Loads a licence from a path, built-in or on disk, and pairs its text with a digest that tells
 * one version of the wording from another.
 */
#include "app/eula.h"

#include <QCryptographicHash>
#include <QFile>

namespace app {

std::optional<EulaText> readEula(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The raw bytes are hashed, not the decoded text, so bytes that are invalid UTF-8 still count.
    hash.addData(content);
    return EulaText{QString::fromUtf8(content), QString::fromLatin1(hash.result().toHex())};
}

QString builtInEulaPath()
{
    return QStringLiteral(":/other/resources/license.txt");
}

} // namespace app
