/*
 * Runs a workbook from its temporary file to its final name. The constructor settles the folder
 * and name, creates the temporary file there and sets up a SheetWriter on it with a RowWorker in
 * front; headers, rows and cells are passed on to the worker, while the counters here follow along
 * on the caller's side. finish() ends the worker, syncs and closes the file and renames it. Each
 * way out without a finished workbook goes through abandon(), which may be called repeatedly.
 */
#include "platform/spreadsheet/WorkbookStream.h"

#include "platform/spreadsheet/CellRecords.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/spreadsheet/SheetWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace joken::spreadsheet {
namespace {

// Groups the digits for messages: 16384 is shown as 16,384.
QString number(qint64 n)
{
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(n);
}

} // namespace

// --- WorkbookStream --------------------------------------------------------------

WorkbookStream::WorkbookStream(WorkbookTarget target)
    : m_target(std::move(target))
{
    // At least 2, so that a sheet with a header row still has room for a row of data.
    m_target.sheetRows = std::clamp(m_target.sheetRows, 2, kSheetRows);
    if (!m_target.outputPath.isEmpty()) {
        const OutputName out = resolveOutputName(m_target.outputPath);
        m_folder = out.folder;
        m_outputPath = out.path;
    } else {
        m_folder = !m_target.folder.isEmpty() ? m_target.folder : defaultOutputFolder();
        // The time in the name is taken here, at the start, not when the workbook is finished.
        m_target.caption = outputBaseName(m_target.caption, QDateTime::currentDateTime());
    }
    // What a killed run left here goes first.
    removeAbandonedScratchFiles(m_folder);
    // In the destination folder itself, because a rename works only within one file system.
    const ScratchFile scratch = createScratchFile(m_folder);
    m_scratch = scratch.path;
    m_fd = scratch.fd;
    // The destructor does not run for a constructor that throws, so the file is removed here.
    try {
        m_sheet = std::make_unique<SheetWriter>(m_fd, destination(), m_target);
        m_worker = std::make_unique<RowWorker>(*m_sheet);
    } catch (...) {
        abandon();
        throw;
    }
}

QString WorkbookStream::destination() const
{
    return shownDestination(m_outputPath, m_folder);
}

WorkbookStream::~WorkbookStream()
{
    if (!m_finished) {
        abandon();
    }
}

void WorkbookStream::abandon() noexcept
{
    m_worker.reset(); // stops the thread before its sheet goes
    m_sheet.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // Once m_finished is set the temporary name is no longer this object's to remove.
    if (!m_scratch.isEmpty() && !m_finished) {
        ::unlink(QFile::encodeName(m_scratch).constData());
    }
    m_finished = true;
}

void WorkbookStream::setColumns(const QStringList& names)
{
    if (m_sheetCount > 0 || m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックの見出しはすでに書き込まれています。"));
    }
    beginGroup(m_target.sheetName, names);
}

void WorkbookStream::startSheet(const QString& name, const QStringList& names)
{
    if (m_finished || inRow()) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックは書き込める状態ではありません。"));
    }
    beginGroup(name, names);
}

void WorkbookStream::beginGroup(const QString& name, const QStringList& names)
{
    if (names.size() > kSheetColumns) {
        throw Error(ErrorKind::Workbook,
            QStringLiteral("列が多すぎます (%1 列)。1 つのワークシートに入るのは %2 列までです。")
                .arg(number(names.size()), number(kSheetColumns)));
    }
    // Without names there is no header row, and the data starts in the sheet's first row.
    m_headerRows = names.isEmpty() ? 0 : 1;
    ++m_sheetCount;
    m_sheetRow = m_headerRows;
    worker().startGroup(name, names);
}

void WorkbookStream::beginRow()
{
    if (m_finished || m_sheetCount == 0 || inRow()) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックは書き込める状態ではありません。"));
    }
    // The same count as the sheet side keeps, for sheets() as the rows go.
    if (m_sheetRow >= m_target.sheetRows) {
        ++m_sheetCount;
        m_sheetRow = m_headerRows;
    }
    ++m_sheetRow;
    ++m_rows;
    worker().beginRow();
}

void WorkbookStream::notWritable()
{
    throw Error(ErrorKind::Usage, QStringLiteral("ブックは書き込める状態ではありません。"));
}

void WorkbookStream::cell(const values::Value& value)
{
    worker().cell(value);
}

void WorkbookStream::utf8Cell(std::string_view text)
{
    worker().utf8Cell(text);
}

void WorkbookStream::endRow()
{
    worker().endRow();
}

QString WorkbookStream::finish(const std::function<bool()>& stillWanted)
{
    if (m_finished) {
        throw Error(ErrorKind::Usage, QStringLiteral("ブックはすでに閉じられています。"));
    }
    try {
        // A workbook needs a sheet, so one without columns is started if nothing was given.
        if (m_sheetCount == 0) {
            setColumns({});
        }
        // The worker has to be finished before the sheet's count is read, and both are gone before
        // the descriptor is synced and closed.
        m_worker->finish();
        m_replaced = m_sheet->replacedCharacters();
        m_worker.reset();
        m_sheet.reset();

        // On the disk before it gets its name.
        if (::fsync(m_fd) != 0) {
            throw Error(ErrorKind::Workbook, writeFailure(destination(), errno));
        }
        // Cleared before close(), so that after a failure abandon() does not close the same number
        // again, which another thread may have been given by then.
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            throw Error(ErrorKind::Workbook, writeFailure(destination(), errno));
        }
        // The last moment to drop it: after the rename the workbook is there.
        if (stillWanted && !stillWanted()) {
            abandon();
            return {};
        }
        QString path;
        if (!m_outputPath.isEmpty()) {
            // rename() replaces the name itself: a link there is replaced, never followed.
            path = m_outputPath;
            moveOver(m_scratch, path);
        } else {
            path = moveToFreeName(m_scratch, m_folder, m_target.caption);
        }
        // Set before the folder is synced: if that throws, abandon() leaves the files alone and
        // the renamed workbook stays.
        m_finished = true;
        // The new name on the disk too (a crash now still leaves the workbook).
        syncFolder(m_folder);
        return path;
    } catch (...) {
        abandon();
        throw;
    }
}

} // namespace joken::spreadsheet
