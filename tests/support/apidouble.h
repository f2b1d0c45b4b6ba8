#pragma once

#include "account/apixqj.h"

// The web API client for QML tests: offline, it reads no stored sign-in and shares no token;
// tests put their own answers in place of the methods the views call.
class ApiDouble : public APIXQJ
{
    Q_OBJECT
public:
    explicit ApiDouble(QObject *parent = nullptr)
        : APIXQJ(parent, Reach::Offline)
    {}
};
