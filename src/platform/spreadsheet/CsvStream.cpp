/*
 * Takes a report cell by cell on the caller's thread and hands it to a RowWorker, which drives a
 * CsvWriter that fills one scratch file per sheet. Calls run in order: a header through
 * setColumns() or startSheet(), then beginRow(), cells and endRow() for each row, and finishAll()
 * last. finishAll() stops the worker and only then gives the files their names. A stream that is
 * dropped unfinished, or fails in finishAll(), goes through abandon().
 */
#include "platform/spreadsheet/CsvStream.h"

#include "platform/Error.h"
#include "platform/spreadsheet/OutputFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <utility>

namespace joken::spreadsheet {

CsvStream::CsvStream(WorkbookTarget target)
    : m_target(std::move(target))
{
    if (!m_target.outputPath.isEmpty()) {
        const OutputName out = resolveOutputName(m_target.outputPath);
        m_folder = out.folder;
        m_outputPath = out.path;
    } else {
        m_folder = !m_target.folder.isEmpty() ? m_target.folder : defaultOutputFolder();
        m_baseName = outputBaseName(m_target.caption, QDateTime::currentDateTime());
    }
    removeAbandonedScratchFiles(m_folder);
    // The writer comes first because the worker keeps using it by reference; abandon() takes them
    // down in the reverse order.
    m_writer
        = std::make_unique<CsvWriter>(m_folder, shownDestination(m_outputPath, m_folder), m_target.encoding);
    m_worker = std::make_unique<RowWorker>(*m_writer);
}

CsvStream::~CsvStream()
{
    if (!m_finished) {
        abandon();
    }
}

void CsvStream::abandon() noexcept
{
    m_worker.reset(); // stops the thread before its writer goes
    m_writer.reset(); // removes the files
    m_finished = true;
}

void CsvStream::notWritable()
{
    throw Error(ErrorKind::Usage, QStringLiteral("CSV は書き込める状態ではありません。"));
}

void CsvStream::setColumns(const QStringList& names)
{
    if (!m_sheets.isEmpty() || m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("CSV の見出しはすでに書き込まれています。"));
    }
    startFile(m_target.sheetName, names);
}

void CsvStream::startSheet(const QString& name, const QStringList& names)
{
    if (m_finished || inRow()) {
        throw Error(ErrorKind::Usage, QStringLiteral("CSV は書き込める状態ではありません。"));
    }
    // Sheet names end up in file names, where "Data" and "data" can be the same file on some file
    // systems.
    for (const QString& sheet : std::as_const(m_sheets)) {
        if (sheet.compare(name, Qt::CaseInsensitive) == 0) {
            throw Error(
                ErrorKind::Workbook, QStringLiteral("シート名「%1」が二度使われています。").arg(name));
        }
    }
    startFile(name, names);
}

void CsvStream::startFile(const QString& sheet, const QStringList& names)
{
    // The sheet counts only once the worker has taken it, so a throw here leaves m_sheets as it
    // was.
    worker().startGroup(sheet, names);
    m_sheets << sheet;
}

void CsvStream::beginRow()
{
    if (m_finished || inRow()) {
        throw Error(ErrorKind::Usage, QStringLiteral("CSV は書き込める状態ではありません。"));
    }
    // Rows that come without a header call still need a file; its header line is then empty.
    if (m_sheets.isEmpty()) {
        setColumns({});
    }
    worker().beginRow();
}

void CsvStream::cell(const values::Value& value)
{
    worker().cell(value);
}

void CsvStream::utf8Cell(std::string_view text)
{
    worker().utf8Cell(text);
}

void CsvStream::endRow()
{
    if (!inRow()) {
        return;
    }
    ++m_rows;
    worker().endRow();
}

QStringList CsvStream::finalNames(const std::vector<CsvWriter::File>& files)
{
    if (files.size() == 1) {
        if (!m_outputPath.isEmpty()) {
            moveOver(files.front().scratch, m_outputPath);
            return { m_outputPath };
        }
        return { moveToFreeName(files.front().scratch, m_folder, m_baseName, QStringLiteral(".csv")) };
    }
    if (m_outputPath.isEmpty()) {
        QList<std::pair<QString, QString>> scratches;
        for (const CsvWriter::File& f : files) {
            scratches << std::pair { f.scratch, QStringLiteral("-%1.csv").arg(f.sheet) };
        }
        return moveAllToFreeNames(scratches, m_folder, m_baseName);
    }
    // "out.csv" gives "out-売上.csv", "out-条件.csv", ...
    const QFileInfo named(m_outputPath);
    // For "out.csv" the suffix is ".csv" and the stem drops 3 + 1 characters, leaving "out". For
    // "out" the suffix is ".csv" as well and nothing is dropped.
    const QString suffix
        = named.suffix().isEmpty() ? QStringLiteral(".csv") : QLatin1Char('.') + named.suffix();
    const QString stem
        = m_outputPath.left(m_outputPath.size() - (named.suffix().isEmpty() ? 0 : named.suffix().size() + 1));
    QStringList paths;
    for (const CsvWriter::File& f : files) {
        paths << QStringLiteral("%1-%2%3").arg(stem, f.sheet, suffix);
        (void)resolveOutputName(paths.back()); // a folder or a device there is refused before any move
    }
    // Filled only after a move succeeds, so the cleanup leaves the target of the failed move
    // alone.
    QStringList moved;
    try {
        for (std::size_t i = 0; i < files.size(); ++i) {
            moveOver(files[i].scratch, paths[static_cast<qsizetype>(i)]);
            moved << paths[static_cast<qsizetype>(i)];
        }
    } catch (...) {
        // All or none: the files already moved go again.
        for (const QString& p : moved) {
            QFile::remove(p);
        }
        throw;
    }
    return paths;
}

QStringList CsvStream::finishAll(const std::function<bool()>& stillWanted)
{
    if (m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("CSV はすでに閉じられています。"));
    }
    try {
        if (m_sheets.isEmpty()) {
            setColumns({});
        }
        if (inRow()) {
            endRow();
        }
        worker().finish(); // every file written, synced and closed
        m_worker.reset();
        // Read after the worker is gone, because its thread does the counting.
        m_replaced = m_writer->replacedCharacters();
        // The last point at which a cancel leaves nothing behind: all is written, nothing is named
        // yet.
        if (stillWanted && !stillWanted()) {
            abandon();
            return {};
        }
        const QStringList paths = finalNames(m_writer->files());
        // Must follow the naming: until then the writer still owns the scratch files and removes
        // them on a failure.
        m_writer->keep();
        m_finished = true;
        syncFolder(m_folder);
        return paths;
    } catch (...) {
        abandon();
        throw;
    }
}

} // namespace joken::spreadsheet
