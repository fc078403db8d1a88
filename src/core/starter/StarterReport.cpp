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

struct Texts
{
    QString mainIni;
    QString printSql;
};

Texts starterTexts(const QString& table, const Columns& c, const QStringList& values, Dialect dialect,
    const QString& reference)
{
    // The query: one clause per condition, in CONTROL order; at its initial
    // value each lets every row through.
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
               .arg(table, where.join(QStringLiteral("\n  AND ")));

    QStringList items { kEverything };
    items << values;

    // The labels, and the fields to the right of the longest one.
    const QString captions[4] = { labelFor(c.list, QStringLiteral("区分")),
        labelFor(c.text, QStringLiteral("文字")) + QStringLiteral(" に含む"),
        labelFor(c.number, QStringLiteral("数値")) + QStringLiteral(" の下限"),
        labelFor(c.date, QStringLiteral("日付")) + QStringLiteral(" がこの日まで") };
    int longest = 0;
    for (const QString& caption : captions) {
        longest = std::max(longest, labelWidth(caption));
    }
    const int fieldLeft = std::clamp((360 + longest + 240 + 119) / 120 * 120, 1560, 4200);

    QString ini;
    auto line = [&ini](const QString& text) { ini += text + QLatin1Char('\n'); };
    line(QStringLiteral("; MAIN.INI: 条件画面の定義。; で始まる行は説明で、読まれません。"));
    line(QStringLiteral("; 大きさと位置の単位は twip（1440 = 1 インチ、15 = 1 ピクセル）。"));
    line(QStringLiteral("; すべてのキーの書き方は %1 の「MAIN.INI: every key」にあります。")
             .arg(reference.isEmpty() ? QStringLiteral("Joken の docs/tutorial.md") : reference));
    line(QStringLiteral("; 直したら joken-batch --check <フォルダー> で確かめられます。"));
    line(QString());
    line(QStringLiteral("[CAPTION]"));
    line(QStringLiteral("; 画面のタイトル。ブックのファイル名「<タイトル> 日付-時刻.xlsx」にも使われます。"));
    line(QStringLiteral("CAPTION=%1 の一覧").arg(QString(table).remove(QLatin1Char('"'))));
    line(QString());
    line(QStringLiteral("[FORM]"));
    line(QStringLiteral("; 画面の外側の高さと幅（twip）。1500 以上、ふつうは 4000〜9000。"));
    line(QStringLiteral("HEIGHT=5100"));
    line(QStringLiteral("WIDTH=7905"));
    line(QString());
    line(QStringLiteral("[TAB_COUNT]"));
    line(QStringLiteral("; タブの数（1 以上）。タブ n の見出しは [TABn] の CAPTION。"));
    line(QStringLiteral("COUNT=2"));
    line(QString());
    line(QStringLiteral("[TAB1]"));
    line(QStringLiteral("CAPTION=絞り込み"));
    line(QString());
    line(QStringLiteral("[TAB2]"));
    line(QStringLiteral("CAPTION=範囲"));
    line(QString());
    line(QStringLiteral("[CONTROL_COUNT]"));
    line(QStringLiteral("; 条件のコントロールの数。[CONTROL1] から [CONTROL<COUNT>] までが読まれます。"));
    line(QStringLiteral("COUNT=8"));
    line(QString());

    auto common = [&](int index, const char* type, int top, int left, int tab, const char* what) {
        line(QStringLiteral("[CONTROL%1]").arg(index));
        line(QStringLiteral("; %1").arg(QString::fromUtf8(what)));
        line(QStringLiteral("; TYPE は LABEL・COMBO・TEXT・NUMBER・DATE のどれか（大文字）。"));
        line(QStringLiteral("TYPE=%1").arg(QLatin1String(type)));
        line(QStringLiteral(
            "; TOP・LEFT: ページの左上からの位置（twip）。TAB: 載せるタブの番号（1〜COUNT）。"));
        line(QStringLiteral("TOP=%1").arg(top));
        line(QStringLiteral("LEFT=%1").arg(left));
        line(QStringLiteral("TAB=%1").arg(tab));
    };
    common(1, "LABEL", 450, 360, 1, "ラベル: 見出しの文字だけ。クエリの値にはなりません。");
    line(QStringLiteral("CAPTION=%1").arg(captions[0]));
    line(QString());
    common(2, "COMBO", 390, fieldLeft, 1,
        "一覧（ドロップダウン）: 選んだ項目の文字が ? に入ります。最初は 1 番目の項目。");
    line(QStringLiteral("; WIDTH: 幅（twip）。ITEM_COUNT: 項目の数（1 以上）。ITEM_TEXT1…: 項目の文字。"));
    line(QStringLiteral("WIDTH=2400"));
    line(QStringLiteral("ITEM_COUNT=%1").arg(items.size()));
    for (int k = 0; k < items.size(); ++k) {
        line(QStringLiteral("ITEM_TEXT%1=%2").arg(k + 1).arg(items.at(k)));
    }
    line(QString());
    common(3, "LABEL", 900, 360, 1, "ラベル。");
    line(QStringLiteral("CAPTION=%1").arg(captions[1]));
    line(QString());
    common(4, "TEXT", 855, fieldLeft, 1, "テキスト: 書いた文字が ? に入ります。空のときは NULL。");
    line(QStringLiteral("; WIDTH: 幅（twip）。MAXLENGTH: 入力できる文字数（0 は制限なし）。"));
    line(QStringLiteral("WIDTH=3000"));
    line(QStringLiteral("MAXLENGTH=40"));
    line(QString());
    common(5, "LABEL", 450, 360, 2, "ラベル。");
    line(QStringLiteral("CAPTION=%1").arg(captions[2]));
    line(QString());
    common(6, "NUMBER", 405, fieldLeft, 2, "数値: 数字と小数点だけ入力できます。最初は 0。");
    line(QStringLiteral("; WIDTH: 幅（twip）。MAXLENGTH: 入力できる文字数（0 は制限なし）。"));
    line(QStringLiteral("WIDTH=1995"));
    line(QStringLiteral("MAXLENGTH=12"));
    line(QString());
    common(7, "LABEL", 900, 360, 2, "ラベル。");
    line(QStringLiteral("CAPTION=%1").arg(captions[3]));
    line(QString());
    common(8, "DATE", 855, fieldLeft, 2,
        "日付: 8 桁（20260401）で入力し、YYYY/MM/DD の文字で ? に入ります。最初は今日。");

    return { ini, sql };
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

} // namespace

StarterResult CreateStarterReport(const StarterOptions& options)
{
    const QDir folder(options.folder);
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
    if (options.settings.dsn.trimmed().isEmpty()) {
        throw Error(ErrorKind::Usage, QStringLiteral("データソースを指定してください（--dsn）。"));
    }

    StarterResult result;
    odbc::Connection connection;
    openConnection(connection, options.settings);
    const Dialect dialect = dialectOf(connection.databaseProduct());
    const std::vector<odbc::TableName> tables = connection.tables();
    result.table = chooseTable(tables, options.table, result.notes);
    std::vector<odbc::ResultColumn> described;
    try {
        odbc::Statement probe = connection.prepare(QStringLiteral("SELECT * FROM %1").arg(result.table));
        described = probe.resultColumns();
    } catch (const Error& e) {
        // A table the data source does not list was mistyped; one it lists
        // but cannot read (no right to it) keeps the database's own error.
        if (e.kind() == ErrorKind::Database && !options.table.trimmed().isEmpty()
            && !isListed(tables, result.table)) {
            throw unknownTable(tables, result.table);
        }
        throw;
    }
    if (described.empty()) {
        throw Error(ErrorKind::InvalidSetting,
            QStringLiteral("テーブル %1 の列を調べられませんでした。").arg(result.table));
    }
    const Columns columns = chooseColumns(described);
    const QStringList values
        = columns.list ? listValues(connection, result.table, *columns.list) : QStringList();
    connection.close();
    const Texts texts = starterTexts(result.table, columns, values, dialect, options.reference);

    if (!folder.exists() && !QDir().mkpath(folder.absolutePath())) {
        throw Error(ErrorKind::File, QStringLiteral("フォルダー %1 を作れませんでした。").arg(options.folder),
            ErrorPlace { options.folder, {}, {}, {} });
    }
    const QString mainIni = folder.absoluteFilePath(QStringLiteral("MAIN.INI"));
    const QString printSql = folder.absoluteFilePath(QStringLiteral("PRINT.SQL"));
    const QString connectIni = folder.absoluteFilePath(QStringLiteral("CONNECT.INI"));
    const QString connectText = QStringLiteral(
        "; CONNECT.INI: 接続するデータソースとユーザー。\n"
        "; パスワードはここには書かず、デスクトップのキーリング（または暗号化した保存先）に保存されます。\n"
        "[CONNECT]\nDSN=%1\nUID=%2\n")
                                    .arg(options.settings.dsn, options.settings.uid);
    try {
        writeFile(mainIni, texts.mainIni.toUtf8());
        result.files << mainIni;
        writeFile(printSql, texts.printSql.toUtf8());
        result.files << printSql;
        writeFile(connectIni, connectText.toUtf8());
        result.files << connectIni;
    } catch (const Error&) {
        for (const QString& written : std::as_const(result.files)) {
            QFile::remove(written);
        }
        throw;
    }
    if (!options.settings.pwd.isEmpty()) {
        const SavedSettings saved = SaveConnectSettings(connectIni, options.settings);
        result.passwordKept = saved.passwordKept();
        if (!saved.complete()) {
            result.warnings << saved.warning();
        } else {
            result.notes << saved.messages();
        }
    }
    if (!options.program.isEmpty()) {
        const QString link = folder.absoluteFilePath(QStringLiteral("joken"));
        if (QFile::link(options.program, link)) {
            result.link = link;
        } else {
            result.notes << QStringLiteral("リンク %1 → %2 を作れませんでした。").arg(link, options.program);
        }
    } else {
        result.notes << QStringLiteral("joken が見つからないので、リンクは作りませんでした"
                                       "（ln -s /usr/bin/joken %1）。")
                            .arg(folder.absoluteFilePath(QStringLiteral("joken")));
    }
    return result;
}

} // namespace joken
