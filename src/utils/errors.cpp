#include "utils/errors.h"

VelmoraError::VelmoraError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

VelmoraError::~VelmoraError() = default;
TypeError::~TypeError() = default;
ValueError::~ValueError() = default;

QString error_text(const std::exception& error) {
    return QString::fromUtf8(error.what());
}
