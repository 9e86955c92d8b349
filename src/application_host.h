#pragma once

#include "apphost_export.h"

#include <QString>
#include <memory>
#include <optional>

class ActionExecutor;
class ConfigService;
class FlasherService;
class MainController;
class SerialService;
class SessionService;
class View;

// What the entry point builds: the main window, the services, the session and the application
// core, in that order, and their life from start to shutdown. The benchmarks and the end-to-end
// tests build the application the same way.
class APPHOST_EXPORT ApplicationHost {
public:
    // The profile folder defaults to the per-user configuration location. Throws whatever a
    // failing construction throws; what was built until then is released again.
    explicit ApplicationHost(std::optional<QString> config_directory = std::nullopt);
    // Calls shutdown() if it has not run yet, then releases the core before the objects it uses.
    ~ApplicationHost();

    ApplicationHost(const ApplicationHost&) = delete;
    ApplicationHost& operator=(const ApplicationHost&) = delete;

    // Shows the window and starts the core (device watcher, ports, profiles, edition, first
    // profile).
    void start();
    // The core's cleanup, once; later calls do nothing.
    void shutdown();

    View* view() const { return m_view.get(); }
    SerialService* serial_service() const { return m_serial_service.get(); }
    ConfigService* config_service() const { return m_config_service.get(); }
    ActionExecutor* action_executor() const { return m_action_executor.get(); }
    // Null when the upload tool is missing.
    FlasherService* flasher_service() const { return m_flasher_service.get(); }
    SessionService* session_service() const { return m_session_service.get(); }
    MainController* main_controller() const { return m_main_controller.get(); }

private:
    std::unique_ptr<View> m_view;
    std::unique_ptr<SerialService> m_serial_service;
    std::unique_ptr<ConfigService> m_config_service;
    std::unique_ptr<ActionExecutor> m_action_executor;
    // None when the upload tool is missing; the application works without it.
    std::unique_ptr<FlasherService> m_flasher_service;
    std::unique_ptr<SessionService> m_session_service;
    std::unique_ptr<MainController> m_main_controller;
    bool m_shut_down = false;
};
