#pragma once

#include <QObject>

// The QML utility object ("utils"): formatting and file-system helpers for the views.
class Utils : public QObject
{
    Q_OBJECT
public:
    explicit Utils(QObject *parent = nullptr);
};
