// Runs one library move in its own process, so a test can kill it at any moment:
//   orv_librarymovehost SOURCE DESTINATION LISTFILE
// LISTFILE holds the file names, one a line. Prints "started" once the move runs; exits 0
// when it finished and 1 when it ended otherwise.
#include "tasks/installers/libraryuninstaller.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    QFile list(arguments.at(3));
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    const QStringList files = QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    LibraryUninstaller task;
    task.setMode(LibraryUninstaller::MoveMode);
    task.setSource(arguments.at(1));
    task.setDestination(arguments.at(2));
    task.setFiles(files);
    QObject::connect(&task, &DownloadWrapper::finished, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&task, &DownloadWrapper::cancelled, &app, [] { QCoreApplication::exit(1); });
    task.start();
    std::puts("started");
    std::fflush(stdout);
    return app.exec();
}
