/*
 * Program entry: imports the statically linked QML plugins and leaves the rest to
 * app::runProgram().
 */
#include "app/startup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(guiPlugin)
Q_IMPORT_QML_PLUGIN(OrvanePlugin)
Q_IMPORT_QML_PLUGIN(ObjectSortFilterModelPlugin)
Q_IMPORT_QML_PLUGIN(ProductProxyModelPlugin)

int main(int argc, char *argv[])
{
    return app::runProgram(argc, argv);
}
