#pragma once

#include "base/utils.h"

#include <QStringList>

// The helper object for QML tests: only the paths in "folders" count as existing folders, and
// times and speeds read as plain numbers ("<n> s", "<n> B/s") so that a view's text is easy to
// check. QML calls these in place of Utils' own.
class UtilsDouble : public Utils
{
    Q_OBJECT
    Q_PROPERTY(QStringList folders MEMBER m_folders NOTIFY foldersChanged)
public:
    using Utils::Utils;

    Q_INVOKABLE QUrl existingFolderUrl(const QString &path) const;
    Q_INVOKABLE QString formatTime(int secondsTotal) const;
    Q_INVOKABLE QString formatSpeed(double speed, bool inBits) const;

signals:
    void foldersChanged();

private:
    QStringList m_folders;
};

namespace testdoubles {
// Registers the doubles as creatable types of the module "OrvaneTestDoubles".
void registerQmlTypes();
} // namespace testdoubles
