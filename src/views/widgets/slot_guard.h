#pragma once

#include "utils/errors.h"
#include "utils/logging.h"

#include <exception>

// Runs the body of a slot or a connected lambda so that no exception reaches the event loop:
// whatever escapes is logged at error level with the place it came from.
template <typename F> void guard_slot(const Logger& log, const char* where, F&& body) noexcept {
    try {
        body();
    } catch (const VelmoraError& e) {
        log.error(QStringLiteral("%1: %2").arg(QLatin1String(where), e.message()));
    } catch (const std::exception& e) {
        log.error(QStringLiteral("%1: %2").arg(QLatin1String(where), QString::fromUtf8(e.what())));
    } catch (...) {
        log.error(QStringLiteral("%1: unknown error").arg(QLatin1String(where)));
    }
}
