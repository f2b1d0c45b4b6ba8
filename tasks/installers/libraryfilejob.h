#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The file pass of a library copy, move or removal; runs on a worker thread and touches
// nothing but the files. See LibraryUninstaller for what each mode guarantees.
class LibraryFileJob
{
public:
    enum class Mode { Copy, Move, Delete };

    struct Settings
    {
        Mode mode = Mode::Move;
        QString source;    // absolute folder of the library
        QString target;    // absolute folder a copy or move fills; unused for a removal
        QStringList files; // relative to source
    };

    struct Result
    {
        QString error;    // the text after "Error: "; empty on success
        int inTarget = 0; // listed files in the target folder after a copy or move
    };

    // progress is called with the number of names done.
    static Result run(const Settings &settings, const std::function<void(int)> &progress);

    // A name that is empty, absolute or steps out with "..": passed over.
    static bool isUnsafeName(const QString &name);
};
