#pragma once

#include "tasks/queue/downloadmodel.h"

// A task list for QML tests: the real model without the web API and the catalogue; tests put their own answers in place
// of the methods the views call.
class DownloadModelDouble : public DownloadModel
{
    Q_OBJECT
public:
    explicit DownloadModelDouble(QObject *parent = nullptr)
        : DownloadModel(nullptr, nullptr, parent)
    {}
};
