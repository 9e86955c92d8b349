/*
 * Builds the application's objects, starts the core, and takes everything down once. The objects
 * are made in order of need, the core last, and destruction runs the other way. A failed cleanup
 * is logged and the release still goes on.
 */
#include "application_host.h"

#include "controllers/main_controller.h"
#include "services/action_executor.h"
#include "services/config_service.h"
#include "services/flasher_service.h"
#include "services/serial_service.h"
#include "services/session_service.h"
#include "utils/logging.h"
#include "views/main_window.h"

VELMORA_LOGGER(logger, "velmora.main")

ApplicationHost::ApplicationHost(std::optional<QString> config_directory) {
    m_view = std::make_unique<View>();
    m_serial_service = std::make_unique<SerialService>();
    m_config_service = std::make_unique<ConfigService>(std::move(config_directory));
    m_action_executor = std::make_unique<ActionExecutor>();
    try {
        m_flasher_service = std::make_unique<FlasherService>();
    } catch (const FlasherNotFoundError& e) {
        // Most machines lack the tool; only a firmware upload needs it.
        logger().warning(e.message());
    }
    m_session_service = std::make_unique<SessionService>();
    // The core gets plain pointers while ownership stays here; the flasher pointer is null when
    // its construction failed above.
    m_main_controller = std::make_unique<MainController>(
        m_view.get(), m_serial_service.get(), m_config_service.get(), m_action_executor.get(),
        m_flasher_service.get(), m_session_service.get());
}

ApplicationHost::~ApplicationHost() {
    if (m_main_controller && !m_shut_down) {
        // An exception that left a destructor would end the program, so it stops here.
        try {
            shutdown();
        } catch (const std::exception& e) {
            logger().error(QStringLiteral("Error while shutting down: ") +
                           QString::fromUtf8(e.what()));
        }
    }
    // The core first: it holds the window and the services.
    m_main_controller.reset();
    m_session_service.reset();
    m_flasher_service.reset();
    m_action_executor.reset();
    m_config_service.reset();
    m_serial_service.reset();
    m_view.reset();
}

void ApplicationHost::start() {
    m_view->show();
    m_main_controller->start_app();
}

void ApplicationHost::shutdown() {
    if (m_shut_down)
        return;
    // Set before the cleanup, so neither a nested call nor the destructor after a cleanup that
    // threw runs it a second time.
    m_shut_down = true;
    m_main_controller->cleanup();
}
