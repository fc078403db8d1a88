#include "batch/BatchOptions.h"

#include "platform/Error.h"

#include <QStringDecoder>

namespace joken::batch {
namespace {

[[noreturn]] void refuse(const QString& text)
{
    throw Error(ErrorKind::Usage, text);
}

QString takeValue(const QStringList& args, qsizetype& i, const QString& option)
{
    const QString& arg = args[i];
    const QString prefix = option + QLatin1Char('=');
    if (arg.startsWith(prefix)) {
        return arg.mid(prefix.size());
    }
    if (i + 1 >= args.size()) {
        refuse(QStringLiteral("%1 には値が必要です。").arg(option));
    }
    return args[++i];
}

void addSetting(BatchOptions& options, const QString& text)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    bool ok = false;
    const int index = eq > 0 ? text.left(eq).trimmed().toInt(&ok) : 0;
    if (!ok || index < 1) {
        refuse(QStringLiteral("--set は 条件番号=値 の形で指定してください: %1").arg(text));
    }
    // A multi-choice list takes every value given; other conditions the last.
    options.settings[index] << text.mid(eq + 1);
}

} // namespace

QStringList decodeArguments(const QList<QByteArray>& arguments)
{
    QStringList texts;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8(arguments[i]);
        if (utf8.hasError()) {
            refuse(QStringLiteral("%1 番目の引数に UTF-8 として正しくないバイトがあります。"
                                  "UTF-8 で指定してください。")
                       .arg(i + 1));
        }
        texts << std::move(text);
    }
    return texts;
}

BatchOptions parseBatchOptions(const QStringList& args)
{
    BatchOptions options;
    bool onlyOperands = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (onlyOperands || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (!options.reportFolder.isEmpty()) {
                refuse(QStringLiteral("レポートフォルダーは一つだけ指定してください: %1").arg(arg));
            }
            options.reportFolder = arg;
        } else if (arg == QLatin1String("--")) {
            onlyOperands = true;
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            options.help = true;
        } else if (arg == QLatin1String("-o") || arg.startsWith(QLatin1String("-o="))
            || arg == QLatin1String("--output") || arg.startsWith(QLatin1String("--output="))) {
            options.outputFile = takeValue(args, i,
                arg.startsWith(QLatin1String("--")) ? QStringLiteral("--output") : QStringLiteral("-o"));
            if (options.outputFile.isEmpty()) {
                refuse(QStringLiteral("-o には出力ファイル名を指定してください。"));
            }
        } else if (arg == QLatin1String("--encoding") || arg.startsWith(QLatin1String("--encoding="))) {
            const QString word = takeValue(args, i, QStringLiteral("--encoding"));
            options.encoding = spreadsheet::csvEncodingNamed(word);
            if (!options.encoding) {
                refuse(QStringLiteral("--encoding は UTF-8 (BOM 付き)、UTF-8-NOBOM、CP932 のどれかです: %1").arg(word));
            }
        } else if (arg == QLatin1String("--set") || arg.startsWith(QLatin1String("--set="))) {
            addSetting(options, takeValue(args, i, QStringLiteral("--set")));
        } else if (arg == QLatin1String("--dsn") || arg.startsWith(QLatin1String("--dsn="))) {
            options.dsn = takeValue(args, i, QStringLiteral("--dsn"));
        } else if (arg == QLatin1String("--uid") || arg.startsWith(QLatin1String("--uid="))) {
            options.uid = takeValue(args, i, QStringLiteral("--uid"));
        } else if (arg == QLatin1String("--timeout") || arg.startsWith(QLatin1String("--timeout="))) {
            const QString value = takeValue(args, i, QStringLiteral("--timeout"));
            bool ok = false;
            const int seconds = value.trimmed().toInt(&ok);
            if (!ok || seconds < 0) {
                refuse(QStringLiteral(
                    "--timeout には 0 以上の秒数を指定してください（0 は待ち時間の上限なし）: %1")
                           .arg(value));
            }
            options.timeoutSeconds = seconds;
        } else if (arg == QLatin1String("--password-stdin")) {
            options.passwordFromStdin = true;
        } else if (arg == QLatin1String("--list")) {
            options.list = true;
        } else if (arg == QLatin1String("--check")) {
            options.check = true;
        } else if (arg == QLatin1String("--json")) {
            options.json = true;
        } else if (arg == QLatin1String("--new")) {
            options.newReport = true;
        } else if (arg == QLatin1String("--table") || arg.startsWith(QLatin1String("--table="))) {
            options.table = takeValue(args, i, QStringLiteral("--table"));
        } else if (arg == QLatin1String("-q") || arg == QLatin1String("--quiet")) {
            options.quiet = true;
        } else if (arg.startsWith(QLatin1String("--pwd")) || arg.startsWith(QLatin1String("--password"))) {
            refuse(QStringLiteral(
                "パスワードはコマンドラインでは受け付けません。--password-stdin を使ってください。"));
        } else {
            refuse(QStringLiteral("知らないオプションです: %1").arg(arg));
        }
    }
    if (options.check && options.newReport) {
        refuse(QStringLiteral("--check と --new は一緒には使えません。"));
    }
    if (options.json && !options.check) {
        refuse(QStringLiteral("--json は --check と一緒に使ってください。"));
    }
    if (!options.table.isEmpty() && !options.newReport) {
        refuse(QStringLiteral("--table は --new と一緒に使ってください。"));
    }
    if (!options.help && options.reportFolder.isEmpty()) {
        refuse(QStringLiteral("レポートフォルダーを指定してください。"));
    }
    return options;
}

QString batchHelpText()
{
    return QStringLiteral(
        "使い方: joken-batch [オプション] レポートフォルダー\n"
        "\n"
        "レポートフォルダーの MAIN.INI・PRINT.SQL・CONNECT.INI を読み、画面を出さずに\n"
        "レポートを .xlsx ファイルに出力します。条件は MAIN.INI の初期値（DEFAULT、\n"
        "なければ今日の日付、\"0\"、一覧の最初の項目、空のテキスト）で、--set で\n"
        "変えられます。画面の REMEMBER=1 で覚えた前回の条件は使いません。\n"
        "\n"
        "  -o, --output ファイル   出力先（省略時はドキュメントフォルダーに\n"
        "                          「<画面のタイトル> 日付-時刻.xlsx」）。名前が .csv で\n"
        "                          終われば CSV、.xlsx ならブック、ほかは MAIN.INI の FORMAT\n"
        "  --encoding 名前         CSV の文字コード: UTF-8（BOM 付き）・UTF-8-NOBOM・CP932\n"
        "                          （MAIN.INI の ENCODING の代わり）\n"
        "  --set 番号=値           条件 番号（MAIN.INI の CONTROL 番号）の値。繰り返し可\n"
        "                          （チェックリストは繰り返した値をすべてチェック）\n"
        "  --list                  条件の一覧（番号・種類・タブ・見出し・値）を表示\n"
        "                          （ITEM_SQL の一覧は --set の値で接続して読み込みます）\n"
        "  --check                 実行せずにフォルダーを確かめる（MAIN.INI の全項目、\n"
        "                          CONNECT.INI、接続、PRINT.SQL の準備、? と条件の対応、\n"
        "                          結果の列とブックでの書き方）。印刷できれば 0、できなければ 1\n"
        "  --json                  --check の結果を JSON で出す\n"
        "  --new                   フォルダーに動く雛形のレポートを作る（MAIN.INI・\n"
        "                          PRINT.SQL・CONNECT.INI・joken へのリンク）\n"
        "  --table テーブル        --new のクエリが読むテーブル（省略時は最初のテーブル）\n"
        "  --dsn データソース      CONNECT.INI の DSN の代わりに使う（--new では接続先）\n"
        "  --uid ユーザー          CONNECT.INI の UID の代わりに使う\n"
        "  --password-stdin        パスワードを標準入力の1行目から読む\n"
        "                          （省略時は保護して保存されたパスワード）\n"
        "  --timeout 秒            接続とクエリを待つ上限（CONNECT.INI の TIMEOUT の代わり。\n"
        "                          0 は上限なし）\n"
        "  -q, --quiet             進み具合を表示しない\n"
        "  -h, --help              この説明\n"
        "\n"
        "終了コード: 0 出力した（--check: 印刷できる、--new: 作った） / 1 --check: 印刷できない /\n"
        "            2 引数の誤り / 3 条件が正しくない / 4 接続できない / 5 クエリの失敗 /\n"
        "            6 ブックの出力の失敗 /\n"
        "            7 --new: レポートは作ったが、パスワードを保存できなかった /\n"
        "            130 (SIGINT)・143 (SIGTERM) で中止（ブックは残さない）\n"
        "\n"
        "Usage: joken-batch [options] REPORT_FOLDER\n"
        "\n"
        "Reads MAIN.INI, PRINT.SQL and CONNECT.INI of the report folder and writes the\n"
        "report to an .xlsx file without a window. Conditions take their initial values\n"
        "(DEFAULT, else today's date, \"0\", the first list entry, empty text) unless set\n"
        "with --set; values the window remembers (REMEMBER=1) are not used.\n"
        "\n"
        "  -o, --output FILE       where to write (default: the documents folder,\n"
        "                          \"<window caption> YYYYMMDD-HHMMSS.xlsx\"); a name ending\n"
        "                          in .csv writes CSV, .xlsx a workbook, else MAIN.INI's FORMAT\n"
        "  --encoding NAME         the CSV files' encoding: UTF-8 (with a byte-order mark),\n"
        "                          UTF-8-NOBOM or CP932 (instead of MAIN.INI's ENCODING)\n"
        "  --set N=VALUE           value of condition N (its MAIN.INI CONTROL number);\n"
        "                          repeatable (a CHECKLIST ticks every value given)\n"
        "  --list                  list the conditions (index, type, tab, label, value)\n"
        "                          (lists with ITEM_SQL are filled from the database, after --set)\n"
        "  --check                 check the folder without running the report (every\n"
        "                          MAIN.INI key, CONNECT.INI, the connection, PRINT.SQL\n"
        "                          prepared, markers and conditions, result columns);\n"
        "                          exit 0 when it can run, 1 when it cannot\n"
        "  --json                  the --check result as JSON\n"
        "  --new                   make a working starter report in the folder\n"
        "                          (MAIN.INI, PRINT.SQL, CONNECT.INI, the joken link)\n"
        "  --table NAME            the table the --new query reads (default: the first)\n"
        "  --dsn NAME              use this data source instead of CONNECT.INI's DSN\n"
        "                          (with --new: the data source to read)\n"
        "  --uid USER              use this user instead of CONNECT.INI's UID\n"
        "  --password-stdin        read the password from the first line of standard input\n"
        "                          (default: the password kept in protected form)\n"
        "  --timeout SECONDS       how long to wait for the connection and the query\n"
        "                          (instead of CONNECT.INI's TIMEOUT; 0: no limit)\n"
        "  -q, --quiet             no progress on standard error\n"
        "  -h, --help              this text\n"
        "\n"
        "Exit status: 0 written (--check: can run; --new: made); 1 --check: cannot run;\n"
        "             2 bad arguments; 3 a condition refused; 4 connection failed;\n"
        "             5 query failed; 6 workbook failed;\n"
        "             7 --new: the report was made but the password could not be kept;\n"
        "             130/143 stopped by SIGINT/SIGTERM (no file is left)\n");
}

} // namespace joken::batch
