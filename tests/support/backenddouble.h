#pragma once

#include "app/backend.h"

// The root object for QML tests: no web API client, no models and no install helper behind
// it; tests put their own answers in place of the methods the views call.
class BackendDouble : public Backend
{
    Q_OBJECT
public:
    explicit BackendDouble(QObject *parent = nullptr)
        : Backend(Childless{}, parent)
    {}
};
