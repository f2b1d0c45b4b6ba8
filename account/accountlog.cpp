/*
 * Defines the logging category that the account code's Qt messages use.
 */
#include "account/accountlog.h"

Q_LOGGING_CATEGORY(lcAccount, "orv.account")
