#pragma once

#include <QLoggingCategory>

// The settings and history steps write their lines here. Release builds define
// QT_NO_DEBUG_OUTPUT, so the log is silent there.
Q_DECLARE_LOGGING_CATEGORY(lcKelvora)

#define KELVORA_LOG() qCDebug(lcKelvora).noquote()
