#pragma once

#include "tasks/dorico/doricomodel.h"

// A Dorico model for QML tests: the real model without the web API and the catalogue, so it loads nothing.
class DoricoModelDouble : public DoricoModel
{
    Q_OBJECT
public:
    explicit DoricoModelDouble(QObject *parent = nullptr)
        : DoricoModel(nullptr, nullptr, parent)
    {}
};
