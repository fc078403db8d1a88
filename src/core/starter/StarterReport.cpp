#include "core/starter/StarterReport.h"

#include "core/connection/Connection.h"
#include "core/definition/LabelWidth.h"
#include "core/settings/Profile.h"
#include "platform/Error.h"
#include "platform/odbc/Odbc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <optional>

namespace joken {
namespace {

constexpr int kMaxListValues = 8;
constexpr qsizetype kMaxListValueLength = 40;
const QString kEverything = QStringLiteral("（すべて）");

// SQL dialects that differ in what the starter query needs.
enum class Dialect { Sqlite, ConcatFunction, Standard };

Dialect dialectOf(const QString& product)
{
    if (product.contains(QLatin1String("sqlite"), Qt::CaseInsensitive)) {
        return Dialect::Sqlite;
    }
    if (product.contains(QLatin1String("mysql"), Qt::CaseInsensitive)
        || product.contains(QLatin1String("mariadb"), Qt::CaseInsensitive)
        || product.contains(QLatin1String("sql server"), Qt::CaseInsensitive)) {
        return Dialect::ConcatFunction;
    }
    return Dialect::Standard;
}

// A name as it can stand in the SQL text: plain names as they are, others quoted.
QString sqlName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(name).hasMatch()) {
        return name;
    }
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString sqlLiteral(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isInternalTable(const odbc::TableName& t)
{
    return t.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// A listed table as the query names it (its schema named unless it is the usual one).
QString tableInQuery(const odbc::TableName& t)
{
    const bool usualSchema = t.schema.isEmpty() || t.schema == QLatin1String("public")
        || t.schema == QLatin1String("dbo") || t.schema == QLatin1String("main");
    return usualSchema ? sqlName(t.name) : sqlName(t.schema) + QLatin1Char('.') + sqlName(t.name);
}

// A part of a name as written, without the quotes around it.
QString unquoted(QString part)
{
    part = part.trimmed();
    if (part.size() >= 2
        && ((part.front() == u'"' && part.back() == u'"') || (part.front() == u'`' && part.back() == u'`')
            || (part.front() == u'[' && part.back() == u']'))) {
        return part.mid(1, part.size() - 2);
    }
    return part;
}

// Whether a name as written (`table` or `schema.table`) is one of the listed
// tables; case is not told apart, as databases fold unquoted names.
bool isListed(const std::vector<odbc::TableName>& tables, const QString& written)
{
    const QStringList parts = written.split(QLatin1Char('.'));
    const QString name = unquoted(parts.last());
    const QString schema = parts.size() > 1 ? unquoted(parts.at(parts.size() - 2)) : QString();
    return std::any_of(tables.begin(), tables.end(), [&](const odbc::TableName& t) {
        return t.name.compare(name, Qt::CaseInsensitive) == 0
            && (schema.isEmpty() || t.schema.compare(schema, Qt::CaseInsensitive) == 0);
    });
}

// A named table the data source does not have is a mistake in the command:
// the message lists what it has.
Error unknownTable(const std::vector<odbc::TableName>& tables, const QString& written)
{
    constexpr int kShown = 30;
    QStringList names;
    int more = 0;
    for (const odbc::TableName& t : tables) {
        if (isInternalTable(t)) {
            continue;
        }
        if (names.size() < kShown) {
            names << tableInQuery(t);
        } else {
            ++more;
        }
    }
    QString text = QStringLiteral("テーブル %1 はデータソースにありません。").arg(written);
    if (names.isEmpty()) {
        text += QStringLiteral("データソースにはテーブルがありません。");
    } else {
        text += QStringLiteral("--table に使えるテーブル: %1").arg(names.join(QStringLiteral("、")));
        if (more > 0) {
            text += QStringLiteral("（ほか %1 個）").arg(more);
        }
    }
    return Error(ErrorKind::Usage, text);
}

// The table the query reads: the one named (as written), or the first
// listed table of the data source.
QString chooseTable(const std::vector<odbc::TableName>& tables, const QString& named, QStringList& notes)
{
    if (!named.trimmed().isEmpty()) {
        return named.trimmed();
    }
    for (const odbc::TableName& t : tables) {
        if (isInternalTable(t)) {
            continue;
        }
        const QString table = tableInQuery(t);
        notes << QStringLiteral("テーブル %1 を読むクエリにしました（--table で別のテーブルを選べます）。")
                     .arg(table);
        return table;
    }
    throw Error(ErrorKind::InvalidSetting,
        QStringLiteral("データソースにテーブルが見つかりません。--table でテーブル名を指定してください。"));
}

struct Columns
{
    std::optional<QString> list; // text column for the drop-down list
    std::optional<QString> text; // text column for the text field
    std::optional<QString> number;
    std::optional<QString> date;
    bool dateIsTimestamp = false;
};

Columns chooseColumns(const std::vector<odbc::ResultColumn>& described)
{
    Columns c;
    for (const odbc::ResultColumn& column : described) {
        const QString name = sqlName(column.name);
        switch (column.valueType) {
        case odbc::ValueType::Text:
            if (!c.list) {
                c.list = name;
            } else if (!c.text) {
                c.text = name;
            }
            break;
        case odbc::ValueType::Integer:
        case odbc::ValueType::Floating:
        case odbc::ValueType::Decimal:
            if (!c.number) {
                c.number = name;
            }
            break;
        case odbc::ValueType::Date:
        case odbc::ValueType::Timestamp:
            if (!c.date) {
                c.date = name;
                c.dateIsTimestamp = column.valueType == odbc::ValueType::Timestamp;
            }
            break;
        case odbc::ValueType::Time:
        case odbc::ValueType::Binary:
            break;
        }
    }
    if (!c.text) {
        c.text = c.list;
    }
    return c;
}

// A few values of the list's column, for the list's entries.
QStringList listValues(odbc::Connection& connection, const QString& table, const QString& column)
{
    QStringList values;
    try {
        odbc::Statement statement
            = connection.prepare(QStringLiteral("SELECT DISTINCT %1 FROM %2 ORDER BY %1").arg(column, table));
        odbc::Cursor cursor = statement.execute({});
        while (values.size() < kMaxListValues && cursor.next()) {
            const odbc::FieldValue v = cursor.value(0);
            if (const auto* text = std::get_if<QString>(&v)) {
                const QString t = text->trimmed();
                if (!t.isEmpty() && t.size() <= kMaxListValueLength && !t.contains(QLatin1Char('\n'))
                    && !values.contains(t)) {
                    values << t;
                }
            }
        }
    } catch (const Error&) {
        // The list then offers its first entry only; the report still works.
    }
    return values;
}

QString labelFor(const std::optional<QString>& column, const QString& fallback)
{
    if (!column) {
        return fallback;
    }
    QString name = *column;
    name.remove(QLatin1Char('"'));
    return name;
}

// The query's filters, one per condition in CONTROL order: at its initial
// value each lets every row through.
QStringList starterFilters(const Columns& c, Dialect dialect)
{
    QStringList where;
    const QString marker = QStringLiteral("CAST(? AS VARCHAR(200))");
    where << (c.list ? QStringLiteral("%1 IN (%2, %3)").arg(marker, sqlLiteral(kEverything), *c.list)
                     : QStringLiteral("(%1 = %2 OR 1 = 1)").arg(marker, sqlLiteral(kEverything)));
    if (c.text) {
        const QString pattern = dialect == Dialect::ConcatFunction
            ? QStringLiteral("CONCAT('%', COALESCE(%1, ''), '%')").arg(marker)
            : QStringLiteral("'%' || COALESCE(%1, '') || '%'").arg(marker);
        where << QStringLiteral("COALESCE(%1, '') LIKE %2").arg(*c.text, pattern);
    } else {
        where << QStringLiteral("(%1 IS NULL OR 1 = 1)").arg(marker);
    }
    if (c.number) {
        where << QStringLiteral("COALESCE(%1, 0) >= CAST(? AS DECIMAL(18,4))").arg(*c.number);
    } else {
        where << QStringLiteral("CAST(? AS DECIMAL(18,4)) IS NOT NULL");
    }
    if (c.date) {
        where << (dialect == Dialect::Sqlite
                ? QStringLiteral("(%1 IS NULL OR substr(%1, 1, 10) <= replace(?, '/', '-'))").arg(*c.date)
                : QStringLiteral("(%1 IS NULL OR CAST(%1 AS DATE) <= CAST(? AS DATE))").arg(*c.date));
    } else {
        where << QStringLiteral("(%1 IS NULL OR 1 = 1)").arg(marker);
    }
    return where;
}

// PRINT.SQL: what each marker takes, then the query.
QString starterPrintSql(const QString& table, const QStringList& filters)
{
    QString sql;
    sql += QStringLiteral("-- PRINT.SQL: 印刷のときに実行するクエリ。結果の行がそのままブックになります。\n");
    sql += QStringLiteral(
        "-- 条件の値は半角の疑問符の位置に、MAIN.INI の CONTROL の番号順に 1 つずつ入ります\n");
    sql += QStringLiteral("-- （ラベルは値を持たないので数えません）。上から順に:\n");
    sql += QStringLiteral("--   1 つ目 = CONTROL2（一覧）: 「%1」なら絞り込まない\n").arg(kEverything);
    sql += QStringLiteral("--   2 つ目 = CONTROL4（テキスト）: 空なら絞り込まない、書けばその文字を含む行\n");
    sql += QStringLiteral("--   3 つ目 = CONTROL6（数値）: この値以上の行（最初は 0）\n");
    sql += QStringLiteral("--   4 つ目 = CONTROL8（日付）: その日までの行（YYYY/MM/DD で届きます）\n");
    sql += QStringLiteral("-- joken-batch --check でこの対応を確かめられます。\n");
    sql += QStringLiteral("SELECT *\nFROM %1\nWHERE %2\nORDER BY 1\n")
               .arg(table, filters.join(QStringLiteral("\n  AND ")));
    return sql;
}

// The captions of the four labels, one before each field.
struct Captions
{
    QString list, text, number, date;
};

Captions starterCaptions(const Columns& c)
{
    return { labelFor(c.list, QStringLiteral("区分")),
        labelFor(c.text, QStringLiteral("文字")) + QStringLiteral(" に含む"),
        labelFor(c.number, QStringLiteral("数値")) + QStringLiteral(" の下限"),
        labelFor(c.date, QStringLiteral("日付")) + QStringLiteral(" がこの日まで") };
}

// Where the fields start: to the right of the longest label, on a grid of 120 twips.
int fieldLeftOf(const Captions& captions)
{
    int longest = 0;
    for (const QString* caption : { &captions.list, &captions.text, &captions.number, &captions.date }) {
        longest = std::max(longest, labelWidth(*caption));
    }
    return std::clamp((360 + longest + 240 + 119) / 120 * 120, 1560, 4200);
}

// MAIN.INI's text, written line by line.
class IniText
{
public:
    void line(const QString& text) { m_text += text + QLatin1Char('\n'); }

    // A control's first keys, each explained.
    void control(int index, const char* type, int top, int left, int tab, const char* what)
    {
        line(QStringLiteral("[CONTROL%1]").arg(index));
        line(QStringLiteral("; %1").arg(QString::fromUtf8(what)));
        line(QStringLiteral("; TYPE は LABEL・COMBO・TEXT・NUMBER・DATE のどれか（大文字）。"));
        line(QStringLiteral("TYPE=%1").arg(QLatin1String(type)));
        line(QStringLiteral(
            "; TOP・LEFT: ページの左上からの位置（twip）。TAB: 載せるタブの番号（1〜COUNT）。"));
        line(QStringLiteral("TOP=%1").arg(top));
        line(QStringLiteral("LEFT=%1").arg(left));
        line(QStringLiteral("TAB=%1").arg(tab));
    }

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The window's sections: where the keys are described, caption, size, tabs, count.
void writeWindowSections(IniText& ini, const QString& table, const QString& reference)
{
    ini.line(QStringLiteral("; MAIN.INI: 条件画面の定義。; で始まる行は説明で、読まれません。"));
    ini.line(QStringLiteral("; 大きさと位置の単位は twip（1440 = 1 インチ、15 = 1 ピクセル）。"));
    ini.line(QStringLiteral("; すべてのキーの書き方は %1 の「MAIN.INI: every key」にあります。")
                 .arg(reference.isEmpty() ? QStringLiteral("Joken の docs/tutorial.md") : reference));
    ini.line(QStringLiteral("; 直したら joken-batch --check <フォルダー> で確かめられます。"));
    ini.line(QString());
    ini.line(QStringLiteral("[CAPTION]"));
    ini.line(
        QStringLiteral("; 画面のタイトル。ブックのファイル名「<タイトル> 日付-時刻.xlsx」にも使われます。"));
    ini.line(QStringLiteral("CAPTION=%1 の一覧").arg(QString(table).remove(QLatin1Char('"'))));
    ini.line(QString());
    ini.line(QStringLiteral("[FORM]"));
    ini.line(QStringLiteral("; 画面の外側の高さと幅（twip）。1500 以上、ふつうは 4000〜9000。"));
    ini.line(QStringLiteral("HEIGHT=5100"));
    ini.line(QStringLiteral("WIDTH=7905"));
    ini.line(QString());
    ini.line(QStringLiteral("[TAB_COUNT]"));
    ini.line(QStringLiteral("; タブの数（1 以上）。タブ n の見出しは [TABn] の CAPTION。"));
    ini.line(QStringLiteral("COUNT=2"));
    ini.line(QString());
    ini.line(QStringLiteral("[TAB1]"));
    ini.line(QStringLiteral("CAPTION=絞り込み"));
    ini.line(QString());
    ini.line(QStringLiteral("[TAB2]"));
    ini.line(QStringLiteral("CAPTION=範囲"));
    ini.line(QString());
    ini.line(QStringLiteral("[CONTROL_COUNT]"));
    ini.line(QStringLiteral("; 条件のコントロールの数。[CONTROL1] から [CONTROL<COUNT>] までが読まれます。"));
    ini.line(QStringLiteral("COUNT=8"));
    ini.line(QString());
}

// The eight controls: a label before each of a list, a text, a number and a date field.
void writeControls(IniText& ini, const Captions& captions, const QStringList& items, int fieldLeft)
{
    ini.control(1, "LABEL", 450, 360, 1, "ラベル: 見出しの文字だけ。クエリの値にはなりません。");
    ini.line(QStringLiteral("CAPTION=%1").arg(captions.list));
    ini.line(QString());
    ini.control(2, "COMBO", 390, fieldLeft, 1,
        "一覧（ドロップダウン）: 選んだ項目の文字が ? に入ります。最初は 1 番目の項目。");
    ini.line(
        QStringLiteral("; WIDTH: 幅（twip）。ITEM_COUNT: 項目の数（1 以上）。ITEM_TEXT1…: 項目の文字。"));
    ini.line(QStringLiteral("WIDTH=2400"));
    ini.line(QStringLiteral("ITEM_COUNT=%1").arg(items.size()));
    for (int k = 0; k < items.size(); ++k) {
        ini.line(QStringLiteral("ITEM_TEXT%1=%2").arg(k + 1).arg(items.at(k)));
    }
    ini.line(QString());
    ini.control(3, "LABEL", 900, 360, 1, "ラベル。");
    ini.line(QStringLiteral("CAPTION=%1").arg(captions.text));
    ini.line(QString());
    ini.control(4, "TEXT", 855, fieldLeft, 1, "テキスト: 書いた文字が ? に入ります。空のときは NULL。");
    ini.line(QStringLiteral("; WIDTH: 幅（twip）。MAXLENGTH: 入力できる文字数（0 は制限なし）。"));
    ini.line(QStringLiteral("WIDTH=3000"));
    ini.line(QStringLiteral("MAXLENGTH=40"));
    ini.line(QString());
    ini.control(5, "LABEL", 450, 360, 2, "ラベル。");
    ini.line(QStringLiteral("CAPTION=%1").arg(captions.number));
    ini.line(QString());
    ini.control(6, "NUMBER", 405, fieldLeft, 2, "数値: 数字と小数点だけ入力できます。最初は 0。");
    ini.line(QStringLiteral("; WIDTH: 幅（twip）。MAXLENGTH: 入力できる文字数（0 は制限なし）。"));
    ini.line(QStringLiteral("WIDTH=1995"));
    ini.line(QStringLiteral("MAXLENGTH=12"));
    ini.line(QString());
    ini.control(7, "LABEL", 900, 360, 2, "ラベル。");
    ini.line(QStringLiteral("CAPTION=%1").arg(captions.date));
    ini.line(QString());
    ini.control(8, "DATE", 855, fieldLeft, 2,
        "日付: 8 桁（20260401）で入力し、YYYY/MM/DD の文字で ? に入ります。最初は今日。");
}

// MAIN.INI: one control of every type on two tabs, a comment before each key.
QString starterMainIni(
    const QString& table, const Columns& c, const QStringList& values, const QString& reference)
{
    QStringList items { kEverything };
    items << values;
    const Captions captions = starterCaptions(c);
    IniText ini;
    writeWindowSections(ini, table, reference);
    writeControls(ini, captions, items, fieldLeftOf(captions));
    return ini.text();
}

struct Texts
{
    QString mainIni;
    QString printSql;
};

Texts starterTexts(const QString& table, const Columns& c, const QStringList& values, Dialect dialect,
    const QString& reference)
{
    return { starterMainIni(table, c, values, reference),
        starterPrintSql(table, starterFilters(c, dialect)) };
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw Error(ErrorKind::File,
            QStringLiteral("%1 を書けませんでした: %2").arg(path, file.errorString()),
            ErrorPlace { path, {}, {}, {} });
    }
}

// The four names the new folder must not hold yet.
void refuseFilesThere(const QDir& folder)
{
    const QStringList names = { QStringLiteral("MAIN.INI"), QStringLiteral("PRINT.SQL"),
        QStringLiteral("CONNECT.INI"), QStringLiteral("joken") };
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
            throw Error(ErrorKind::Usage,
                QStringLiteral("%1 はすでにあります。新しいレポートは空のフォルダーに作ってください。")
                    .arg(path),
                ErrorPlace { path, {}, {}, {} });
        }
    }
}

// The columns of the table the query reads.
std::vector<odbc::ResultColumn> describeTable(odbc::Connection& connection,
    const std::vector<odbc::TableName>& tables, const QString& table, bool named)
{
    std::vector<odbc::ResultColumn> described;
    try {
        odbc::Statement probe = connection.prepare(QStringLiteral("SELECT * FROM %1").arg(table));
        described = probe.resultColumns();
    } catch (const Error& e) {
        // A table the data source does not list was mistyped; one it lists
        // but cannot read (no right to it) keeps the database's own error.
        if (e.kind() == ErrorKind::Database && named && !isListed(tables, table)) {
            throw unknownTable(tables, table);
        }
        throw;
    }
    if (described.empty()) {
        throw Error(
            ErrorKind::InvalidSetting, QStringLiteral("テーブル %1 の列を調べられませんでした。").arg(table));
    }
    return described;
}

QString connectIniText(const ConnectSettings& settings)
{
    return QStringLiteral(
        "; CONNECT.INI: 接続するデータソースとユーザー。\n"
        "; パスワードはここには書かず、デスクトップのキーリング（または暗号化した保存先）に保存されます。\n"
        "[CONNECT]\nDSN=%1\nUID=%2\n")
        .arg(settings.dsn, settings.uid);
}

// MAIN.INI, PRINT.SQL and CONNECT.INI, all or none.
void writeReportFiles(const QDir& folder, const QString& givenFolder, const Texts& texts,
    const ConnectSettings& settings, StarterResult& result)
{
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        throw Error(ErrorKind::File, QStringLiteral("フォルダー %1 を作れませんでした。").arg(givenFolder),
            ErrorPlace { givenFolder, {}, {}, {} });
    }
    const QList<std::pair<QString, QString>> files
        = { { folder.absoluteFilePath(QStringLiteral("MAIN.INI")), texts.mainIni },
              { folder.absoluteFilePath(QStringLiteral("PRINT.SQL")), texts.printSql },
              { folder.absoluteFilePath(QStringLiteral("CONNECT.INI")), connectIniText(settings) } };
    try {
        for (const auto& [path, text] : files) {
            writeFile(path, text.toUtf8());
            result.files << path;
        }
    } catch (const Error&) {
        for (const QString& written : std::as_const(result.files)) {
            QFile::remove(written);
        }
        throw;
    }
}

// A password given is kept as the window keeps it, never in the file.
void keepPassword(const QString& connectIni, const ConnectSettings& settings, StarterResult& result)
{
    if (settings.pwd.isEmpty()) {
        return;
    }
    const SavedSettings saved = saveConnectSettings(connectIni, settings);
    result.passwordKept = saved.passwordKept();
    if (!saved.complete()) {
        result.warnings << saved.warning();
    } else {
        result.notes << saved.messages();
    }
}

// The folder's link "joken" to the program, or a note on how to make it.
void linkProgram(const QDir& folder, const QString& program, StarterResult& result)
{
    const QString link = folder.absoluteFilePath(QStringLiteral("joken"));
    if (program.isEmpty()) {
        result.notes << QStringLiteral("joken が見つからないので、リンクは作りませんでした"
                                       "（ln -s /usr/bin/joken %1）。")
                            .arg(link);
    } else if (QFile::link(program, link)) {
        result.link = link;
    } else {
        result.notes << QStringLiteral("リンク %1 → %2 を作れませんでした。").arg(link, program);
    }
}

} // namespace

StarterResult createStarterReport(const StarterOptions& options)
{
    const QDir folder(options.folder);
    refuseFilesThere(folder);
    if (options.settings.dsn.trimmed().isEmpty()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データソースを指定してください（--dsn）。"));
    }

    StarterResult result;
    odbc::Connection connection;
    openConnection(connection, options.settings);
    const Dialect dialect = dialectOf(connection.databaseProduct());
    const std::vector<odbc::TableName> tables = connection.tables();
    result.table = chooseTable(tables, options.table, result.notes);
    const Columns columns
        = chooseColumns(describeTable(connection, tables, result.table, !options.table.trimmed().isEmpty()));
    const QStringList values
        = columns.list ? listValues(connection, result.table, *columns.list) : QStringList();
    connection.close();
    const Texts texts = starterTexts(result.table, columns, values, dialect, options.reference);

    writeReportFiles(folder, options.folder, texts, options.settings, result);
    keepPassword(folder.absoluteFilePath(QStringLiteral("CONNECT.INI")), options.settings, result);
    linkProgram(folder, options.program, result);
    return result;
}

} // namespace joken
