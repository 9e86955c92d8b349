#pragma once

#include "services/flasher_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <optional>

// A resource root for the flasher service in a temporary folder whose path holds blanks, with
// the stand-in upload tool (standin_upload_tool.cpp) at the tool's fixed place under it. While
// the object lives, FlasherService looks there.
//
//   StandinTool tool;
//   tool.add_firmware();
//   tool.script("upload", {"out Writing\\r\\n", "wait go", "out done\\n", "exit 0"});
//   ... run the upload ...
//   tool.release("go");                 // the tool goes on past "wait go"
//   QCOMPARE(tool.calls().size(), 1);
class StandinTool {
public:
    StandinTool() : m_dir(QDir::tempPath() + QStringLiteral("/velmora flash XXXXXX")) {
        base_path = QFileInfo(m_dir.path()).canonicalFilePath();
        tool_dir = base_path + QStringLiteral("/vendor/arduino-cli");
        tool_path = tool_dir + QStringLiteral("/arduino-cli");
        firmware_dir = base_path + QStringLiteral("/firmware");
        QDir().mkpath(tool_dir);
        QDir().mkpath(firmware_dir);
        install();
        FlasherService::base_path_override = base_path;
    }
    ~StandinTool() { FlasherService::base_path_override.reset(); }
    StandinTool(const StandinTool&) = delete;
    StandinTool& operator=(const StandinTool&) = delete;

    bool valid() const { return m_dir.isValid() && QFileInfo(tool_path).isExecutable(); }

    // The stand-in at the tool's place, executable.
    void install() {
        QFile::remove(tool_path);
        QFile::copy(QStringLiteral(VELMORA_STANDIN_TOOL), tool_path);
        QFile::setPermissions(tool_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void remove_tool() { QFile::remove(tool_path); }
    // The file stays, but may not be run.
    void make_not_executable() {
        QFile::setPermissions(tool_path, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Test images (no firmware: their content only has to exist).
    void add_firmware(const QStringList& names = {QStringLiteral("Velmora_V1_Nano.hex"),
                                                  QStringLiteral("Velmora_V1_Uno.hex"),
                                                  QStringLiteral("Velmora_V1_Mega.hex")}) {
        for (const QString& name : names) {
            QFile file(firmware_dir + QLatin1Char('/') + name);
            if (file.open(QIODevice::WriteOnly))
                file.write("test image\n");
        }
    }
    QString image(const QString& name) const { return firmware_dir + QLatin1Char('/') + name; }

    // The steps the stand-in plays for "core-list", "core-install" or "upload".
    void script(const QString& command, const QStringList& steps) {
        QFile file(tool_dir + QLatin1Char('/') + command + QStringLiteral(".script"));
        if (file.open(QIODevice::WriteOnly))
            file.write(steps.join(QLatin1Char('\n')).toUtf8() + '\n');
    }

    // The argument lists of every run, in order.
    QList<QStringList> calls() const {
        QFile file(tool_dir + QStringLiteral("/calls.txt"));
        QList<QStringList> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray& line : lines) {
            if (!line.isEmpty())
                out.append(QString::fromUtf8(line).split(QChar(0x1F)));
        }
        return out;
    }

    // Lets a stand-in waiting on "wait <name>" go on.
    void release(const QString& name) {
        QFile file(tool_dir + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write("go\n");
    }

    // The process id a "pid" step wrote.
    std::optional<qint64> pid() const { return pid_from(QStringLiteral("/pid.txt")); }
    // The process id of the child a "child" step started.
    std::optional<qint64> child_pid() const { return pid_from(QStringLiteral("/child_pid.txt")); }

    // Whether the process a "pid" step named is still there (QProcess reaps what it ran).
    bool still_running() const {
        const std::optional<qint64> id = pid();
        return id && (::kill(pid_t(*id), 0) == 0 || errno != ESRCH);
    }
    // Whether the child a "child" step started still runs. Nobody here reaps it once the tool has
    // gone, so a child that has ended but is not reaped yet counts as gone.
    bool child_running() const {
        const std::optional<qint64> id = child_pid();
        if (!id)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(*id));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = stat.readAll();
        const qsizetype name_end = text.lastIndexOf(')');
        const char state = name_end >= 0 && name_end + 2 < text.size() ? text[name_end + 2] : '?';
        return state != 'Z' && state != 'X';
    }

    QString base_path;
    QString tool_dir;
    QString tool_path;
    QString firmware_dir;

private:
    std::optional<qint64> pid_from(const QString& name) const {
        QFile file(tool_dir + name);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        bool ok = false;
        const qint64 value = file.readAll().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(value) : std::nullopt;
    }

    QTemporaryDir m_dir;
};
