#include "catalogue/installedstate.h"

#include "catalogue/componentobject.h"
#include "catalogue/objectmodel.h"
#include "catalogue/productobject.h"
#include "catalogue/subcomponentobject.h"

void refreshContentVersion(ProductObject *)
{
}

void refreshSoftwareStatus(ProductObject *product)
{
    if (!product)
        return;
    bool anyOwned = false;
    for (QObject *object : product->components()->objects()) {
        auto *component = qobject_cast<ComponentObject *>(object);
        if (!component)
            continue;
        const bool owned = component->licenseStatus();
        anyOwned = anyOwned || owned;
        for (QObject *subObject : component->subComponents()->objects()) {
            if (auto *sub = qobject_cast<SubComponentObject *>(subObject))
                sub->setOwned(owned);
        }
        component->setStatus(owned ? StatusCodes::NotInstalled : StatusCodes::Shop);
    }
    product->setStatus(anyOwned ? StatusCodes::NotInstalled : StatusCodes::Shop);
}
