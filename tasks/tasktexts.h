#pragma once

#include "base/enums.h"
#include "tasks/taskfactory.h"

#include <QString>

class ComponentObject;
class ProductObject;

// What the task list shows for a task, by the creator that made it.
namespace tasktexts {

// The row's title: a translated prefix, the product's name and, for component tasks,
// " - " and the component's name. Empty without a product.
QString taskName(TaskOrigin origin, const ProductObject *product, const ComponentObject *component);

// "Download started:", "Install started:" ... a line break and the names; empty for a task
// without a product or a creator that announces nothing.
QString startMessage(TaskOrigin origin, const ProductObject *product, const ComponentObject *component);

// The product's download status while the task is listed; Null for none.
StatusCodes::Value productStatus(TaskOrigin origin, const ProductObject *product);

} // namespace tasktexts
