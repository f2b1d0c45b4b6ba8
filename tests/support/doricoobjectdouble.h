#pragma once

#include "tasks/dorico/doricoobject.h"

#include <QJsonObject>

// A Dorico endpoint for QML tests: an empty record of no product; tests set its texts.
class DoricoObjectDouble : public DoricoObject
{
    Q_OBJECT
public:
    explicit DoricoObjectDouble(QObject *parent = nullptr)
        : DoricoObject(QJsonObject(), QString(), parent)
    {}
};
