// Reports of the program's own impossibilities. QVAssertFailed reports and returns; the
// caller decides whether to go on or to throw.
#pragma once

#include "QVPublicExport.h"
#include "QVString.h"

#include <functional>

QVPUBLIC_EXPORT void QVAssertFailed(const char* condition, const char* file, int line);
QVPUBLIC_EXPORT void QVAssertFailed(const QVString& condition, const char* file, int line);

// Reports are switched off in the headless modes, where nobody could read them.
QVPUBLIC_EXPORT void EnableAsserts(bool enabled);
QVPUBLIC_EXPORT bool AreAssertsEnabled();

// Where reports go. The default writes to standard error and, when enabled, the log.
// Returns the handler it replaces; an empty handler restores the default.
using QVAssertReportHandler =
    std::function<void(const std::string& condition, const std::string& file, int line)>;
QVPUBLIC_EXPORT QVAssertReportHandler QVSetAssertReportHandler(QVAssertReportHandler handler);

#define QV_ASSERT_FAILED(condition) QVAssertFailed((condition), __FILE__, __LINE__)
