// The two-query demo (demo/sheets) through joken-batch on SQLite: a detail
// sheet that follows every condition, a per-customer sheet whose PARAMS take
// only the dates, and the conditions sheet that records the run.

#include "support/OdbcSandbox.h"
#include "support/TestData.h"
#include "support/TestFiles.h"
#include "support/XlsxReader.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace joken;

class TestBatchSheetsDemo : public QObject
{
    Q_OBJECT

    test::OdbcSandbox m_odbc;
    QTemporaryDir m_tmp;
    QString m_database;
    QString m_folder;

    QString sqlite(const QString& query) const
    {
        QString out;
        test::runProgram(QStringLiteral("sqlite3"), { m_database, query }, &out);
        return out.trimmed();
    }

    static qint64 columnSum(const test::XlsxReader& sheet, int column)
    {
        qint64 sum = 0;
        for (int row = 2; row <= sheet.lastRow(); ++row) {
            sum += sheet.cell(row, column)->value.toLongLong();
        }
        return sum;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_database = m_tmp.filePath(QStringLiteral("demo.db"));
        test::OdbcSandbox::sqlite(
            m_database, test::readText(test::sourcePath(QStringLiteral("demo/create-demo-db.sql"))));
        m_odbc.addSqliteDsn(QStringLiteral("JokenDemo"), m_database);
        m_folder = m_tmp.filePath(QStringLiteral("sheets"));
        QDir().mkpath(m_folder);
        const QString demo = test::sourcePath(QStringLiteral("demo/sheets"));
        for (const QString& name : QDir(demo).entryList(QDir::Files)) {
            test::writeFile(m_folder + QLatin1Char('/') + name, test::readAll(demo + QLatin1Char('/') + name));
        }
    }

    // Last month by the date formulas, one region: the detail holds that
    // region's rows, the per-customer sheet every region's, and the
    // conditions sheet says which.
    void detailTotalsAndConditions()
    {
        const QDate today = QDate::currentDate();
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        const QDate last = first.addMonths(1).addDays(-1);
        const QString period = QStringLiteral("s.sale_date BETWEEN '%1' AND '%2'")
                                   .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate));
        const QString joined = QStringLiteral(
            "FROM sales s JOIN customers c ON c.code = s.customer_code WHERE ");

        const QString out = m_tmp.filePath(QStringLiteral("sheets.xlsx"));
        QString err;
        QCOMPARE(test::runProgram(test::binaryPath(QStringLiteral("src/batch/joken-batch")),
                     { QStringLiteral("-o"), out, QStringLiteral("--set"), QStringLiteral("6=九州"), m_folder },
                     nullptr, &err),
            0);

        test::XlsxReader detail;
        QVERIFY2(detail.load(out, 1), qPrintable(detail.error()));
        QCOMPARE(detail.sheetNames(),
            (QStringList { QStringLiteral("売上明細"), QStringLiteral("顧客別合計"), QStringLiteral("条件") }));
        QCOMPARE(QString::number(detail.lastRow() - 1),
            sqlite(QStringLiteral("SELECT count(*) ") + joined + period + QStringLiteral(" AND c.region = '九州'")));
        for (int row = 2; row <= detail.lastRow(); ++row) {
            QCOMPARE(detail.cell(row, 4)->value, QStringLiteral("九州"));
        }

        test::XlsxReader byCustomer;
        QVERIFY(byCustomer.load(out, 2));
        QCOMPARE(QString::number(columnSum(byCustomer, 5)),
            sqlite(QStringLiteral("SELECT sum(s.amount) ") + joined + period));
        QCOMPARE(QString::number(byCustomer.lastRow() - 1),
            sqlite(QStringLiteral("SELECT count(DISTINCT s.customer_code) ") + joined + period));

        test::XlsxReader conditions;
        QVERIFY(conditions.load(out, 3));
        QMap<QString, QString> recorded;
        for (int row = 2; row <= conditions.lastRow(); ++row) {
            recorded.insert(conditions.cell(row, 1)->value, conditions.cell(row, 2)->value);
        }
        QCOMPARE(recorded.value(QStringLiteral("開始日")), first.toString(QStringLiteral("yyyy/MM/dd")));
        QCOMPARE(recorded.value(QStringLiteral("終了日")), last.toString(QStringLiteral("yyyy/MM/dd")));
        QCOMPARE(recorded.value(QStringLiteral("地区")), QStringLiteral("九州"));
        QCOMPARE(recorded.value(QStringLiteral("行数: 売上明細")), QString::number(detail.lastRow() - 1));
        QCOMPARE(recorded.value(QStringLiteral("行数: 顧客別合計")), QString::number(byCustomer.lastRow() - 1));
    }
};

QTEST_GUILESS_MAIN(TestBatchSheetsDemo)
#include "test_batch_sheets_demo.moc"
