#include "platform/code_signature_check.h"
#include "platform/code_signature_error.h"
#include "support/ed25519_test_key.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCodeSignatureCheck : public QObject {
    Q_OBJECT

    Ed25519TestKey signer;
    Ed25519TestKey stranger;

    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
    }

private Q_SLOTS:
    void verify_data() {
        QTest::addColumn<QString>("key");       // signer, stranger, none, garbage
        QTest::addColumn<QString>("signature"); // good, absent, short, long
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("tamper"); // one byte changed after signing
        QTest::addColumn<QString>("reason");

        const QByteArray program = "#!/bin/sh\necho installing\n";
        QTest::newRow("signed") << "signer"
                                << "good" << program << false << "";
        QTest::newRow("signed, empty file") << "signer"
                                            << "good" << QByteArray() << false << "";
        QTest::newRow("unsigned") << "signer"
                                  << "absent" << program << false << "no signature found";
        QTest::newRow("tampered") << "signer"
                                  << "good" << program << true << "does not match";
        QTest::newRow("wrong key") << "stranger"
                                   << "good" << program << false << "does not match";
        QTest::newRow("no key") << "none"
                                << "good" << program << false << "no public key is configured";
        QTest::newRow("unreadable key") << "garbage"
                                        << "good" << program << false << "not readable";
        QTest::newRow("short signature") << "signer"
                                         << "short" << program << false << "not a 64-byte";
        QTest::newRow("long signature") << "signer"
                                        << "long" << program << false << "not a 64-byte";
    }

    void verify() {
        QFETCH(QString, key);
        QFETCH(QString, signature);
        QFETCH(QByteArray, content);
        QFETCH(bool, tamper);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("setup.sh"));
        QByteArray sig = signer.sign(content);
        if (signature == QLatin1String("short"))
            sig.chop(1);
        if (signature == QLatin1String("long"))
            sig.append('\0');
        if (signature != QLatin1String("absent"))
            write(path + QStringLiteral(".sig"), sig);
        if (tamper)
            content[10] = char(content[10] ^ 0x01);
        write(path, content);

        const QByteArray pem = key == QLatin1String("signer")     ? signer.public_pem()
                               : key == QLatin1String("stranger") ? stranger.public_pem()
                               : key == QLatin1String("garbage")  ? QByteArray("not a key")
                                                                  : QByteArray();
        const auto check = platform::create_code_signature_check(pem);
        if (reason.isEmpty()) {
            check->verify(path);
            return;
        }
        try {
            check->verify(path);
            QFAIL("accepted");
        } catch (const platform::CodeSignatureError& e) {
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestCodeSignatureCheck)
#include "tst_code_signature_check.moc"
