// The update server's version document: any bytes are read or refused with a VelmoraError, and an
// update is offered only as a text version above the running one with a text address.
#include "fuzz_support.h"
#include "utils/errors.h"
#include "workers/update_worker.h"

#include <QVersionNumber>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UpdateWorker::VersionOffer offer;
    try {
        offer = UpdateWorker::read_version_document(fuzz::bytes_of(data, size));
    } catch (const VelmoraError&) {
        return 0;
    }
    bool newer = false;
    try {
        newer = UpdateWorker::offers_update(offer, QStringLiteral("1.2.9"));
    } catch (const VelmoraError&) {
        return 0;
    }
    if (newer) {
        fuzz::require(offer.version.isString() && offer.address.isString() &&
                          !offer.address.toString().isEmpty(),
                      "an offer has a text version and a text address");
        fuzz::require(QVersionNumber::fromString(offer.version.toString()) >
                          QVersionNumber(1, 2, 9),
                      "an offered version is above the running one");
    }
    return 0;
}
