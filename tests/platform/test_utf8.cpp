// The UTF-8 check against Qt's own decoder, which the rest of the program
// decodes with: every lead byte with every second byte and the third bytes
// at the edges of their ranges, alone, after a run of ASCII long enough for
// the word-at-a-time path, and after a kanji. A check that let through what
// Qt turns into U+FFFD would hand broken text on as if it were whole.

#include "platform/Utf8.h"

#include <QStringDecoder>
#include <QTest>

namespace {

bool qtAccepts(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

class Utf8Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void agreesWithQt()
    {
        const QByteArray before[]
            = { QByteArray(), QByteArray("ASCII run 12345"), QByteArray("\xE9\xAB\x99") };
        const unsigned char thirds[] = { 0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF };
        int checked = 0;
        for (const QByteArray& prefix : before) {
            for (int lead = 0x80; lead <= 0xFF; ++lead) {
                for (int second = 0; second <= 0xFF; ++second) {
                    for (const unsigned char third : thirds) {
                        for (const int length : { 2, 3, 4 }) {
                            QByteArray bytes = prefix;
                            bytes += static_cast<char>(lead);
                            bytes += static_cast<char>(second);
                            if (length >= 3) {
                                bytes += static_cast<char>(third);
                            }
                            if (length == 4) {
                                bytes += static_cast<char>(0x80);
                            }
                            const bool ours = joken::isValidUtf8(
                                bytes.constData(), static_cast<std::size_t>(bytes.size()));
                            if (ours != qtAccepts(bytes)) {
                                QFAIL(qPrintable(QStringLiteral("%1: ours %2")
                                                     .arg(QString::fromLatin1(bytes.toHex(' ')))
                                                     .arg(ours)));
                            }
                            ++checked;
                        }
                    }
                }
            }
        }
        QVERIFY(checked > 0);
    }
};

QTEST_GUILESS_MAIN(Utf8Test)
#include "test_utf8.moc"
