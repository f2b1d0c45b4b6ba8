/*
 * Constructs the base O2 and switches on its custom-scheme redirect.
 */
#include "account/o2xqj.h"

O2XQJ::O2XQJ(QObject *parent)
    : O2(parent, nullptr, nullptr)
{
    setCustomSchemeRedirect(true);
}
