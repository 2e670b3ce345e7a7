/*
 * Defines the "kelvora" logging category that KELVORA_LOG writes to.
 */
#include "debuglog.h"

Q_LOGGING_CATEGORY(lcKelvora, "kelvora")
