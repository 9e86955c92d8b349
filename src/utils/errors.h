#pragma once

#include "hostcore_export.h"

#include <QByteArray>
#include <QString>
#include <exception>

// Base of every error the application raises. It carries only its message; callers that show an
// error show exactly this text.
class HOSTCORE_EXPORT VelmoraError : public std::exception {
public:
    explicit VelmoraError(QString message);
    ~VelmoraError() override;

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A value of the wrong kind where a particular kind is required (for example a macro-table key
// list holding a number).
class HOSTCORE_EXPORT TypeError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~TypeError() override;
};

// A value of the right kind whose content is not acceptable (for example a malformed profile
// document).
class HOSTCORE_EXPORT ValueError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
    ~ValueError() override;
};

// The text of any error: every error type of the application keeps its message as UTF-8 in
// what().
HOSTCORE_EXPORT QString error_text(const std::exception& error);
