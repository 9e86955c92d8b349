#pragma once

#include "hostcore_export.h"

#include <QLoggingCategory>
#include <QString>

// One logger per module, named by the module's dotted path ("velmora.services.serial_service").
// Five levels: debug, info, warning, error and critical. Error and critical both go out as Qt
// critical messages; critical ones carry a "CRITICAL: " prefix so they stand out.
class HOSTCORE_EXPORT Logger {
public:
    explicit Logger(const char* name);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const QLoggingCategory& category() const { return m_category; }
    const char* name() const { return m_category.categoryName(); }

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warning(const QString& message) const;
    void error(const QString& message) const;
    void critical(const QString& message) const;

private:
    QByteArray m_name;
    QLoggingCategory m_category;
};

// Defines a function returning the module's logger, created on first use and never destroyed:
// a worker thread that is still running while the process exits may log after every static
// object is gone, so a logger must outlive them all.
#define VELMORA_LOGGER(function, name)                                                             \
    static const Logger& function() {                                                              \
        static const Logger* const instance = new Logger(name);                                    \
        return *instance;                                                                          \
    }

// Notices that go to standard output rather than the log, one line each, flushed at once.
HOSTCORE_EXPORT void print_stdout(const QString& line);
