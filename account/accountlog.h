#pragma once

#include <QLoggingCategory>

// Qt messages of the account and web-service code.
Q_DECLARE_LOGGING_CATEGORY(lcAccount)
