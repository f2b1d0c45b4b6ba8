#pragma once

#include "tasks/elicenser/elicenserlibmodel.h"

// The old-format library model for QML tests: the real model, idle until a test calls on it;
// tests put their own answers in place of the methods the views call.
class ElicenserLibModelDouble : public ElicenserLibModel
{
    Q_OBJECT
public:
    using ElicenserLibModel::ElicenserLibModel;
};
