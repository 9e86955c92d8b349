#include "services/config_service.h"
#include "services/session_service.h"
#include "utils/logging.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Velmora"));
    QApplication::setApplicationName(QStringLiteral("Velmora Companion"));
    try {
        ConfigService config_service;
        SessionService session_service;
        for (const QString& name : config_service.get_available_profiles())
            print_stdout(name);
    } catch (const VelmoraError& e) {
        print_stdout(e.message());
        return 1;
    }
    return 0;
}
