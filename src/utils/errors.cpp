#include "utils/errors.h"

VelmoraError::VelmoraError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

VelmoraError::~VelmoraError() = default;
TypeError::~TypeError() = default;
ValueError::~ValueError() = default;
