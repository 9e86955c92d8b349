/*
 * Takes the place of Qt's message handler while an object lives and stores each message under a
 * mutex. Qt accepts a plain function as handler, so the static one finds the live object through
 * an atomic pointer. The queries work on a copy of the list, so later messages do not change a
 * result.
 */
#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <atomic>
#include <optional>

// Records every log message while it lives (from any thread), and passes warnings and worse on
// to the handler that was installed before (Qt Test's). One at a time.
class LogCapture {
public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture() {
        m_previous = qInstallMessageHandler(&LogCapture::handle);
        // Set only after m_previous is filled in, as handle starts using this object from here on;
        // the destructor goes in reverse.
        instance().store(this);
    }
    ~LogCapture() {
        instance().store(nullptr);
        qInstallMessageHandler(m_previous);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Entry> entries() const {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    // Messages of one category (and, if given, one type), in order.
    QStringList messages(const QString& category, std::optional<QtMsgType> type = {}) const {
        QStringList out;
        const QList<Entry> all = entries();
        for (const Entry& e : all) {
            if (e.category == category && (!type || e.type == *type))
                out.append(e.message);
        }
        return out;
    }
    int count(const QString& category, const QString& message) const {
        // Counts whole, equal texts of any type, not partial matches.
        return int(messages(category).count(message));
    }
    void clear() {
        QMutexLocker lock(&m_mutex);
        m_entries.clear();
    }

private:
    static std::atomic<LogCapture*>& instance() {
        static std::atomic<LogCapture*> current{nullptr};
        return current;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        LogCapture* self = instance().load();
        if (!self)
            return;
        {
            // Released before forwarding, so other threads can record while the earlier handler
            // runs.
            QMutexLocker lock(&self->m_mutex);
            self->m_entries.append(
                {type, QString::fromLatin1(context.category ? context.category : ""), message});
        }
        if (type != QtDebugMsg && type != QtInfoMsg && self->m_previous)
            self->m_previous(type, context, message);
    }

    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};
