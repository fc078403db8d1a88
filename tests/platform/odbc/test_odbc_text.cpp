// Japanese text through every driver, exactly: one table of text cases,
// generated here from the character sets themselves (every character of
// JIS X 0208, the JIS X 0213 additions, the CP932 vendor extensions,
// characters outside the BMP, half-width kana, blanks at either end, long
// texts), sent through cells, column names (aliases) and parameters on
// SQLite, PostgreSQL and MariaDB alike. A failure names the character and
// its code point.

#include "platform/odbc/Odbc.h"
#include "support/OdbcSandbox.h"
#include "support/Require.h"

#include <QSet>
#include <QTest>
#include <iconv.h>
#include <map>
#include <memory>

using namespace joken;
using namespace joken::odbc;

namespace {

const QString sqliteDb = QStringLiteral("sqlite");
const QString postgresDb = QStringLiteral("postgres");
const QString mariadbDb = QStringLiteral("mariadb");

struct TextCase
{
    QString group;
    QString text;
};

// Decodes one code of a legacy character set with the C library's iconv;
// empty when the code is not a character of that set.
class Decoder
{
public:
    explicit Decoder(const char* charset)
        : m_cd(iconv_open("UTF-8", charset))
    {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) {
            qFatal("iconv cannot decode %s", charset);
        }
    }
    ~Decoder() { iconv_close(m_cd); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    QString operator()(QByteArray code) const
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // initial state
        char out[32];
        char* in = code.data();
        std::size_t inLeft = static_cast<std::size_t>(code.size());
        char* o = out;
        std::size_t outLeft = sizeof out;
        if (iconv(m_cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
            return {};
        }
        // Flush what a stateful decoder holds back (a base before a combining mark).
        if (iconv(m_cd, nullptr, nullptr, &o, &outLeft) == static_cast<std::size_t>(-1)) {
            return {};
        }
        return QString::fromUtf8(out, o - out);
    }

private:
    iconv_t m_cd;
};

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (const int v : values) {
        b.append(static_cast<char>(v));
    }
    return b;
}

// Every character of JIS X 0208: every valid 2-byte EUC-JP code.
QStringList jisX0208()
{
    Decoder decode("EUC-JP");
    QStringList chars;
    for (int row = 0xA1; row <= 0xFE; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            const QString c = decode(bytes({ row, cell }));
            if (!c.isEmpty()) {
                chars << c;
            }
        }
    }
    return chars;
}

// What JIS X 0213 (planes 1 and 2) has beyond JIS X 0208: single characters,
// characters outside the BMP and base + combining mark pairs.
QStringList jisX0213Additions(const QSet<QString>& known)
{
    Decoder decode("EUC-JISX0213");
    QStringList texts;
    const auto add = [&](const QByteArray& code) {
        const QString t = decode(code);
        if (!t.isEmpty() && !known.contains(t)) {
            texts << t;
        }
    };
    for (int row = 0xA1; row <= 0xFE; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            add(bytes({ row, cell }));
            add(bytes({ 0x8F, row, cell }));
        }
    }
    return texts;
}

// The CP932 vendor extensions (NEC special characters such as ① and ㈱, NEC
// and IBM selected kanji such as 髙 and 﨑) and CP932's own mappings of JIS
// symbols (～, ∥, －): every 2-byte CP932 character outside JIS X 0208 and
// outside the user-defined area (lead bytes F0-F9).
QStringList cp932Extensions(const QSet<QString>& known)
{
    Decoder decode("CP932");
    QStringList texts;
    QSet<QString> seen;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if ((lead > 0x9F && lead < 0xE0) || (lead >= 0xF0 && lead <= 0xF9)) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const QString t = decode(bytes({ lead, trail }));
            if (!t.isEmpty() && !known.contains(t) && !seen.contains(t)) {
                seen.insert(t);
                texts << t;
            }
        }
    }
    return texts;
}

QString fromCodePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

std::vector<TextCase> textCases()
{
    std::vector<TextCase> cases;
    const auto addAll = [&](const QString& group, const QStringList& texts) {
        for (const QString& t : texts) {
            cases.push_back({ group, t });
        }
    };
    const QStringList x0208 = jisX0208();
    const QSet<QString> known(x0208.begin(), x0208.end());
    addAll(QStringLiteral("JIS X 0208"), x0208);
    addAll(QStringLiteral("JIS X 0213"), jisX0213Additions(known));
    addAll(QStringLiteral("CP932"), cp932Extensions(known));

    QStringList outsideBmp { fromCodePoint(0x20BB7) }; // 𠮷
    for (char32_t c = 0x1F600; c <= 0x1F64F; ++c) { // emoticons
        outsideBmp << fromCodePoint(c);
    }
    outsideBmp << QStringLiteral("👨‍👩‍👧") << QStringLiteral("🇯🇵");
    addAll(QStringLiteral("BMP 外"), outsideBmp);

    QStringList halfWidth;
    for (char16_t c = 0xFF61; c <= 0xFF9F; ++c) {
        halfWidth << QString(QChar(c));
    }
    addAll(QStringLiteral("半角カナ"), halfWidth);

    // Names people write every day, with blanks around them as typed.
    const QStringList names { QStringLiteral("髙橋"), QStringLiteral("山﨑"), QStringLiteral("𠮷田"),
        QStringLiteral("渡邊"), QStringLiteral("齋藤"), QStringLiteral("㈱髙島屋"),
        QStringLiteral("ｶﾌﾞｼｷｶﾞｲｼｬ") };
    QStringList blanks;
    for (const QString& name : names) {
        blanks << name << QLatin1Char(' ') + name << name + QLatin1Char(' ')
               << QStringLiteral("　") + name + QStringLiteral("　")
               << QStringLiteral("  ") + name + QStringLiteral("  ");
    }
    blanks << QStringLiteral(" ") << QStringLiteral("　") << QStringLiteral(" 　 ");
    addAll(QStringLiteral("空白"), blanks);

    // Long texts: every JIS X 0208 character in one text, texts around the
    // sizes of read buffers and pieces (255/256 characters), a character
    // outside the BMP across such a boundary, and a long one of them only.
    QStringList longTexts { x0208.join(QString()) + fromCodePoint(0x20BB7) };
    for (int n : { 254, 255, 256, 257, 1000 }) {
        longTexts << QString(QStringLiteral("髙")).repeated(n);
        longTexts << QString(QStringLiteral("あ")).repeated(n - 1) + fromCodePoint(0x20BB7)
                + QStringLiteral("﨑");
    }
    longTexts << fromCodePoint(0x1F600).repeated(3000);
    addAll(QStringLiteral("長い"), longTexts);
    return cases;
}

QString codePoints(const QString& text)
{
    QStringList points;
    for (const char32_t c : text.toUcs4()) {
        points << QStringLiteral("U+%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
    }
    return points.join(QLatin1Char(' '));
}

// "髙 U+9AD9" for a short text; for a long one the first character that
// differs, with its position.
QString whatDiffers(const QString& expected, const QString& actual)
{
    const QList<uint> e = expected.toUcs4();
    const QList<uint> a = actual.toUcs4();
    if (e.size() <= 8) {
        return QStringLiteral("「%1」 %2 came back as 「%3」 %4")
            .arg(expected, codePoints(expected), actual.left(20), codePoints(actual.left(20)));
    }
    qsizetype i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i]) {
        ++i;
    }
    const QString want = i < e.size() ? fromCodePoint(e[i]) : QString();
    const QString got = i < a.size() ? fromCodePoint(a[i]) : QString();
    return QStringLiteral("a text of %1 characters came back with %2; first difference at character %3: "
                          "「%4」 %5 came back as 「%6」 %7")
        .arg(e.size())
        .arg(a.size())
        .arg(i + 1)
        .arg(want, codePoints(want), got, codePoints(got));
}

// Collects failures; each is printed on a line of its own (QtTest shortens
// a long failure message) and the test then fails once with their count.
class Failures
{
public:
    void add(const QString& where, const QString& group, const QString& what)
    {
        if (++m_count <= 200) {
            qWarning().noquote() << QStringLiteral("%1 [%2]: %3").arg(where, group, what);
        }
    }
    QString report() const
    {
        return m_count == 0 ? QString()
                            : QStringLiteral("%1 texts not exact (see the lines above)").arg(m_count);
    }

private:
    int m_count = 0;
};

QString sqlLiteral(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

} // namespace

class OdbcTextTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OdbcSandbox> m_sandbox;
    std::unique_ptr<test::OdbcSandbox::PostgresDatabase> m_postgres;
    std::unique_ptr<test::OdbcSandbox::MariadbDatabase> m_mariadb;
    QString m_sqliteFile;
    std::vector<TextCase> m_cases;
    std::map<QString, std::unique_ptr<Connection>> m_connections;

    void run(const QString& db, const QString& sql)
    {
        if (db == postgresDb) {
            test::OdbcSandbox::psql(sql, m_postgres->name());
        } else if (db == mariadbDb) {
            test::OdbcSandbox::mariadb(sql, m_mariadb->name());
        } else {
            test::OdbcSandbox::sqlite(m_sqliteFile, sql);
        }
    }

    Connection& connection(const QString& db)
    {
        auto& c = m_connections[db];
        if (!c) {
            c = std::make_unique<Connection>();
            if (db == postgresDb) {
                c->open({ QStringLiteral("pg"), test::OdbcSandbox::postgresUser(),
                    test::OdbcSandbox::postgresPassword() });
            } else if (db == mariadbDb) {
                c->open({ QStringLiteral("maria"), test::OdbcSandbox::mariadbUser(),
                    test::OdbcSandbox::mariadbPassword() });
            } else {
                c->open({ QStringLiteral("lite"), {}, {} });
            }
        }
        return *c;
    }

    // The cast that makes a parameter a text result column in each dialect.
    static QString textMarker(const QString& db)
    {
        return db == mariadbDb ? QStringLiteral("CAST(? AS CHAR)") : QStringLiteral("CAST(? AS TEXT)");
    }

    static void addDatabases()
    {
        QTest::addColumn<QString>("db");
        QTest::newRow("sqlite") << sqliteDb;
        QTest::newRow("postgres") << postgresDb;
        QTest::newRow("mariadb") << mariadbDb;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_sandbox = std::make_unique<test::OdbcSandbox>();
        m_cases = textCases();
        QVERIFY(m_cases.size() > 11000);

        QString inserts;
        for (std::size_t k = 0; k < m_cases.size(); ++k) {
            inserts += (k % 200 == 0 ? QStringLiteral(";\nINSERT INTO texts VALUES ") : QStringLiteral(","))
                + QStringLiteral("(%1, %2)").arg(k).arg(sqlLiteral(m_cases[k].text));
        }
        inserts += QStringLiteral(";\n");

        m_sqliteFile = m_sandbox->addSqliteDsn(QStringLiteral("lite"));
        run(sqliteDb,
            QStringLiteral("BEGIN;\nCREATE TABLE texts(id INTEGER PRIMARY KEY, t TEXT)") + inserts
                + QStringLiteral("COMMIT;\n"));
        if (test::OdbcSandbox::postgresAvailable()) {
            m_postgres = std::make_unique<test::OdbcSandbox::PostgresDatabase>();
            m_sandbox->addPostgresDsn(QStringLiteral("pg"), m_postgres->name());
            run(postgresDb, QStringLiteral("CREATE TABLE texts(id integer PRIMARY KEY, t text)") + inserts);
        }
        if (test::OdbcSandbox::mariadbAvailable()) {
            m_mariadb = std::make_unique<test::OdbcSandbox::MariadbDatabase>();
            m_sandbox->addMariadbDsn(QStringLiteral("maria"), m_mariadb->name());
            run(mariadbDb,
                QStringLiteral("SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES');\n"
                               "CREATE TABLE texts(id int PRIMARY KEY, t longtext) "
                               "CHARACTER SET utf8mb4 COLLATE utf8mb4_bin")
                    + inserts);
        }
    }

    void cleanupTestCase()
    {
        m_connections.clear();
        m_postgres.reset();
        m_mariadb.reset();
    }

    // Cells: every case stored by the database's own client, read back.
    void cellsAreExact_data() { addDatabases(); }
    void cellsAreExact()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        Failures failures;
        std::vector<bool> seen(m_cases.size());
        int asBytes = 0;
        try {
            Statement statement
                = connection(db).prepare(QStringLiteral("SELECT id, t FROM texts ORDER BY id"));
            Cursor cursor = statement.execute({});
            while (cursor.next()) {
                const FieldValue id = cursor.value(0);
                const FieldValue cell = cursor.value(1);
                QVERIFY(std::holds_alternative<std::int64_t>(id));
                const auto k = static_cast<std::size_t>(std::get<std::int64_t>(id));
                QVERIFY(k < m_cases.size());
                seen[k] = true;
                const TextCase& c = m_cases[k];
                const QString* text = std::get_if<QString>(&cell);
                if (!text) {
                    failures.add(QStringLiteral("cell %1").arg(k), c.group,
                        QStringLiteral("「%1」 %2 came back not as text")
                            .arg(c.text.left(8), codePoints(c.text.left(8))));
                } else if (*text != c.text) {
                    failures.add(QStringLiteral("cell %1").arg(k), c.group, whatDiffers(c.text, *text));
                }
                // The same cell as the driver's own UTF-8 bytes, where it has them.
                if (const std::optional<std::string_view> bytes = cursor.utf8Text(1)) {
                    ++asBytes;
                    const QString decoded
                        = QString::fromUtf8(bytes->data(), static_cast<qsizetype>(bytes->size()));
                    if (decoded != c.text) {
                        failures.add(QStringLiteral("cell %1 (UTF-8)").arg(k), c.group, whatDiffers(c.text, decoded));
                    }
                }
            }
        } catch (const Error& e) {
            QFAIL(qPrintable(e.description()));
        }
        for (std::size_t k = 0; k < m_cases.size(); ++k) {
            if (!seen[k]) {
                failures.add(
                    QStringLiteral("cell %1").arg(k), m_cases[k].group, QStringLiteral("row missing"));
            }
        }
        QVERIFY2(failures.report().isEmpty(), qPrintable(failures.report()));
        // SQLite's driver fills bound buffers in UTF-8: its texts come as bytes too.
        if (db == sqliteDb) {
            QVERIFY(asBytes > 0);
        }
    }

    // Bytes that are not UTF-8 are never guessed at: the bytes come as they
    // are (the writers replace and count them), a value has U+FFFD for each.
    void invalidUtf8IsReplacedByteByByte()
    {
        Statement statement = connection(sqliteDb).prepare(
            QStringLiteral("SELECT CAST(x'61ff62' AS TEXT), CAST(x'e381' AS TEXT), CAST(x'eda080' AS TEXT)"));
        Cursor cursor = statement.execute({});
        QVERIFY(cursor.next());
        const QList<QByteArray> bytes { QByteArray("a\xff" "b"), QByteArray("\xe3\x81"), QByteArray("\xed\xa0\x80") };
        const QStringList texts { QStringLiteral("a\uFFFDb"), QStringLiteral("\uFFFD\uFFFD"),
            QStringLiteral("\uFFFD\uFFFD\uFFFD") };
        for (int column = 0; column < 3; ++column) {
            const std::optional<std::string_view> raw = cursor.utf8Text(column);
            QVERIFY(raw);
            QCOMPARE(QByteArray(raw->data(), static_cast<qsizetype>(raw->size())), bytes[column]);
            QCOMPARE(std::get<QString>(cursor.value(column)), texts[column]);
        }
    }

    // Parameters: every case sent as a condition comes back unchanged and
    // finds the row that holds it.
    void parametersAreExact_data() { addDatabases(); }
    void parametersAreExact()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        constexpr std::size_t batch = 100;
        Failures failures;
        try {
            for (std::size_t first = 0; first < m_cases.size(); first += batch) {
                const std::size_t n = std::min(batch, m_cases.size() - first);
                std::vector<ParameterValue> values;
                QStringList echoes;
                QStringList markers;
                for (std::size_t k = first; k < first + n; ++k) {
                    values.emplace_back(m_cases[k].text);
                    echoes << textMarker(db);
                    markers << QStringLiteral("?");
                }
                // Echoed back as result cells.
                {
                    Statement statement
                        = connection(db).prepare(QStringLiteral("SELECT ") + echoes.join(QLatin1Char(',')));
                    Cursor cursor = statement.execute(values);
                    QVERIFY(cursor.next());
                    for (std::size_t k = first; k < first + n; ++k) {
                        const FieldValue v = cursor.value(static_cast<int>(k - first));
                        const QString* text = std::get_if<QString>(&v);
                        if (!text || *text != m_cases[k].text) {
                            failures.add(QStringLiteral("parameter %1").arg(k), m_cases[k].group,
                                text ? whatDiffers(m_cases[k].text, *text) : QStringLiteral("not text"));
                        }
                    }
                    QVERIFY(!cursor.next());
                }
                // As conditions: each finds its own row.
                {
                    Statement statement
                        = connection(db).prepare(QStringLiteral("SELECT id FROM texts WHERE t IN (%1)")
                                                     .arg(markers.join(QLatin1Char(','))));
                    Cursor cursor = statement.execute(values);
                    QSet<qint64> found;
                    while (cursor.next()) {
                        const FieldValue id = cursor.value(0);
                        QVERIFY(std::holds_alternative<std::int64_t>(id));
                        found.insert(std::get<std::int64_t>(id));
                    }
                    for (std::size_t k = first; k < first + n; ++k) {
                        if (!found.contains(static_cast<qint64>(k))) {
                            failures.add(QStringLiteral("condition %1").arg(k), m_cases[k].group,
                                QStringLiteral("「%1」 %2 matched nothing")
                                    .arg(m_cases[k].text.left(8), codePoints(m_cases[k].text.left(8))));
                        }
                    }
                }
            }
        } catch (const Error& e) {
            QFAIL(qPrintable(e.description()));
        }
        QVERIFY2(failures.report().isEmpty(), qPrintable(failures.report()));
    }

    // A MariaDB data source that names a character set of its own: utf8
    // (which holds no characters outside the BMP) is switched to utf8mb4 and
    // text stays exact; under latin1 the driver would convert the text
    // itself, so the connection is refused with what to change.
    void mariadbDataSourceWithAnotherCharset_data()
    {
        QTest::addColumn<QString>("charset");
        QTest::addColumn<bool>("opens");
        QTest::newRow("utf8mb4") << QStringLiteral("utf8mb4") << true;
        QTest::newRow("utf8") << QStringLiteral("utf8") << true;
        QTest::newRow("latin1") << QStringLiteral("latin1") << false;
    }
    void mariadbDataSourceWithAnotherCharset()
    {
        QFETCH(QString, charset);
        QFETCH(bool, opens);
        const QString db = mariadbDb;
        JOKEN_REQUIRE_DATABASE(db);
        const QString name = QStringLiteral("maria_") + charset;
        m_sandbox->addDsn(name,
            QStringLiteral("Driver=MariaDB Unicode\nServer=127.0.0.1\nPort=%1\nDatabase=%2\nCHARSET=%3\n")
                .arg(qEnvironmentVariable("JOKEN_TEST_MARIADB_PORT"), m_mariadb->name(), charset));
        Connection c;
        try {
            c.open({ name, test::OdbcSandbox::mariadbUser(), test::OdbcSandbox::mariadbPassword() });
        } catch (const Error& e) {
            QVERIFY2(!opens, qPrintable(e.description()));
            QCOMPARE(e.kind(), ErrorKind::Database);
            QVERIFY2(e.description().contains(QStringLiteral("utf8mb4")), qPrintable(e.description()));
            return;
        }
        QVERIFY(opens);
        const QString text = QStringLiteral("𠮷野髙橋﨑①㈱ｶﾅ😀");
        try {
            Statement statement
                = c.prepare(QStringLiteral("SELECT CAST(? AS CHAR) AS `髙橋様`, t FROM texts WHERE t = ?"));
            Cursor cursor = statement.execute({ text, QStringLiteral("髙橋") });
            QCOMPARE(cursor.columnName(0), QStringLiteral("髙橋様"));
            QVERIFY(cursor.next());
            QCOMPARE(std::get<QString>(cursor.value(0)), text);
            QCOMPARE(std::get<QString>(cursor.value(1)), QStringLiteral("髙橋"));
        } catch (const Error& e) {
            QFAIL(qPrintable(e.description()));
        }
    }

    // Column names: the characters as aliases, a few to a name. Blanks at
    // either end and long texts are left out (the servers trim or limit
    // names: MariaDB drops leading blanks, PostgreSQL keeps 63 bytes), and on
    // MariaDB characters outside the BMP (its names refuse them with an
    // error).
    void columnNamesAreExact_data() { addDatabases(); }
    void columnNamesAreExact()
    {
        QFETCH(QString, db);
        JOKEN_REQUIRE_DATABASE(db);
        struct Alias
        {
            QString group;
            QString text;
        };
        std::vector<Alias> aliases;
        for (const TextCase& c : m_cases) {
            if (c.group == QStringLiteral("長い") || c.text.trimmed() != c.text
                || c.text.trimmed().isEmpty()) {
                continue;
            }
            bool outsideBmp = false;
            for (const QChar ch : c.text) {
                outsideBmp = outsideBmp || ch.isSurrogate();
            }
            if (db == mariadbDb && outsideBmp) {
                continue;
            }
            if (aliases.empty() || aliases.back().group != c.group
                || aliases.back().text.toUcs4().size() >= 8) {
                aliases.push_back({ c.group, {} });
            }
            aliases.back().text += c.text;
        }
        QVERIFY(aliases.size() > 1000);
        const QChar quote = db == mariadbDb ? QLatin1Char('`') : QLatin1Char('"');
        const auto select = [&](std::size_t first, std::size_t n) {
            QStringList columns;
            for (std::size_t k = first; k < first + n; ++k) {
                columns << QStringLiteral("1 AS %1%2%1").arg(quote).arg(aliases[k].text);
            }
            Statement statement
                = connection(db).prepare(QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')));
            Cursor cursor = statement.execute({});
            QStringList names;
            for (int j = 0; j < cursor.columnCount(); ++j) {
                names << cursor.columnName(j);
            }
            return names;
        };
        constexpr std::size_t batch = 100;
        Failures failures;
        for (std::size_t first = 0; first < aliases.size(); first += batch) {
            const std::size_t n = std::min(batch, aliases.size() - first);
            try {
                const QStringList names = select(first, n);
                QCOMPARE(names.size(), static_cast<qsizetype>(n));
                for (std::size_t k = first; k < first + n; ++k) {
                    if (names[static_cast<qsizetype>(k - first)] != aliases[k].text) {
                        failures.add(QStringLiteral("column name %1").arg(k), aliases[k].group,
                            whatDiffers(aliases[k].text, names[static_cast<qsizetype>(k - first)]));
                    }
                }
            } catch (const Error&) {
                // Find the names the statement failed on, one by one.
                for (std::size_t k = first; k < first + n; ++k) {
                    try {
                        const QStringList names = select(k, 1);
                        if (names.value(0) != aliases[k].text) {
                            failures.add(QStringLiteral("column name %1").arg(k), aliases[k].group,
                                whatDiffers(aliases[k].text, names.value(0)));
                        }
                    } catch (const Error& e) {
                        failures.add(QStringLiteral("column name %1").arg(k), aliases[k].group,
                            QStringLiteral("「%1」 %2: %3")
                                .arg(aliases[k].text, codePoints(aliases[k].text), e.description()));
                    }
                }
            }
        }
        QVERIFY2(failures.report().isEmpty(), qPrintable(failures.report()));
    }
};

QTEST_GUILESS_MAIN(OdbcTextTest)
#include "test_odbc_text.moc"
