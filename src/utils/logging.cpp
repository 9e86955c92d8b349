#include "utils/logging.h"

#include <QMutex>
#include <cstdio>

Logger::Logger(const char* name) : m_name(name), m_category(m_name.constData()) {}

void Logger::debug(const QString& message) const {
    qCDebug(m_category).noquote() << message;
}

void Logger::info(const QString& message) const {
    qCInfo(m_category).noquote() << message;
}

void Logger::warning(const QString& message) const {
    qCWarning(m_category).noquote() << message;
}

void Logger::error(const QString& message) const {
    qCCritical(m_category).noquote() << message;
}

void Logger::critical(const QString& message) const {
    qCCritical(m_category).noquote() << QStringLiteral("CRITICAL: ") + message;
}

void print_stdout(const QString& line) {
    // Trivially destructible, so a late notice from a worker thread at exit finds it intact.
    static QBasicMutex mutex;
    const QByteArray bytes = line.toUtf8() + '\n';
    QMutexLocker lock(&mutex);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
