#pragma once

#include "catalogue/additionalsmodel.h"

// An additional-downloads model for QML tests: the real model without the web API, so it loads nothing.
class AdditionalsModelDouble : public AdditionalsModel
{
    Q_OBJECT
public:
    explicit AdditionalsModelDouble(QObject *parent = nullptr)
        : AdditionalsModel(nullptr, parent)
    {}
};
