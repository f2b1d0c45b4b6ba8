#pragma once

#include "tasks/queue/storageobject.h"

// A location for QML tests: a real one without the task list's reservations, empty until a test sets its figures.
class StorageObjectDouble : public StorageObject
{
    Q_OBJECT
public:
    explicit StorageObjectDouble(QObject *parent = nullptr)
        : StorageObject(nullptr, parent)
    {}
};
