/*
 * Hands the parent to QObject, which deletes this object with it.
 */
#include "app/shell/utils.h"

Utils::Utils(QObject *parent)
    : QObject(parent)
{
}
