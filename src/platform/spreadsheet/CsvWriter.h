#pragma once

// The writing side of CSV output (CsvStream.h says what is written): rows
// given as cell records (CellRecords.h) formatted into one scratch file per
// group, on the worker's thread (RowWorker.h). The files get their names
// from CsvStream once all is written.

#include "platform/spreadsheet/Cp932Text.h"
#include "platform/spreadsheet/CsvEncoding.h"
#include "platform/spreadsheet/RowWorker.h"

#include <optional>
#include <string>
#include <vector>

namespace joken::spreadsheet {

namespace records {
struct Record;
}

class CsvWriter final : public RowSink
{
public:
    struct File
    {
        QString sheet;
        QString scratch;
        int fd = -1;
    };

    // Scratch files go into `folder`; no encoding: UTF-8 with a byte-order mark.
    // Writes into `folder`; messages name `destination` (the file asked
    // for, or the folder), never the hidden scratch files.
    CsvWriter(QString folder, QString destination, std::optional<CsvEncoding> encoding);
    ~CsvWriter() override; // removes the files
    CsvWriter(const CsvWriter&) = delete;
    CsvWriter& operator=(const CsvWriter&) = delete;

    // A new file with this header row.
    void startGroup(const QString& name, const QStringList& names) override;
    void addRows(const std::string& batch, int rows, int columns) override;
    // Writes the rest of every file, syncs and closes them.
    void finish() override;

    // Once finished: the files, their scratch names still; keep() takes them
    // out of this object's hands (they are then no longer removed).
    const std::vector<File>& files() const { return m_files; }
    void keep() { m_files.clear(); }
    // Bytes that were no UTF-8, written as U+FFFD.
    qint64 replacedCharacters() const { return m_replaced; }

private:
    void cell(const records::Record& record);
    void field(std::string_view utf8, bool text);
    void put(std::string_view utf8);
    void flush();
    [[noreturn]] void refuse(char32_t c) const;

    QString m_folder;
    QString m_destination;
    std::optional<CsvEncoding> m_encoding;
    std::vector<File> m_files;
    std::optional<Cp932Text> m_cp932;
    std::string m_buffer; // bytes of the present file not yet written
    std::string m_fixed; // a text with its broken bytes replaced
    std::string m_valueText; // a value's text, for the field
    QStringList m_columns;
    int m_column = 0; // the next field of the row
    bool m_inHeader = false;
    qint64 m_fileRows = 0; // rows of the present file below its header
    qint64 m_replaced = 0;
};

} // namespace joken::spreadsheet
