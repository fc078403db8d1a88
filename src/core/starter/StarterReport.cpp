/*
 * Creates a new report folder from one table of an ODBC data source. It connects, picks a table,
 * sorts its columns into roles, and from those roles builds two texts: the definition of the
 * condition window and the query that takes its values. The two are tied only by order: the n-th
 * value-carrying control fills the n-th question mark, so writeLists, writeControls,
 * starterFilters and starterPrintSql have to change together. All database work and text building
 * comes before the first write, so a failure there leaves no files behind. The password and the
 * link come last.
 */
#include "core/starter/StarterReport.h"

#include "core/connection/Connection.h"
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

// Serves as the lists' first entry and also appears in the explanations written to both files, so
// they agree on its wording.
const QString kEverything = QStringLiteral("（すべて）");

// SQL dialects that differ in what the starter query needs.
enum class Dialect { Sqlite, ConcatFunction, Standard };

// Looks for a part of the product name in any case, so "Microsoft SQL Server" gives
// ConcatFunction. A name that matches nothing, or an empty one, falls to Standard.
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
    // Quotes inside the name are doubled so that they do not end it early: the name a"b is written
    // "a""b".
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool isInternalTable(const odbc::TableName& t)
{
    // SQLite keeps this prefix for its own tables, such as sqlite_sequence. The test runs for
    // every data source, whatever its product.
    return t.name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

// A listed table as the query names it (its schema named unless it is the usual one).
QString tableInQuery(const odbc::TableName& t)
{
    // For example, table "2024 orders" in schema sales becomes sales."2024 orders", while orders
    // in dbo is just orders. Schema and table are quoted separately, as quotes around both would
    // make them one name.
    const bool usualSchema = t.schema.isEmpty() || t.schema == QLatin1String("public")
        || t.schema == QLatin1String("dbo") || t.schema == QLatin1String("main");
    return usualSchema ? sqlName(t.name) : sqlName(t.schema) + QLatin1Char('.') + sqlName(t.name);
}

// A part of a name as written, without the quotes around it.
QString unquoted(QString part)
{
    part = part.trimmed();
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // one.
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
    // Only the last two parts count: db.dbo.Orders is looked up as table Orders in schema dbo.
    // Without a schema, a table of that name in any schema is a match.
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
    // Limits the length of the message: of 45 usable tables 30 are named and the other 15 only
    // counted. SQLite's internal tables are in neither number.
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
    // A given name goes into the SQL as it stands, so a schema or quotes it needs must already be
    // in it. Whether it exists shows only when describeTable prepares a query on it.
    if (!named.trimmed().isEmpty()) {
        return named.trimmed();
    }
    for (const odbc::TableName& t : tables) {
        if (isInternalTable(t)) {
            continue;
        }
        const QString table = tableInQuery(t);
        // The user did not choose this table, so the note says which one was taken and how to pick
        // another.
        notes << QStringLiteral("テーブル %1 を読むクエリにしました（--table で別のテーブルを選べます）。")
                     .arg(table);
        return table;
    }
    throw Error(ErrorKind::InvalidSetting,
        QStringLiteral("データソースにテーブルが見つかりません。--table でテーブル名を指定してください。"));
}

// The role each column plays in the starter report. The names have been through sqlName and can go
// straight into SQL; for captions labelFor takes the quotes off again. A table without text
// columns leaves list, sublist and text all empty, and a set sublist implies that the other two
// are set.
struct Columns
{
    std::optional<QString> list; // first text column: the list from a query
    std::optional<QString> sublist; // second text column: the list narrowed by the first
    std::optional<QString> text; // text column for the text field
    std::optional<QString> number;
    std::optional<QString> date;
};

Columns chooseColumns(const std::vector<odbc::ResultColumn>& described)
{
    Columns c;
    QStringList texts;
    for (const odbc::ResultColumn& column : described) {
        const QString name = sqlName(column.name);
        switch (column.valueType) {
        case odbc::ValueType::Text:
            texts << name;
            break;
        case odbc::ValueType::Integer:
        case odbc::ValueType::Floating:
        case odbc::ValueType::Decimal:
            // The first numeric column wins; later ones are still in the result through SELECT *
            // but get no condition. Dates below work the same way.
            if (!c.number) {
                c.number = name;
            }
            break;
        case odbc::ValueType::Date:
        case odbc::ValueType::Timestamp:
            if (!c.date) {
                c.date = name;
            }
            break;
        // No condition is made for these types.
        case odbc::ValueType::Time:
        case odbc::ValueType::Binary:
            break;
        }
    }
    // With text columns a, b, c, d the lists use a and b and the text field c. With only a and b
    // the index is min(2, 1) = 1, so the text field shares b with the second list; with a alone it
    // shares a.
    if (!texts.isEmpty()) {
        c.list = texts.at(0);
        // The text field searches a column no list already offers, when there is one.
        c.text = texts.at(std::min<qsizetype>(2, texts.size() - 1));
    }
    if (texts.size() > 1) {
        c.sublist = texts.at(1);
    }
    return c;
}

QString labelFor(const std::optional<QString>& column, const QString& fallback)
{
    if (!column) {
        return fallback;
    }
    QString name = *column;
    // Removes every double quote, so "unit price" in quotes is shown as plain unit price.
    name.remove(QLatin1Char('"'));
    return name;
}

// The cast gives the marker a type. In places such as COALESCE(?, ...) or ? IS NULL a database may
// have nothing else to derive one from.
const QString kTextMarker = QStringLiteral("CAST(? AS VARCHAR(200))");

// A list's filter: its 「（すべて）」 passes NULL, and then every row passes,
// rows whose column is NULL too.
QString listFilter(const QString& column)
{
    // With NULL passed, both sides become the column's own value, or '' if that is NULL, and are
    // equal. With "Tokyo" passed, the right side is "Tokyo" and a NULL column, counted as '',
    // drops out.
    return QStringLiteral("COALESCE(%1, '') = COALESCE(%2, %1, '')").arg(column, kTextMarker);
}

// The query's filters, one per condition in CONTROL order: at its initial
// value each lets every row through.
QStringList starterFilters(const Columns& c, Dialect dialect)
{
    // A role without a column still gets a condition that uses up its marker, because its control
    // is in the window and sends a value all the same. Only the second list goes without both
    // control and marker, so there are five markers with it and four without.
    QStringList where;
    where << (c.list ? listFilter(*c.list) : QStringLiteral("(%1 IS NULL OR 1 = 1)").arg(kTextMarker));
    if (c.sublist) {
        where << listFilter(*c.sublist);
    }
    // An empty field arrives as NULL and makes the pattern '%%', which fits every row; "ab" makes
    // '%ab%'. The product decides how the parts are joined, since || does not join strings in SQL
    // Server, nor in MySQL by default.
    if (c.text) {
        const QString pattern = dialect == Dialect::ConcatFunction
            ? QStringLiteral("CONCAT('%', COALESCE(%1, ''), '%')").arg(kTextMarker)
            : QStringLiteral("'%' || COALESCE(%1, '') || '%'").arg(kTextMarker);
        where << QStringLiteral("COALESCE(%1, '') LIKE %2").arg(*c.text, pattern);
    } else {
        where << QStringLiteral("(%1 IS NULL OR 1 = 1)").arg(kTextMarker);
    }
    // A NULL in the column counts as 0, so such rows pass at a limit of 0 and drop out above it.
    // Without a numeric column the condition holds for any number sent.
    if (c.number) {
        where << QStringLiteral("COALESCE(%1, 0) >= CAST(? AS DECIMAL(18,4))").arg(*c.number);
    } else {
        where << QStringLiteral("CAST(? AS DECIMAL(18,4)) IS NOT NULL");
    }
    // SQLite has no date type, so there the first ten characters are compared as text: the
    // marker's 2026/04/01 turns into 2026-04-01 to match the stored form. Both variants drop the
    // time of day, so a row from 15:30 on the last day still counts, and rows without a date pass
    // on any day.
    if (c.date) {
        where << (dialect == Dialect::Sqlite
                ? QStringLiteral("(%1 IS NULL OR substr(%1, 1, 10) <= replace(?, '/', '-'))").arg(*c.date)
                : QStringLiteral("(%1 IS NULL OR CAST(%1 AS DATE) <= CAST(? AS DATE))").arg(*c.date));
    } else {
        where << QStringLiteral("(%1 IS NULL OR 1 = 1)").arg(kTextMarker);
    }
    return where;
}

// PRINT.SQL: what each marker takes, then the query.
QString starterPrintSql(const QString& table, const Columns& c, const QStringList& filters)
{
    // The number of the last list, from which the fields are counted. With one list it is 2, and
    // text, number and date are CONTROL4, 6 and 8; with two it is 4, and they are 6, 8 and 10.
    // These have to match the numbers writeControls gives out.
    const int first = c.sublist ? 4 : 2; // the text field's CONTROL number; the others follow by twos
    QString sql;
    sql += QStringLiteral("-- PRINT.SQL: 印刷のときに実行するクエリ。結果の行がそのままブックになります。\n");
    // The question mark is described in words, so these comment lines hold no ? character
    // themselves.
    sql += QStringLiteral(
        "-- 条件の値は半角の疑問符の位置に、MAIN.INI の CONTROL の番号順に 1 つずつ入ります\n");
    sql += QStringLiteral("-- （ラベルは値を持たないので数えません）。上から順に:\n");
    // Counts markers, not controls, and moves on only for lines that are written. Without a second
    // list the text field is therefore marker 2 and CONTROL4; with one it is marker 3 and
    // CONTROL6.
    int n = 1;
    sql += QStringLiteral("--   %1 つ目 = CONTROL2（一覧）: 「%2」なら NULL が入り、絞り込まない\n")
               .arg(n++)
               .arg(kEverything);
    if (c.sublist) {
        sql += QStringLiteral("--   %1 つ目 = CONTROL4（一覧）: 同じく。項目は CONTROL2 で選んだものに合う値だけ\n")
                   .arg(n++);
    }
    sql += QStringLiteral("--   %1 つ目 = CONTROL%2（テキスト）: 空なら絞り込まない、書けばその文字を含む行\n")
               .arg(n++)
               .arg(first + 2);
    sql += QStringLiteral("--   %1 つ目 = CONTROL%2（数値）: この値以上の行（最初は 0）\n").arg(n++).arg(first + 4);
    sql += QStringLiteral("--   %1 つ目 = CONTROL%2（日付）: その日までの行（YYYY/MM/DD で届きます）\n")
               .arg(n++)
               .arg(first + 6);
    sql += QStringLiteral("-- 一覧の絞り込みは COALESCE(値, 列) の形です: NULL なら列そのものと比べ、どの行も通ります。\n");
    sql += QStringLiteral("-- joken-batch --check でこの対応を確かめられます。\n");
    // Both values go in with a single arg call, which does not search the inserted text again. The
    // filters hold % signs of their own that a second call would look through for places to fill.
    sql += QStringLiteral("SELECT *\nFROM %1\nWHERE %2\nORDER BY 1\n")
               .arg(table, filters.join(QStringLiteral("\n  AND ")));
    return sql;
}

// MAIN.INI's text, written line by line.
class IniText
{
public:
    void line(const QString& text) { m_text += text + QLatin1Char('\n'); }

    // A control's first keys, each explained.
    void control(int index, const char* type, int tab, const char* what)
    {
        // The blank line first separates the sections, so callers add none. Keys particular to the
        // control are written by the caller right after this call and land in the same section.
        line(QString());
        line(QStringLiteral("[CONTROL%1]").arg(index));
        // The explanation holds Japanese text in a plain char literal and has to be decoded as
        // UTF-8, while the type below is ASCII.
        line(QStringLiteral("; %1").arg(QString::fromUtf8(what)));
        line(QStringLiteral("TYPE=%1").arg(QLatin1String(type)));
        line(QStringLiteral("TAB=%1").arg(tab));
    }

    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The window's and the workbook's sections: where the keys are described,
// caption, layout, tabs, count.
void writeWindowSections(IniText& ini, const QString& table, const QString& reference, int controlCount)
{
    ini.line(QStringLiteral("; MAIN.INI: 条件画面の定義。; で始まる行は説明で、読まれません。"));
    ini.line(QStringLiteral("; すべてのキーの書き方は %1 の「MAIN.INI: every key」にあります。")
                 .arg(reference.isEmpty() ? QStringLiteral("Joken の docs/tutorial.md") : reference));
    ini.line(QStringLiteral("; 直したら joken-batch --check <フォルダー> で確かめられます。"));
    ini.line(QString());
    ini.line(QStringLiteral("[CAPTION]"));
    ini.line(
        QStringLiteral("; 画面のタイトル。ブックのファイル名「<タイトル> 日付-時刻.xlsx」にも使われます。"));
    // Works on a copy, as the same table text still goes into the queries with its quotes. They
    // are dropped here because the title also becomes part of the workbook's file name.
    ini.line(QStringLiteral("CAPTION=%1 の一覧").arg(QString(table).remove(QLatin1Char('"'))));
    ini.line(QString());
    ini.line(QStringLiteral("[FORM]"));
    ini.line(QStringLiteral("; LAYOUT=AUTO: コントロールは番号順に上から並び、ラベルの右に入力欄が来ます。"));
    ini.line(QStringLiteral("; TOP・LEFT（位置）も画面の HEIGHT・WIDTH も書かなくてよく、"));
    ini.line(QStringLiteral("; 条件を足すときは [CONTROLn] を挿して番号を振り直すだけです。"));
    ini.line(QStringLiteral("LAYOUT=AUTO"));
    ini.line(QStringLiteral("; REMEMBER=1 と書くと、前回印刷したときの値で画面が始まります。"));
    ini.line(QString());
    ini.line(QStringLiteral("[OUTPUT]"));
    ini.line(QStringLiteral("; STYLE=TABLE: 見出しを太字で固定し、フィルターと列の幅を付け、日付を日付のセルにします。"));
    ini.line(QStringLiteral("; 何も付けない表がよければ STYLE=PLAIN。"));
    ini.line(QStringLiteral("STYLE=TABLE"));
    ini.line(QString());
    ini.line(QStringLiteral("[TAB_COUNT]"));
    ini.line(QStringLiteral("; タブの数（1 以上）。タブ n の見出しは [TABn] の CAPTION。"));
    // Has to agree with the [TABn] sections that follow and with the tab numbers 1 and 2 passed to
    // control().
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
    ini.line(QStringLiteral("; TYPE は LABEL・COMBO・TEXT・NUMBER・DATE・CHECKLIST のどれか（大文字）。"));
    ini.line(QStringLiteral("; TAB: 載せるタブの番号（1〜COUNT）。"));
    ini.line(QStringLiteral("COUNT=%1").arg(controlCount));
}

// The lists: the first text column's values from a query, and, with a second
// text column, its values narrowed by the first list's choice.
void writeLists(IniText& ini, const QString& table, const Columns& c)
{
    const QString listCaption = labelFor(c.list, QStringLiteral("区分"));
    ini.control(1, "LABEL", 1, "ラベル: 見出しの文字だけ。クエリの値にはなりません。右の入力欄と同じ行に並びます。");
    ini.line(QStringLiteral("CAPTION=%1").arg(listCaption));
    ini.control(2, "COMBO", 1, "一覧（ドロップダウン）: 選んだ項目の文字が ? に入ります。最初は 1 番目の項目。");
    ini.line(QStringLiteral("; WIDTH: 幅（twip、1440 = 1 インチ）。"));
    ini.line(QStringLiteral("WIDTH=2400"));
    // Without a text column the list has one fixed item. The query's first filter is then true for
    // any value, so it does not matter that this item sends its text instead of NULL.
    if (!c.list) {
        ini.line(QStringLiteral("; テーブルに文字の列がないので、項目は 1 つだけです。"));
        ini.line(QStringLiteral("; ITEM_COUNT: 項目の数。ITEM_TEXT1…: 項目の文字。"));
        ini.line(QStringLiteral("ITEM_COUNT=1"));
        ini.line(QStringLiteral("ITEM_TEXT1=%1").arg(kEverything));
        return;
    }
    ini.line(QStringLiteral("; ITEM_ALL: 先頭に置く項目。選ぶと ? には NULL が入ります。"));
    ini.line(QStringLiteral("ITEM_ALL=%1").arg(kEverything));
    ini.line(QStringLiteral("; ITEM_SQL: 項目を読むクエリ。結果の 1 列目が ITEM_ALL の後に並びます。"));
    // The <> '' test leaves out NULL as well as empty values, since a comparison with NULL is not
    // true. The list thus offers no blank item.
    ini.line(QStringLiteral("ITEM_SQL=SELECT DISTINCT %1 FROM %2 WHERE %1 <> '' ORDER BY %1").arg(*c.list, table));
    // Stops after CONTROL2, so writeControls goes on at 3.
    if (!c.sublist) {
        ini.line(QStringLiteral("; テーブルに文字の列が 1 つしかないので、この一覧で絞り込む 2 つ目の一覧はありません。"));
        ini.line(QStringLiteral("; 2 つ目の一覧の書き方（ITEM_PARAMS）は「MAIN.INI: every key」にあります。"));
        return;
    }
    ini.control(3, "LABEL", 1, "ラベル。");
    ini.line(QStringLiteral("CAPTION=%1").arg(labelFor(c.sublist, QString())));
    ini.control(4, "COMBO", 1, "一覧: 項目は上の一覧で選んだ値に合うものだけになります。");
    ini.line(QStringLiteral("WIDTH=2400"));
    ini.line(QStringLiteral("ITEM_ALL=%1").arg(kEverything));
    ini.line(QStringLiteral("; ITEM_SQL の ? には ITEM_PARAMS に書いた番号の条件の値が入ります。"));
    ini.line(QStringLiteral("; CONTROL2 を変えるたびに読み直され、「%1」なら NULL で全部の値が並びます。").arg(kEverything));
    // Uses the same COALESCE form as listFilter, with the first list's column as %3: NULL from
    // CONTROL2 offers all values of the second column, a chosen value only those found in rows
    // with it.
    ini.line(QStringLiteral("ITEM_SQL=SELECT DISTINCT %1 FROM %2 WHERE %1 <> '' AND COALESCE(%3, '') = "
                            "COALESCE(?, %3, '') ORDER BY %1")
                 .arg(*c.sublist, table, *c.list));
    // One number for the single ? above: the value comes from CONTROL2, the first list.
    ini.line(QStringLiteral("ITEM_PARAMS=2"));
}

// The controls: the lists, then a label before each of a text, a number and a date field.
void writeControls(IniText& ini, const QString& table, const Columns& c)
{
    writeLists(ini, table, c);
    // The first free number after the lists. The label and field pairs take next to next + 5, so
    // the last one is CONTROL8 with one list and CONTROL10 with two.
    const int next = c.sublist ? 5 : 3;
    ini.control(next, "LABEL", 1, "ラベル。");
    ini.line(QStringLiteral("CAPTION=%1 に含む").arg(labelFor(c.text, QStringLiteral("文字"))));
    ini.control(next + 1, "TEXT", 1, "テキスト: 書いた文字が ? に入ります。空のときは NULL。");
    ini.line(QStringLiteral("; MAXLENGTH: 入力できる文字数（0 は制限なし）。"));
    ini.line(QStringLiteral("WIDTH=3000"));
    // Stays well below the 200 characters of the cast in kTextMarker; a larger limit has to keep
    // within that.
    ini.line(QStringLiteral("MAXLENGTH=40"));
    ini.control(next + 2, "LABEL", 2, "ラベル。");
    ini.line(QStringLiteral("CAPTION=%1 の下限").arg(labelFor(c.number, QStringLiteral("数値"))));
    ini.control(next + 3, "NUMBER", 2, "数値: 数字と小数点だけ入力できます。");
    ini.line(QStringLiteral("WIDTH=1995"));
    // Twelve digits fit the query's DECIMAL(18,4), which has room for 14 before the decimal point.
    ini.line(QStringLiteral("MAXLENGTH=12"));
    ini.line(QStringLiteral("DEFAULT=0"));
    ini.control(next + 4, "LABEL", 2, "ラベル。");
    ini.line(QStringLiteral("CAPTION=%1 がこの日まで").arg(labelFor(c.date, QStringLiteral("日付"))));
    ini.control(next + 5, "DATE", 2, "日付: 8 桁（20260401）で入力し、YYYY/MM/DD の文字で ? に入ります。");
    ini.line(QStringLiteral("; DEFAULT: 最初の値。今日・月初・月末・前月初・前月末・期首・今日-7 などの式か、"));
    ini.line(QStringLiteral("; 20260401 のような日付。今日なら、最初の印刷で今日までのすべての行が出ます。"));
    ini.line(QStringLiteral("; 期間で絞るなら、この前に開始日（DEFAULT=前月初）の DATE を足し、PRINT.SQL に ? を 1 つ足します。"));
    ini.line(QStringLiteral("DEFAULT=今日"));
}

// MAIN.INI: a comment before each key.
QString starterMainIni(const QString& table, const Columns& c, const QString& reference)
{
    IniText ini;
    // A label and a field for each condition: five conditions with a second list make 10 controls,
    // four make 8. It must equal the last number writeControls uses, as controls beyond the count
    // are not read.
    writeWindowSections(ini, table, reference, c.sublist ? 10 : 8);
    writeControls(ini, table, c);
    return ini.text();
}

struct Texts
{
    QString mainIni;
    QString printSql;
};

Texts starterTexts(const QString& table, const Columns& c, Dialect dialect, const QString& reference)
{
    // Both texts come from the same Columns, which is what keeps the order of controls and the
    // order of markers alike.
    return { starterMainIni(table, c, reference), starterPrintSql(table, c, starterFilters(c, dialect)) };
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed open,
    // write or commit leaves nothing half written under the final name.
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
        // exists() follows a link and is false when its target is gone, so the link itself is
        // tested as well.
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
    // Prepares a SELECT * and reads its column descriptions without fetching rows. The statement
    // lives only inside the try block, so it is gone before the caller closes the connection. The
    // named flag says that the table was given by the user and not taken from the list.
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
        // Passes the original error on unchanged, with its kind and text.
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
    // Both values are filled in by one call, so a %2 inside the DSN is not replaced by the user
    // name. The password in settings is not used here.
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
    // mkpath also creates missing parent folders. A folder made here stays even if writing the
    // files then fails.
    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        throw Error(ErrorKind::File, QStringLiteral("フォルダー %1 を作れませんでした。").arg(givenFolder),
            ErrorPlace { givenFolder, {}, {}, {} });
    }
    const QList<std::pair<QString, QString>> files
        = { { folder.absoluteFilePath(QStringLiteral("MAIN.INI")), texts.mainIni },
              { folder.absoluteFilePath(QStringLiteral("PRINT.SQL")), texts.printSql },
              { folder.absoluteFilePath(QStringLiteral("CONNECT.INI")), connectIniText(settings) } };
    // result.files doubles as the undo list, so it must be empty on entry. A path is added only
    // after its write succeeded: if PRINT.SQL fails, MAIN.INI alone is removed. Deleting is
    // harmless to older files because refuseFilesThere has already ruled out that these names were
    // taken.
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
    // Without a password there is nothing to keep, and the result gets neither a note nor a
    // warning.
    if (settings.pwd.isEmpty()) {
        return;
    }
    const SavedSettings saved = saveConnectSettings(connectIni, settings);
    result.passwordKept = saved.passwordKept();
    // An incomplete save is reported as a warning and does not undo the report, whose files are
    // already written.
    if (!saved.complete()) {
        result.warnings << saved.warning();
    } else {
        result.notes << saved.messages();
    }
}

// The folder's link "joken" to the program, or a note on how to make it.
void linkProgram(const QDir& folder, const QString& program, StarterResult& result)
{
    // None of the three outcomes throws, since the report's files are complete without the link.
    // Only a link that was really made is entered in result.link; otherwise a note tells the user.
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

// Runs the steps in order of what they can spoil: checks that change nothing, then reading from
// the database, then the files, and at the end the password and the link. An Error from the first
// three stages goes to the caller, and the partly filled result is lost with it.
StarterResult createStarterReport(const StarterOptions& options)
{
    const QDir folder(options.folder);
    // Comes before connecting, so a folder that is already in use is refused without touching the
    // data source.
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
    // Trims the option just as chooseTable does, so a name of blanks counts as not given in both
    // places.
    const Columns columns
        = chooseColumns(describeTable(connection, tables, result.table, !options.table.trimmed().isEmpty()));
    // Everything needed is now in memory; the connection is not held open while files are written.
    connection.close();
    const Texts texts = starterTexts(result.table, columns, dialect, options.reference);

    writeReportFiles(folder, options.folder, texts, options.settings, result);
    // Needs the CONNECT.INI written just before, as the password is saved for that path.
    keepPassword(folder.absoluteFilePath(QStringLiteral("CONNECT.INI")), options.settings, result);
    linkProgram(folder, options.program, result);
    return result;
}

} // namespace joken
