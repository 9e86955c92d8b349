#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Checks a downloaded installer's signature off the GUI thread: the check reads the whole file,
// which for a large installer takes long enough to be felt in the window. Emits checked, then
// finished. It cannot be interrupted; a caller that no longer wants the answer drops it.
class InstallerCheckWorker : public QObject {
    Q_OBJECT
public:
    InstallerCheckWorker(QByteArray public_key_pem, QString installer_path);
    ~InstallerCheckWorker() override;

public Q_SLOTS:
    void run();

Q_SIGNALS:
    // `failure` is empty when the signature is valid, otherwise why it is not.
    void checked(const QString& installer_path, const QString& failure);
    void finished();

private:
    QByteArray m_public_key_pem;
    QString m_installer_path;
};
