#pragma once

#include "courier_export.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <atomic>

// "http://" + the update host + "/updates_velmora/version.json", made from UPDATE_HOST the
// first time it is asked for and fixed from then on; empty while no update host is set.
COURIER_EXPORT const QString& VERSION_URL();

// The background half of the updates: fetches the version document, decides whether a newer
// version for this platform is offered, and downloads an installer with its signature. It shows
// nothing, judges nothing about the downloaded file and starts nothing.
class COURIER_EXPORT UpdateWorker : public QObject {
    Q_OBJECT
public:
    UpdateWorker();
    ~UpdateWorker() override;

    // "win32" on Windows, "linux" here: the key of this system's entry in the document.
    static QString platform_identifier();

    // The version this application runs, taken from the host's version text when the module is
    // loaded. Tests set it.
    static QString application_version;
    // Bounds on the connection and on each wait for data. Tests shorten them.
    static int CHECK_TIMEOUT_MS;
    static int DOWNLOAD_TIMEOUT_MS;
    // Bounds on what is read: the version document, an installer, its signature file.
    static qint64 MAX_DOCUMENT_BYTES;
    static qint64 MAX_INSTALLER_BYTES;
    static qint64 MAX_SIGNATURE_BYTES;

    // What a version document offers this platform: its "version" member and the installer's
    // address (null or undefined when there is none).
    struct VersionOffer {
        QJsonValue version;
        QJsonValue address;
    };
    // Reads the fetched document; throws VelmoraError for one that is refused.
    static VersionOffer read_version_document(const QByteArray& body);
    // Whether the offer is an installer of a version newer than `running`; throws VelmoraError
    // when the two cannot be compared.
    static bool offers_update(const VersionOffer& offer, const QString& running);

    // Asks a running download to end: within a fraction of a second, whether it waits for the
    // server's answer, for the next piece of a stalled body or for the signature, it deletes what
    // it wrote and reports the failure with CANCELED_TEXT. Safe from any thread.
    void cancel_download();
    // What a canceled download's update_error says after "Download failed: ".
    static const QString& CANCELED_TEXT();
    // Where the signature of the installer at `download_url` is fetched from: the address with
    // ".sig" appended to its path; a query stays as it is.
    static QString signature_url(const QString& download_url);
    // Removes a downloaded installer, its signature and the private folder they were put in.
    static void discard_download(const QString& installer_path);

public Q_SLOTS:
    // On the worker's own thread: one of update_available, no_update and update_error, or nothing
    // when a stop came first.
    void check_for_updates();
    // On the caller's thread, which it blocks until the download has ended: download_progress
    // zero or more times, then download_finished or update_error. The installer goes into a
    // private folder made for this download, under the name the address ends with; the file at
    // signature_url(), when the server has it, goes beside it under that name + ".sig". Meant
    // for the worker's own thread, so that nothing waits on the GUI thread; a download begun
    // after stop() ends at once as canceled.
    void download_update(const QString& download_url);
    // Sets the stop flag, cancels a running download and emits finished.
    void stop();

Q_SIGNALS:
    void finished();
    void update_available(const QString& version, const QString& download_url);
    void download_progress(int percent);
    void download_finished(const QString& installer_path);
    void no_update();
    void update_error(const QString& message);

private:
    void fetch_signature(const QString& download_url, const QString& installer_path);

    std::atomic<bool> _stopped{false};
    std::atomic<bool> _canceled{false};
};
