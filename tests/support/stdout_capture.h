#pragma once

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <unistd.h>

// Collects what the code under test prints to standard output while the object lives (until
// text() is called).
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        m_saved = dup(1);
        m_file = std::tmpfile();
        dup2(fileno(m_file), 1);
    }
    ~StdoutCapture() {
        restore();
        if (m_file)
            std::fclose(m_file);
    }
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    QString text() {
        restore();
        std::rewind(m_file);
        QByteArray bytes;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_file)) > 0)
            bytes.append(buffer, qsizetype(n));
        return QString::fromUtf8(bytes);
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        dup2(m_saved, 1);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};
