/*
 * Turns the words for output formats and CSV encodings into enum values, and encodings back into
 * words, ignoring case and surrounding spaces on input.
 */
#include "platform/spreadsheet/CsvEncoding.h"

namespace joken::spreadsheet {

std::optional<OutputFormat> outputFormatNamed(const QString& word)
{
    const QString w = word.trimmed().toUpper();
    if (w == QLatin1String("XLSX")) {
        return OutputFormat::Xlsx;
    }
    if (w == QLatin1String("CSV")) {
        return OutputFormat::Csv;
    }
    return std::nullopt;
}

std::optional<CsvEncoding> csvEncodingNamed(const QString& word)
{
    const QString w = word.trimmed().toUpper();
    // csvEncodingName() is the one list of words, so a new encoding needs a case there and a place
    // in this loop. Its words must be upper case, because `w` is.
    for (const CsvEncoding e : { CsvEncoding::Utf8Bom, CsvEncoding::Utf8, CsvEncoding::Cp932 }) {
        if (w == csvEncodingName(e)) {
            return e;
        }
    }
    return std::nullopt;
}

QString csvEncodingName(CsvEncoding encoding)
{
    switch (encoding) {
    case CsvEncoding::Utf8Bom:
        return QStringLiteral("UTF-8");
    case CsvEncoding::Utf8:
        return QStringLiteral("UTF-8-NOBOM");
    case CsvEncoding::Cp932:
        return QStringLiteral("CP932");
    }
    return {};
}

} // namespace joken::spreadsheet
