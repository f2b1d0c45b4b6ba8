#pragma once

#include <QJsonArray>
#include <QJsonObject>

class ObjectModel;
class ProductObject;

// Every value of the product records as JSON, for comparisons with a golden file. The
// per-run objectID, the task pointers and the picture URLs (they arrive when they arrive)
// are left out.
QJsonObject dumpProduct(const ProductObject *product);
QJsonArray dumpProducts(const ObjectModel *products);
