#pragma once

#include "catalogue/productmodel.h"

// A product model for QML tests: the real model without the web API, so it loads nothing; tests put their own answers
// in place of the methods the views call.
class ProductModelDouble : public ProductModel
{
    Q_OBJECT
public:
    explicit ProductModelDouble(QObject *parent = nullptr)
        : ProductModel(nullptr, parent)
    {}
};
