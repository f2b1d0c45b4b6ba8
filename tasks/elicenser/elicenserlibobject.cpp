/*
 * Stores the properties of one list row. Each setter compares, stores and then emits, so handlers
 * read the new value and writing an unchanged value sends no signal, which keeps two-way bindings
 * from looping.
 */
#include "tasks/elicenser/elicenserlibobject.h"

ElicenserLibObject::ElicenserLibObject(QObject *parent)
    : QObject(parent)
{}

void ElicenserLibObject::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

void ElicenserLibObject::setFullPath(const QString &path)
{
    if (m_fullPath == path)
        return;
    m_fullPath = path;
    emit fullPathChanged();
}

void ElicenserLibObject::setFolderName(const QString &name)
{
    if (m_folderName == name)
        return;
    m_folderName = name;
    emit folderNameChanged();
}

void ElicenserLibObject::setKalrionLib(bool kalrion)
{
    if (m_kalrionLib == kalrion)
        return;
    m_kalrionLib = kalrion;
    emit kalrionLibChanged();
}
