/*
 * Reads the [OUTPUT] template keys into a TemplatePlan and later opens the workbook they point to,
 * turning a problem into an error placed at a key. loadTemplatePlan() checks what the text of the
 * keys alone can show; openBook() goes to the disk. openBook() throws Refusal, whose description
 * lacks the place, so that one check serves two callers: openTemplate() adds the place and throws
 * Error, while templateRefusal() returns the Error as it is.
 */
#include "core/report/TemplateOutput.h"

#include "core/settings/Profile.h"

#include <QDir>
#include <QFileInfo>

namespace joken {
namespace {

const QString kOutput = QStringLiteral("OUTPUT");

[[noreturn]] void refuse(
    ErrorKind kind, const QString& why, const QString& mainIniPath, const QString& key, const QString& value)
{
    throw Error(kind, QStringLiteral("%1\n(%2 [%3] %4=%5)").arg(why, mainIniPath, kOutput, key, value),
        ErrorPlace { mainIniPath, kOutput, key, value });
}

// A refusal of the template itself, its description without the place.
struct Refusal
{
    // Neither an Error nor a std::exception by type, so handlers for those let it pass: whoever
    // calls openBook() has to catch it.
    Error error;
};

[[noreturn]] void refuseTemplate(
    ErrorKind kind, const QString& why, const QString& mainIniPath, const QString& key, const QString& value)
{
    throw Refusal { Error(kind, why, ErrorPlace { mainIniPath, kOutput, key, value }) };
}

QString keyValue(const TemplatePlan& plan, const QString& key)
{
    if (key == QLatin1String("TEMPLATE_SHEET")) {
        return plan.sheet;
    }
    if (key == QLatin1String("START_CELL")) {
        return plan.startCell;
    }
    return plan.file;
}

} // namespace

std::optional<TemplatePlan> loadTemplatePlan(const QString& mainIniPath)
{
    const ProfileSnapshot ini(mainIniPath);
    TemplatePlan plan;
    plan.file = ini.value(kOutput, QStringLiteral("TEMPLATE")).trimmed();
    // Without TEMPLATE the other keys are not looked at, so a bad HEADER or START_CELL then raises
    // nothing.
    if (plan.file.isEmpty()) {
        return std::nullopt;
    }
    plan.sheet = ini.value(kOutput, QStringLiteral("TEMPLATE_SHEET")).trimmed();
    const QString start = ini.value(kOutput, QStringLiteral("START_CELL")).trimmed();
    if (!start.isEmpty()) {
        plan.startCell = start;
    }
    const QString header = ini.value(kOutput, QStringLiteral("HEADER")).trimmed();
    if (header == QLatin1String("0")) {
        plan.header = false;
    } else if (!header.isEmpty() && header != QLatin1String("1")) {
        refuse(ErrorKind::InvalidSetting,
            QStringLiteral("HEADER は 1 (見出しの行を書く) か 0 (テンプレートの見出しを使う) です。"),
            mainIniPath, QStringLiteral("HEADER"), header);
    }
    const QString folder = QFileInfo(mainIniPath).absolutePath();
    // Compared as text, with links unresolved: for the folder /r/sales, ../x.xlsx becomes
    // /r/x.xlsx and is refused, while sub/x.xlsx passes. The slash added to the folder keeps
    // /r/sales2/x.xlsx from counting as inside.
    const QString cleaned = QDir::cleanPath(QDir(folder).filePath(plan.file));
    if (QDir::isAbsolutePath(plan.file) || !cleaned.startsWith(QDir::cleanPath(folder) + QLatin1Char('/'))
        || plan.file.contains(QLatin1Char('\\'))) {
        refuse(ErrorKind::InvalidSetting,
            QStringLiteral(
                "TEMPLATE にはレポートのフォルダにあるブックのファイル名 (例: 売上テンプレート.xlsx) "
                "を書いてください。"
                "フォルダの外のファイルは使えません: ブックをレポートのフォルダに写してください。"),
            mainIniPath, QStringLiteral("TEMPLATE"), plan.file);
    }
    // HEADER=0 needs a row above the start cell for the template's headings, so HEADER=0 with
    // START_CELL left at its default A1 is refused too.
    const auto address = spreadsheet::parseCellAddress(plan.startCell.toStdString());
    if (!address || (!plan.header && address->row < 2)) {
        refuse(ErrorKind::InvalidSetting,
            !address ? QStringLiteral(
                "START_CELL はセル番地です。A1 や B5 のように列の文字と行の番号で書いてください。")
                     : QStringLiteral("HEADER=0 ではテンプレートの見出しが START_CELL "
                                      "の上の行にあるので、START_CELL は 2 行目より下にしてください。"),
            mainIniPath, QStringLiteral("START_CELL"), plan.startCell);
    }
    return plan;
}

QString templatePath(const TemplatePlan& plan, const QString& mainIniPath)
{
    return QDir::cleanPath(QDir(QFileInfo(mainIniPath).absolutePath()).filePath(plan.file));
}

namespace {

std::shared_ptr<const spreadsheet::TemplateBook> openBook(
    const TemplatePlan& plan, const QString& mainIniPath)
{
    const QString path = templatePath(plan, mainIniPath);
    const QFileInfo info(path);
    // Has to come before the link check: canonicalFilePath() is empty for a file that does not
    // exist, which would then be reported as lying outside the folder.
    if (!info.exists()) {
        refuseTemplate(ErrorKind::File,
            QStringLiteral(
                "テンプレートのブック「%1」がありません。ブックをレポートのフォルダに置くか、TEMPLATE "
                "をそのファイル名にしてください。")
                .arg(path),
            mainIniPath, QStringLiteral("TEMPLATE"), plan.file);
    }
    // A link may not lead out of the report folder either.
    const QString folder = QFileInfo(QFileInfo(mainIniPath).absolutePath()).canonicalFilePath();
    // Both sides are resolved, so a report folder that is itself reached through a link still
    // matches. isFile() turns away a folder with the template's name.
    if (!info.canonicalFilePath().startsWith(folder + QLatin1Char('/')) || !info.isFile()) {
        refuseTemplate(ErrorKind::InvalidSetting,
            QStringLiteral("テンプレート「%"
                           "1」はレポートのフォルダの中のファイルではありません。ブックそのものをフォルダに写"
                           "してください。")
                .arg(path),
            mainIniPath, QStringLiteral("TEMPLATE"), plan.file);
    }
    try {
        return std::make_shared<const spreadsheet::TemplateBook>(
            spreadsheet::TemplateRequest { path, plan.sheet, plan.startCell, plan.header });
    } catch (const Error& e) {
        // An error that names no key is put down to TEMPLATE. The kind Workbook becomes
        // InvalidSetting; other kinds stay as they are.
        const QString key = e.place().key.isEmpty() ? QStringLiteral("TEMPLATE") : e.place().key;
        refuseTemplate(e.kind() == ErrorKind::Workbook ? ErrorKind::InvalidSetting : e.kind(),
            e.description(), mainIniPath, key, keyValue(plan, key));
    }
}

} // namespace

std::shared_ptr<const spreadsheet::TemplateBook> openTemplate(
    const TemplatePlan& plan, const QString& mainIniPath)
{
    try {
        return openBook(plan, mainIniPath);
    } catch (const Refusal& r) {
        const ErrorPlace& p = r.error.place();
        refuse(r.error.kind(), r.error.description(), mainIniPath, p.key, p.value);
    }
}

// The book opened for the check is released at once. Exceptions that are not a Refusal, such as
// std::bad_alloc, still reach the caller.
std::optional<Error> templateRefusal(const TemplatePlan& plan, const QString& mainIniPath)
{
    try {
        (void)openBook(plan, mainIniPath);
        return std::nullopt;
    } catch (const Refusal& r) {
        return r.error;
    }
}

} // namespace joken
