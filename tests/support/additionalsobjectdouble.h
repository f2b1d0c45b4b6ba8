#pragma once

#include "catalogue/additionalsobject.h"

// An additional download for QML tests: an empty record without the web API; tests set its texts.
class AdditionalsObjectDouble : public AdditionalsObject
{
    Q_OBJECT
public:
    explicit AdditionalsObjectDouble(QObject *parent = nullptr)
        : AdditionalsObject(QJsonObject(), nullptr, parent)
    {}
};
