/*
 * Turns the workbook keys of MAIN.INI into a WorkbookPlan, stopping at the first value it cannot
 * use. loadWorkbookPlan() takes the [OUTPUT] keys first, then the count and each [SHEETn], then
 * the template, and ends with the rules that join several keys. That order decides which error a
 * file with several mistakes reports. The helpers read through one PlanReader, which puts section,
 * key and value on the errors; loadTemplatePlan() reads the file for itself and places its own
 * errors.
 */
#include "core/report/WorkbookPlan.h"

#include "core/definition/Conversions.h"
#include "core/report/OutputPattern.h"
#include "core/settings/Profile.h"
#include "platform/spreadsheet/SheetNames.h"

namespace joken {
namespace {

// Sheets of queries a workbook may have: plenty for a report, and a
// mistyped count stops before it makes thousands.
constexpr int kMostSheets = 255;

class PlanReader
{
public:
    PlanReader(const QString& path)
        : m_ini(path)
    {
    }

    QString value(const QString& section, const QString& key) const { return m_ini.value(section, key); }

    [[noreturn]] void refuse(ErrorKind kind, const QString& why, const QString& section, const QString& key,
        const QString& value) const
    {
        // The multi-string arg() fills the places in one pass, so a value that itself holds %1 is
        // shown as written.
        throw Error(kind, QStringLiteral("%1\n(%2 [%3] %4=%5)").arg(why, m_ini.path(), section, key, value),
            ErrorPlace { m_ini.path(), section, key, value });
    }

    // Keeps the kind and description of the conversion's error and only adds the place, so callers
    // can still tell one kind of bad number from another.
    int number(const QString& section, const QString& key, const QString& value) const
    {
        try {
            return toInt16(value);
        } catch (const Error& e) {
            refuse(e.kind(), e.description(), section, key, value);
        }
    }

    QString sheetName(const QString& section, const QString& key, const QString& name) const
    {
        if (const auto problem = spreadsheet::sheetNameProblem(name)) {
            refuse(ErrorKind::InvalidSetting, *problem, section, key, name);
        }
        return name;
    }

private:
    ProfileSnapshot m_ini;
};

// Turns PARAMS into 1-based condition numbers, one per marker, in the order written. "2, 1, 2"
// gives 2, 1, 2: a number may repeat. "1,0" is refused, as 0 has its meaning only when it stands
// alone. A part that is no number is shown alone in the error; the later checks show the whole
// PARAMS text.
QList<int> conditionList(const PlanReader& ini, const QString& section, const QString& text,
    const ConditionDefinition& definition)
{
    const QString key = QStringLiteral("PARAMS");
    QList<int> list;
    if (text.trimmed() == QLatin1String("0")) {
        return list; // a query without markers
    }
    for (const QString& part : text.split(QLatin1Char(','))) {
        const int index = ini.number(section, key, part.trimmed());
        // controls is indexed from 0, so this range check has to come before controls[index - 1]
        // below.
        if (index < 1 || index > definition.controls.size()) {
            ini.refuse(ErrorKind::InvalidSetting,
                QStringLiteral("条件 %1 はありません (CONTROL1 から CONTROL%2 まで)。")
                    .arg(index)
                    .arg(definition.controls.size()),
                section, key, text);
        }
        if (!takesMarker(definition.controls[index - 1].kind)) {
            ini.refuse(ErrorKind::InvalidSetting,
                QStringLiteral("条件 %1 (%2) は値を持たないので、クエリの「?」に入れられません。")
                    .arg(index)
                    .arg(definition.controls[index - 1].typeWord),
                section, key, text);
        }
        list << index;
    }
    return list;
}

SheetQuery sheetQuery(const PlanReader& ini, int n, const ConditionDefinition& definition)
{
    const QString section = QStringLiteral("SHEET%1").arg(n);
    SheetQuery q;
    q.number = n;
    q.name = ini.sheetName(section, QStringLiteral("NAME"), ini.value(section, QStringLiteral("NAME")));
    q.sqlFile = ini.value(section, QStringLiteral("SQL"));
    // Takes a bare file name only: a path with either slash, "." and ".." are refused. Whether the
    // file exists is not looked at here.
    if (q.sqlFile.isEmpty() || q.sqlFile.contains(QLatin1Char('/')) || q.sqlFile.contains(QLatin1Char('\\'))
        || q.sqlFile == QLatin1String(".") || q.sqlFile == QLatin1String("..")) {
        ini.refuse(ErrorKind::InvalidSetting,
            QStringLiteral("SQL にはレポートのフォルダにあるクエリのファイル名 (例: SALES.SQL) を書いてください。"),
            section, QStringLiteral("SQL"), q.sqlFile);
    }
    const QString params = ini.value(section, QStringLiteral("PARAMS"));
    // Unset and empty differ: without PARAMS, conditions stays unset and every condition is used
    // in order, while PARAMS=0 sets an empty list for a query without markers.
    if (!params.trimmed().isEmpty()) {
        q.conditions = conditionList(ini, section, params, definition);
    }
    return q;
}

// FORMAT= and ENCODING= of [OUTPUT]: a workbook, or CSV files for other systems.
void readFileFormat(const PlanReader& ini, const QString& output, WorkbookPlan& plan)
{
    const QString format = ini.value(output, QStringLiteral("FORMAT"));
    if (!format.isEmpty()) {
        const auto named = spreadsheet::outputFormatNamed(format);
        if (!named) {
            ini.refuse(ErrorKind::InvalidSetting, QStringLiteral("FORMAT は XLSX (ブック) か CSV です。"), output,
                QStringLiteral("FORMAT"), format);
        }
        plan.format = *named;
    }
    // Checked whatever FORMAT says, so a misspelt ENCODING is refused even for a workbook.
    const QString encoding = ini.value(output, QStringLiteral("ENCODING"));
    if (!encoding.isEmpty()) {
        const auto named = spreadsheet::csvEncodingNamed(encoding);
        if (!named) {
            ini.refuse(ErrorKind::InvalidSetting,
                QStringLiteral("ENCODING は UTF-8 (BOM 付き)、UTF-8-NOBOM、CP932 のどれかです。"), output,
                QStringLiteral("ENCODING"), encoding);
        }
        plan.encoding = *named;
    }
}

} // namespace

QString conditionsSheetName()
{
    return QStringLiteral("条件");
}

WorkbookPlan loadWorkbookPlan(const QString& mainIniPath, const ConditionDefinition& definition)
{
    const PlanReader ini(mainIniPath);
    WorkbookPlan plan;
    const QString output = QStringLiteral("OUTPUT");

    const QString style = ini.value(output, QStringLiteral("STYLE"));
    if (style.compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0) {
        plan.style = spreadsheet::SheetStyle::Table;
    } else if (!style.isEmpty() && style.compare(QLatin1String("PLAIN"), Qt::CaseInsensitive) != 0) {
        ini.refuse(ErrorKind::InvalidSetting, QStringLiteral("STYLE は TABLE か PLAIN です。"), output,
            QStringLiteral("STYLE"), style);
    }

    readFileFormat(ini, output, plan);

    const QString sheetName = ini.value(output, QStringLiteral("SHEET_NAME"));
    if (!sheetName.isEmpty()) {
        plan.sheetName = ini.sheetName(output, QStringLiteral("SHEET_NAME"), sheetName);
    }

    const QString conditions = ini.value(output, QStringLiteral("CONDITIONS_SHEET"));
    if (conditions == QLatin1String("1")) {
        plan.conditionsSheet = true;
    } else if (!conditions.isEmpty() && conditions != QLatin1String("0")) {
        ini.refuse(ErrorKind::InvalidSetting, QStringLiteral("CONDITIONS_SHEET は 1 (付ける) か 0 です。"), output,
            QStringLiteral("CONDITIONS_SHEET"), conditions);
    }

    plan.fileName = ini.value(output, QStringLiteral("FILE_NAME"));
    if (!plan.fileName.isEmpty()) {
        try {
            // A trial run with the present time; the path it returns is dropped. Only its
            // exception matters, so that a bad pattern is refused while the keys are read.
            datedOutputPath(plan.fileName, QDateTime::currentDateTime(), QStringLiteral("/"), PatternReach::InsideBase);
        } catch (const Error& e) {
            ini.refuse(ErrorKind::InvalidSetting, e.description(), output, QStringLiteral("FILE_NAME"), plan.fileName);
        }
    }

    const QString countSection = QStringLiteral("SHEET_COUNT");
    const QString countText = ini.value(countSection, QStringLiteral("COUNT"));
    // No COUNT means no [SHEETn] is read. The bounds let 0 and 255 through and stop -1 and 256.
    const int count = countText.isEmpty() ? 0 : ini.number(countSection, QStringLiteral("COUNT"), countText);
    if (count < 0 || count > kMostSheets) {
        ini.refuse(ErrorKind::Overflow, QStringLiteral("シートは 0 から %1 枚までです。").arg(kMostSheets),
            countSection, QStringLiteral("COUNT"), countText);
    }
    // Names already in use. The conditions sheet goes in first, so a [SHEETn] of the same name is
    // the one refused; "Sales" and "SALES" clash as well.
    QStringList taken;
    if (plan.conditionsSheet) {
        taken << conditionsSheetName();
    }
    for (int n = 1; n <= count; ++n) {
        SheetQuery q = sheetQuery(ini, n, definition);
        for (const QString& other : taken) {
            if (other.compare(q.name, Qt::CaseInsensitive) == 0) {
                ini.refuse(ErrorKind::InvalidSetting,
                    QStringLiteral("シート名「%1」はほかのシートと同じです (大文字と小文字は区別されません)。")
                        .arg(q.name),
                    QStringLiteral("SHEET%1").arg(n), QStringLiteral("NAME"), q.name);
            }
        }
        taken << q.name;
        plan.sheets << q;
    }
    // Its errors already carry the place in MAIN.INI, so they are not caught and placed again
    // here.
    plan.templatePlan = loadTemplatePlan(mainIniPath);
    // A template takes only the rows of PRINT.SQL, so it cannot stand beside [SHEETn] queries or a
    // conditions sheet. COUNT=0 passes.
    if (plan.templatePlan && (count > 0 || plan.conditionsSheet)) {
        ini.refuse(ErrorKind::InvalidSetting,
            QStringLiteral("TEMPLATE のブックには PRINT.SQL の行だけを書きます。[SHEET_COUNT] と "
                           "CONDITIONS_SHEET=1 を消すか、TEMPLATE を消してください。"),
            output, QStringLiteral("TEMPLATE"), plan.templatePlan->file);
    }
    if (plan.templatePlan && plan.format == spreadsheet::OutputFormat::Csv) {
        ini.refuse(ErrorKind::InvalidSetting,
            QStringLiteral("TEMPLATE のブックには CSV を書けません。FORMAT=CSV を消すか、TEMPLATE を消してください。"),
            output, QStringLiteral("TEMPLATE"), plan.templatePlan->file);
    }
    // The loop above compares only [SHEETn] names. Without such sheets PRINT.SQL fills the one
    // named by SHEET_NAME, so that name is checked here; with COUNT above 0 it is not compared.
    if (count == 0 && plan.conditionsSheet
        && plan.sheetName.compare(conditionsSheetName(), Qt::CaseInsensitive) == 0) {
        ini.refuse(ErrorKind::InvalidSetting,
            QStringLiteral("シート名「%1」は条件のシートと同じです。").arg(plan.sheetName), output,
            QStringLiteral("SHEET_NAME"), plan.sheetName);
    }
    return plan;
}

} // namespace joken
