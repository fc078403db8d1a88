#pragma once

#include <QString>
#include <QStringEncoder>
#include <string>

namespace joken::spreadsheet {

// Cell texts as UTF-8 for the sheet file, in one reused buffer (a report
// writes millions of them). A spreadsheet program reads "_xHHHH_" in a cell
// text as an escaped character, so a literal one is protected by escaping its
// "_" ("_x005F_"); control characters are escaped by the file writer itself.
class XlsxText
{
public:
    // NUL-terminated UTF-8, valid until the next call.
    const char* utf8(const QString& text);

private:
    QStringEncoder m_encoder { QStringEncoder::Utf8 };
    std::string m_buffer;
    std::string m_escaped;
};

} // namespace joken::spreadsheet
