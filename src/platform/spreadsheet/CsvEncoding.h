#pragma once

// The file format a report is written in, and the character encoding of
// its CSV files.

#include <QString>
#include <optional>

namespace joken::spreadsheet {

enum class OutputFormat { Xlsx, Csv };

enum class CsvEncoding {
    Utf8Bom, // UTF-8 with a byte-order mark: spreadsheet programs then read it as UTF-8
    Utf8, // UTF-8 without one, for systems that take no mark
    Cp932, // Windows-31J (Shift_JIS with the Windows extensions), exact or refused
};

// "XLSX" or "CSV" (any case); nothing for another word.
std::optional<OutputFormat> outputFormatNamed(const QString& word);
// "UTF-8", "UTF-8-NOBOM" or "CP932" (any case); nothing for another word.
std::optional<CsvEncoding> csvEncodingNamed(const QString& word);
// The word for an encoding, as MAIN.INI and the command line write it.
QString csvEncodingName(CsvEncoding encoding);

} // namespace joken::spreadsheet
