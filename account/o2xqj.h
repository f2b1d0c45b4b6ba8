#pragma once

#include "account/o2.h"

// The program's sign-in object: the browser returns through the "oa-callback" URL scheme.
class O2XQJ : public O2
{
    Q_OBJECT
public:
    explicit O2XQJ(QObject *parent = nullptr);
};
