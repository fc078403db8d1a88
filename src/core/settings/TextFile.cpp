/*
 * Loads a text file into one QString with uniform CR LF line ends. The bytes are read first, their
 * encoding is detected, the byte-order mark is cut off, and the decoded text is then split into
 * lines. Running out of memory on the way becomes a joken::Error that names the file.
 */
#include "core/settings/TextFile.h"

#include "core/settings/RegularFile.h"
#include "core/settings/TextEncoding.h"
#include "platform/Error.h"

#include <new>

namespace joken {
namespace {

// Every line followed by CR LF. A line ends at CR or CR LF; a lone LF stays
// inside its line. A last line without an ending still gets one.
QString withCrLfLines(const QString& text)
{
    QString result;
    result.reserve(text.size() + text.size() / 16 + 2);
    // True while the current line has characters but no ending yet. Empty text therefore stays
    // empty, and "a", CR, "b" becomes two complete lines.
    bool lineOpen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            result += QLatin1String("\r\n");
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
                ++i;
            }
            lineOpen = false;
        } else {
            result += c;
            lineOpen = true;
        }
    }
    if (lineOpen) {
        result += QLatin1String("\r\n");
    }
    return result;
}

} // namespace

QString readTextFile(const QString& path)
{
    if (path.isEmpty()) {
        return {};
    }
    ErrorPlace place;
    place.file = path;
    try {
        const FileReadResult read = readRegularFile(path);
        if (read.status == FileReadResult::Status::NotFound) {
            return {};
        }
        if (read.status != FileReadResult::Status::Ok) {
            throw Error(ErrorKind::File, describeReadFailure(read, path), place);
        }
        const TextEncoding encoding = detectEncoding(read.bytes);
        const qsizetype bom = byteOrderMark(encoding).size();
        // fromRawData copies nothing, so read.bytes must outlive the decodeText call. With a mark
        // the view starts 3 bytes in and is 3 bytes shorter; without one it covers everything.
        return withCrLfLines(decodeText(
            QByteArray::fromRawData(read.bytes.constData() + bom, read.bytes.size() - bom), encoding));
    } catch (const std::bad_alloc&) {
        throw Error(ErrorKind::OutOfMemory,
            QStringLiteral("ファイルを読み込めません: ") + path
                + QStringLiteral("\nメモリが不足しています。"),
            place);
    }
}

} // namespace joken
