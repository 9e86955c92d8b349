#include "workers/update_worker.h"

#include "_version.h"
#include "utils/constants.h"
#include "utils/errors.h"
#include "utils/logging.h"
#include "workers/blocking_http_get.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QTemporaryDir>
#include <QUrl>
#include <QVersionNumber>
#include <algorithm>
#include <cmath>

VELMORA_LOGGER(logger, "velmora.workers.update_worker")

QString UpdateWorker::application_version = QString::fromLatin1(__version__);
int UpdateWorker::CHECK_TIMEOUT_MS = 10000;
int UpdateWorker::DOWNLOAD_TIMEOUT_MS = 15000;
qint64 UpdateWorker::MAX_DOCUMENT_BYTES = 1024 * 1024;
qint64 UpdateWorker::MAX_INSTALLER_BYTES = qint64(2) * 1024 * 1024 * 1024;
qint64 UpdateWorker::MAX_SIGNATURE_BYTES = 4096;

namespace {

constexpr qint64 PIECE_BYTES = 8192;

class UpdateError : public VelmoraError {
public:
    using VelmoraError::VelmoraError;
};

// Null, false, zero, an empty text, list or object.
bool is_empty(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return true;
    case QJsonValue::Bool:
        return !value.toBool();
    case QJsonValue::Double:
        return value.toDouble() == 0.0;
    case QJsonValue::String:
        return value.toString().isEmpty();
    case QJsonValue::Array:
        return value.toArray().isEmpty();
    case QJsonValue::Object:
        return value.toObject().isEmpty();
    }
    return true;
}

// A whole version number and nothing else: "1.2.10" is one, "1.2.x", "v1.2" and "1.2 " are not.
QVersionNumber parse_version(const QString& text) {
    qsizetype suffix = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &suffix);
    if (version.isNull() || suffix != text.size())
        throw UpdateError(
            QStringLiteral("cannot compare versions: '%1' is not a version number").arg(text));
    return version.normalized();
}

// Reads up to `limit` bytes of a body into `sink` in pieces of PIECE_BYTES (the last one may be
// shorter); `on_piece` runs after each piece.
template <typename Sink, typename OnPiece>
void stream_body(BlockingHttpGet& get, qint64 limit, Sink&& sink, OnPiece&& on_piece) {
    qint64 count = 0;
    for (;;) {
        QByteArray piece;
        while (piece.size() < PIECE_BYTES) {
            const QByteArray more = get.read(PIECE_BYTES - piece.size());
            if (more.isEmpty())
                break;
            piece += more;
        }
        if (piece.isEmpty())
            return;
        count += piece.size();
        if (count > limit)
            throw UpdateError(QStringLiteral("the body is longer than %1 bytes").arg(limit));
        sink(piece);
        on_piece(count);
    }
}

// Writes a body into a new file, created exclusively (O_EXCL: not even a link can stand in its
// place). `before_piece` runs before each write; `after_piece` after it, with the count so far.
template <typename Before, typename After>
void save_body(BlockingHttpGet& get, const QString& path, qint64 limit, Before&& before_piece,
               After&& after_piece) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw UpdateError(QStringLiteral("cannot create '%1': %2").arg(path, file.errorString()));
    const auto write_failed = [&] {
        return UpdateError(QStringLiteral("cannot write '%1': %2").arg(path, file.errorString()));
    };
    stream_body(
        get, limit,
        [&](const QByteArray& piece) {
            before_piece();
            if (file.write(piece) != piece.size())
                throw write_failed();
        },
        after_piece);
    if (!file.flush())
        throw write_failed();
    file.close();
}

// The file name an address ends with, if it can stand as one name inside a folder.
QString installer_name(const QString& download_url) {
    const qsizetype cut = std::max(download_url.lastIndexOf(QLatin1Char('/')),
                                   download_url.lastIndexOf(QLatin1Char('\\')));
    const QString name = download_url.mid(cut + 1);
    const bool drive = name.size() >= 2 && name[0].isLetter() && name[0].unicode() < 128 &&
                       name[1] == QLatin1Char(':');
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || drive ||
        name.contains(QChar(0)))
        throw UpdateError(QStringLiteral("'%1' cannot be created as a file").arg(name));
    return name;
}

// A folder only this user can enter, new for each download, so that nothing planted in the
// shared temporary folder is written through or started.
QString make_private_folder() {
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("velmora-update-XXXXXX")));
    if (!folder.isValid())
        throw UpdateError(QStringLiteral("cannot create a download folder: ") +
                          folder.errorString());
    folder.setAutoRemove(false);
    return folder.path();
}

} // namespace

const QString& VERSION_URL() {
    static const QString url = UPDATE_HOST.isEmpty()
                                   ? QString()
                                   : QStringLiteral("http://") + UPDATE_HOST +
                                         QStringLiteral("/updates_velmora/version.json");
    return url;
}

UpdateWorker::UpdateWorker() : QObject(nullptr) {}

UpdateWorker::~UpdateWorker() = default;

QString UpdateWorker::platform_identifier() {
#if defined(Q_OS_WIN)
    return QStringLiteral("win32");
#else
    return QStringLiteral("linux");
#endif
}

void UpdateWorker::discard_download(const QString& installer_path) {
    QFile::remove(installer_path);
    QFile::remove(installer_path + QStringLiteral(".sig"));
    QDir().rmdir(QFileInfo(installer_path).absolutePath());
}

const QString& UpdateWorker::CANCELED_TEXT() {
    static const QString text = QStringLiteral("the download was canceled");
    return text;
}

void UpdateWorker::cancel_download() {
    _canceled = true;
}

void UpdateWorker::stop() {
    _stopped = true;
    _canceled = true;
    emit finished();
}

UpdateWorker::VersionOffer UpdateWorker::read_version_document(const QByteArray& body) {
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        throw UpdateError(QStringLiteral("the version document is not JSON: %1 (at byte %2)")
                              .arg(parse_error.errorString())
                              .arg(parse_error.offset));
    if (!document.isObject())
        throw UpdateError(QStringLiteral("the version document is not a JSON object"));
    const QJsonObject top = document.object();
    VersionOffer offer;
    offer.version = top.value(QStringLiteral("version"));
    const QJsonValue platforms = top.value(QStringLiteral("platforms"));
    if (is_empty(offer.version) || is_empty(platforms))
        throw UpdateError(QStringLiteral("Invalid version.json format"));

    if (!platforms.isObject())
        throw UpdateError(QStringLiteral("\"platforms\" is not an object"));
    const QJsonValue entry = platforms.toObject().value(platform_identifier());
    if (!is_empty(entry)) {
        if (!entry.isObject())
            throw UpdateError(
                QStringLiteral("the \"%1\" entry is not an object").arg(platform_identifier()));
        offer.address = entry.toObject().value(QStringLiteral("url"));
    }
    return offer;
}

bool UpdateWorker::offers_update(const VersionOffer& offer, const QString& running) {
    if (is_empty(offer.address))
        return false;
    if (!offer.version.isString())
        throw UpdateError(QStringLiteral("cannot compare versions: \"version\" is not a text"));
    if (!offer.address.isString())
        throw UpdateError(QStringLiteral("the installer address is not a text"));
    return QVersionNumber::compare(parse_version(offer.version.toString()),
                                   parse_version(running)) > 0;
}

void UpdateWorker::check_for_updates() {
    const QString& url = VERSION_URL();
    if (url.isEmpty()) {
        if (_stopped)
            return;
        logger().info(QStringLiteral("Updates are not configured (no update host is set)."));
        logger().info(QStringLiteral("No update available."));
        emit no_update();
        return;
    }
    logger().info(QStringLiteral("Checking for updates from ") + url + QStringLiteral("..."));
    if (_stopped)
        return;
    try {
        QByteArray body;
        {
            // The shutdown's stop ends a fetch that waits on a stalled server, so the thread
            // ends within the clean-up's wait instead of being forced.
            BlockingHttpGet get(QUrl(url), CHECK_TIMEOUT_MS, &_stopped);
            get.wait_for_headers();
            stream_body(
                get, MAX_DOCUMENT_BYTES, [&](const QByteArray& piece) { body += piece; },
                [](qint64) {});
        }
        const VersionOffer offer = read_version_document(body);
        if (_stopped)
            return;
        if (offers_update(offer, application_version)) {
            const QString offered = offer.version.toString();
            logger().info(QStringLiteral("Update found: New version ") + offered +
                          QStringLiteral(" available."));
            emit update_available(offered, offer.address.toString());
            return;
        }
        logger().info(QStringLiteral("No update available."));
        emit no_update();
    } catch (const HttpCanceled&) {
        // Only a stop cancels the check; a stopped worker reports nothing.
    } catch (const std::exception& e) {
        const QString text = error_text(e);
        logger().error(QStringLiteral("Update check failed: ") + text);
        emit update_error(text);
    }
}

void UpdateWorker::download_update(const QString& download_url) {
    // A stopped worker is on its way out with its thread; a download begun now would hold the
    // shutdown up.
    _canceled = _stopped.load();
    QString target;
    try {
        if (_canceled)
            throw HttpCanceled(QStringLiteral("the worker is stopped"));
        const QString name = installer_name(download_url);
        target = make_private_folder() + QLatin1Char('/') + name;
        logger().info(QStringLiteral("Starting download of update from ") + download_url +
                      QStringLiteral(" to ") + target);

        BlockingHttpGet get(QUrl(download_url), DOWNLOAD_TIMEOUT_MS, &_canceled);
        get.wait_for_headers();
        const QByteArray length = get.raw_header("Content-Length");
        qint64 size = 0;
        if (!length.isEmpty()) {
            bool ok = false;
            size = length.trimmed().toLongLong(&ok);
            if (!ok)
                throw UpdateError(QStringLiteral("the \"Content-Length\" '%1' is not an integer")
                                      .arg(QString::fromLatin1(length)));
        }

        save_body(
            get, target, MAX_INSTALLER_BYTES,
            [&] {
                if (_canceled)
                    throw HttpCanceled(QStringLiteral("the transfer was canceled"));
            },
            [&](qint64 count) {
                if (size <= 0)
                    return;
                const double fraction = double(count) / double(size);
                emit download_progress(int(std::min(100.0, std::trunc(fraction * 100.0))));
            });
        fetch_signature(download_url, target);
        // A press on the last piece's progress, or after the signature came in.
        if (_canceled)
            throw HttpCanceled(QStringLiteral("the transfer was canceled"));
    } catch (const std::exception& e) {
        if (!target.isEmpty())
            discard_download(target);
        const QString text =
            QStringLiteral("Download failed: ") + (_canceled ? CANCELED_TEXT() : error_text(e));
        logger().error(text);
        emit update_error(text);
        return;
    }
    logger().info(QStringLiteral("Download complete."));
    emit download_finished(target);
}

QString UpdateWorker::signature_url(const QString& download_url) {
    QUrl url(download_url);
    if (!url.isValid())
        return download_url + QStringLiteral(".sig");
    // The signature sits beside the installer: ".sig" belongs to the path, and a query (a
    // version or a token the server wants) stays as it is.
    url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral(".sig"), QUrl::TolerantMode);
    return url.toString(QUrl::FullyEncoded);
}

void UpdateWorker::fetch_signature(const QString& download_url, const QString& installer_path) {
    const QString path = installer_path + QStringLiteral(".sig");
    try {
        BlockingHttpGet get(QUrl(signature_url(download_url)), DOWNLOAD_TIMEOUT_MS, &_canceled);
        get.wait_for_headers();
        save_body(
            get, path, MAX_SIGNATURE_BYTES, [] {}, [](qint64) {});
    } catch (const HttpCanceled&) {
        throw;
    } catch (const std::exception& e) {
        // Judged by the verification, which refuses an installer without its signature.
        QFile::remove(path);
        logger().warning(QStringLiteral("No signature downloaded for the installer: ") +
                         error_text(e));
    }
}
