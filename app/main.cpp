#include "app/startup.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(guiPlugin)

int main(int argc, char *argv[])
{
    return app::runProgram(argc, argv);
}
