#include "privileged/installhelper.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    InstallHelper helper(QStringLiteral("oainstallserver"));
    return app.exec();
}
