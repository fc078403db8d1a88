/*
 * Turns the raw command line of joken-batch into a BatchOptions, or throws a Usage error whose
 * Japanese text says what is wrong. decodeArguments makes texts of the bytes; parseBatchOptions
 * then walks them once from left to right, and takeValue moves the shared position i over a value
 * that stands apart from its option. On the way, the arguments that a scheduled run is to repeat
 * are collected in scheduledArguments. Options that exclude each other are checked after the walk,
 * so the order in which they were typed does not matter.
 */
#include "batch/BatchOptions.h"

#include "batch/MailOptions.h"
#include "core/report/OutputPattern.h"
#include "platform/Error.h"

#include <QDateTime>

#include <QStringDecoder>

namespace joken::batch {
namespace {

// Does not return, and callers rely on it: takeValue reads args[++i] straight after its range
// check. Called from a catch block, as in checkOutputPattern, the new Error leaves the function
// and is not caught there again.
[[noreturn]] void refuse(const QString& text)
{
    throw Error(ErrorKind::Usage, text);
}

// Takes the value of the option at args[i] in either spelling. For --dsn=SALES it cuts off the
// prefix and leaves i alone; for --dsn SALES it moves i on to SALES and returns that. Either way i
// ends on the last argument used, which the caller's loop and its copy for the scheduled run count
// on. The option must be passed in the spelling that was typed, without the =.
QString takeValue(const QStringList& args, qsizetype& i, const QString& option)
{
    const QString& arg = args[i];
    const QString prefix = option + QLatin1Char('=');
    if (arg.startsWith(prefix)) {
        return arg.mid(prefix.size());
    }
    // Whatever follows is taken as the value, even if it starts with a dash. An option typed as
    // --dsn= has already returned an empty value above and is not refused here.
    if (i + 1 >= args.size()) {
        refuse(QStringLiteral("%1 には値が必要です。").arg(option));
    }
    return args[++i];
}

// Splits at the first =, so 3=a=b gives condition 3 the value a=b, and 3= gives it an empty text.
// Whether there is a condition 3 cannot be told here; BatchConditions::set refuses an index that
// has no control.
void addSetting(BatchOptions& options, const QString& text)
{
    const qsizetype eq = text.indexOf(QLatin1Char('='));
    bool ok = false;
    // Without an = (eq is -1) or with nothing before it (eq is 0), ok stays false and the text is
    // refused below. So are abc=1, 0=1 and a number too large for an int. Spaces around the number
    // are dropped.
    const int index = eq > 0 ? text.left(eq).trimmed().toInt(&ok) : 0;
    if (!ok || index < 1) {
        refuse(QStringLiteral("--set は 条件番号=値 の形で指定してください: %1").arg(text));
    }
    // A multi-choice list takes every value given; other conditions the last.
    options.settings[index] << text.mid(eq + 1);
}

// --schedule takes the options of a run; --unschedule none.
void refuseUnschedulable(const BatchOptions& options)
{
    if (options.schedule && options.unschedule) {
        refuse(QStringLiteral("--schedule と --unschedule は一緒には使えません。"));
    }
    // For --unschedule --list DIR, scheduledArguments holds --list and the command is refused. The
    // folder is not put into that list, so --unschedule DIR passes.
    if (options.unschedule && !options.scheduledArguments.isEmpty()) {
        refuse(QStringLiteral("--unschedule にはレポートフォルダーだけを指定してください。"));
    }
    if (!options.schedule) {
        return;
    }
    if (options.passwordFromStdin) {
        refuse(QStringLiteral("--schedule では --password-stdin は使えません。予定の実行は保存された"
                              "パスワードで接続します（一度画面か joken-batch で接続すると保存されます）。"));
    }
    // Help counts too: --schedule together with --help is refused, and not answered with the help
    // text.
    if (options.check || options.list || options.newReport || options.help) {
        refuse(QStringLiteral("--schedule はレポートを出力する実行にだけ使えます"
                              "（--check・--list・--new・--help とは一緒に使えません）。"));
    }
}

// Date fields of -o that cannot be filled are a mistake of the command line.
void checkOutputPattern(const QString& name)
{
    // What counts is whether the expansion throws. Its text is dropped, and outputFile keeps the
    // fields as typed, as in sales_{yyyyMMdd}.xlsx. An error is thrown again as a Usage error with
    // -o in front, so it reads as a mistake in that option.
    try {
        expandDateFields(name, QDateTime::currentDateTime());
    } catch (const Error& e) {
        refuse(QStringLiteral("-o: %1").arg(e.description()));
    }
}

} // namespace

// Gives one text for each argument, in the same order, and throws at the first that is not valid
// UTF-8. Going on with replacement characters would quietly change a folder name or a condition's
// value.
QStringList decodeArguments(const QList<QByteArray>& arguments)
{
    QStringList texts;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Stateless makes a sequence cut off at the end of an argument an error; otherwise the
        // decoder would hold those bytes back for a next piece. A new decoder for each argument
        // starts with no error set.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding happens in the conversion to QString, so hasError() has to be asked after
        // this line. With auto in place of QString nothing would have been decoded yet.
        QString text = utf8(arguments[i]);
        if (utf8.hasError()) {
            // The message names the argument by its place, counted from 1, because its text could
            // not be decoded for showing.
            refuse(QStringLiteral("%1 番目の引数に UTF-8 として正しくないバイトがあります。"
                                  "UTF-8 で指定してください。")
                       .arg(i + 1));
        }
        texts << std::move(text);
    }
    return texts;
}

// Throws at the first mistake it meets, so one error is reported at a time. Where --dsn, --uid,
// --timeout, --table, --encoding or -o is repeated, the later value replaces the earlier one,
// while the values of --set add up for each condition.
BatchOptions parseBatchOptions(const QStringList& args)
{
    BatchOptions options;
    bool onlyOperands = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Kept because takeValue may move i: the arguments from first to i then belong to this one
        // option.
        const qsizetype first = i;
        bool scheduled = true; // whether a scheduled run takes this option as it is
        // A lone dash is an operand, and after -- everything is, so -- -reports names the folder
        // -reports. An empty argument comes here as well and leaves reportFolder empty, which the
        // check at the end treats as no folder given.
        if (onlyOperands || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            if (!options.reportFolder.isEmpty()) {
                refuse(QStringLiteral("レポートフォルダーは一つだけ指定してください: %1").arg(arg));
            }
            options.reportFolder = arg;
            scheduled = false;
        } else if (arg == QLatin1String("--schedule") || arg.startsWith(QLatin1String("--schedule="))) {
            options.schedule = takeValue(args, i, QStringLiteral("--schedule"));
            scheduled = false;
        } else if (arg == QLatin1String("--unschedule")) {
            options.unschedule = true;
            scheduled = false;
        } else if (arg == QLatin1String("--")) {
            onlyOperands = true;
            scheduled = false; // the scheduled run names the folder by its full path
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            // The walk goes on after --help, so an unknown option behind it is still refused.
            options.help = true;
        } else if (arg == QLatin1String("-o") || arg.startsWith(QLatin1String("-o="))
            || arg == QLatin1String("--output") || arg.startsWith(QLatin1String("--output="))) {
            // The typed spelling has to be handed on. With -o passed for --output=a.xlsx, the
            // prefix -o= would not match, and takeValue would take the next argument as the file
            // name.
            options.outputFile = takeValue(args, i,
                arg.startsWith(QLatin1String("--")) ? QStringLiteral("--output") : QStringLiteral("-o"));
            if (options.outputFile.isEmpty()) {
                refuse(QStringLiteral("-o には出力ファイル名を指定してください。"));
            }
            checkOutputPattern(options.outputFile);
            scheduled = false; // made absolute for the scheduled run
        } else if (arg == QLatin1String("--encoding") || arg.startsWith(QLatin1String("--encoding="))) {
            const QString word = takeValue(args, i, QStringLiteral("--encoding"));
            options.encoding = spreadsheet::csvEncodingNamed(word);
            if (!options.encoding) {
                refuse(QStringLiteral("--encoding は UTF-8 (BOM 付き)、UTF-8-NOBOM、CP932 のどれかです: %1").arg(word));
            }
        } else if (arg == QLatin1String("--set") || arg.startsWith(QLatin1String("--set="))) {
            // Two = signs are used up in turn: takeValue makes 3=abc of --set=3=abc, and
            // addSetting then splits that into condition 3 and abc.
            addSetting(options, takeValue(args, i, QStringLiteral("--set")));
        } else if (arg == QLatin1String("--dsn") || arg.startsWith(QLatin1String("--dsn="))) {
            options.dsn = takeValue(args, i, QStringLiteral("--dsn"));
        } else if (arg == QLatin1String("--uid") || arg.startsWith(QLatin1String("--uid="))) {
            options.uid = takeValue(args, i, QStringLiteral("--uid"));
        } else if (arg == QLatin1String("--timeout") || arg.startsWith(QLatin1String("--timeout="))) {
            const QString value = takeValue(args, i, QStringLiteral("--timeout"));
            bool ok = false;
            // A value of 30 with spaces around it gives 30, while 1.5, -1 and an empty text are
            // refused. 0 passes, since it stands for no limit.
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
        } else if (takeMailOption(options, args, i)) {
        } else if (arg == QLatin1String("--new")) {
            options.newReport = true;
        } else if (arg == QLatin1String("--table") || arg.startsWith(QLatin1String("--table="))) {
            options.table = takeValue(args, i, QStringLiteral("--table"));
        } else if (arg == QLatin1String("-q") || arg == QLatin1String("--quiet")) {
            options.quiet = true;
        } else if (arg.startsWith(QLatin1String("--pwd")) || arg.startsWith(QLatin1String("--password"))) {
            // This branch has to stay below the exact match for --password-stdin, which starts
            // with the same letters, and above the last branch, which repeats the argument in its
            // message. Here the argument is left out, so a password typed as --password=... is not
            // printed back.
            refuse(QStringLiteral(
                "パスワードはコマンドラインでは受け付けません。--password-stdin を使ってください。"));
        } else {
            // Short options cannot be joined, and a value needs its = or a place of its own: -qh
            // and -oout.xlsx both end here, as does --list=1.
            refuse(QStringLiteral("知らないオプションです: %1").arg(arg));
        }
        if (scheduled) {
            // Copies the option as it was typed, with its value. For --set 3=5 at places 0 and 1,
            // first is 0 and i is 1, so mid(0, 2) takes both; for --set=3=5 i has not moved and
            // mid(0, 1) takes the one. Adding an option that a scheduled run must not repeat means
            // clearing scheduled in its branch.
            options.scheduledArguments << args.mid(first, i - first + 1);
        }
    }
    // Has to wait for the end of the loop, because it looks at the finished scheduledArguments and
    // at flags that may come after --schedule or --unschedule.
    refuseUnschedulable(options);
    if (options.check && options.newReport) {
        refuse(QStringLiteral("--check と --new は一緒には使えません。"));
    }
    if (options.json && (options.list || options.newReport)) {
        refuse(QStringLiteral("--json は --list・--new とは一緒に使えません。"));
    }
    checkMailOptions(options);
    if (!options.table.isEmpty() && !options.newReport) {
        refuse(QStringLiteral("--table は --new と一緒に使ってください。"));
    }
    // A call for help needs no folder. The checks above have been made by then, so --help does not
    // excuse a combination they refuse.
    if (!options.help && options.reportFolder.isEmpty()) {
        refuse(QStringLiteral("レポートフォルダーを指定してください。"));
    }
    return options;
}

// One literal holds the whole text twice, first in Japanese and then in English, and the compiler
// joins the pieces without adding line ends, so each line needs its own \n. A new option or exit
// status has to be added to both halves as well as to the parser; nothing here ties the text to
// the branches above.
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
        "  -o, --output ファイル   出力先（省略時は MAIN.INI の [OUTPUT] FILE_NAME、なければ\n"
        "                          ドキュメントフォルダーに「<画面のタイトル> 日付-時刻.xlsx」）。\n"
        "                          {yyyyMMdd} {yyyy-MM} {HHmmss} などは実行開始の日時になり、\n"
        "                          ない途中のフォルダーは作ります（例: 売上_{yyyyMMdd}.xlsx）。\n"
        "                          名前が .csv で終われば CSV、.xlsx ならブック、ほかは\n"
        "                          MAIN.INI の FORMAT\n"
        "  --encoding 名前         CSV の文字コード: UTF-8（BOM 付き）・UTF-8-NOBOM・CP932\n"
        "                          （MAIN.INI の ENCODING の代わり）\n"
        "  --set 番号=値           条件 番号（MAIN.INI の CONTROL 番号）の値。繰り返し可\n"
        "                          （チェックリストは繰り返した値をすべてチェック）\n"
        "  --list                  条件の一覧（番号・種類・タブ・見出し・値）を表示\n"
        "                          （ITEM_SQL の一覧は --set の値で接続して読み込みます）\n"
        "  --check                 実行せずにフォルダーを確かめる（MAIN.INI の全項目、\n"
        "                          CONNECT.INI、接続、PRINT.SQL の準備、? と条件の対応、\n"
        "                          結果の列とブックでの書き方）。印刷できれば 0、できなければ 1\n"
        "  --json                  実行の結果（--check ではその結果）を JSON で標準出力の\n"
        "                          最後の行に出す（項目は docs/run-result.md）\n"
        "  --mail-to アドレス      出力したブックを sendmail でこのアドレスに送る。繰り返し可\n"
        "  --mail-from アドレス    メールの差出人（省略時は sendmail に任せる）\n"
        "  --mail-on-failure       失敗したときはエラーの内容を --mail-to に送る\n"
        "  --new                   フォルダーに動く雛形のレポートを作る（MAIN.INI・\n"
        "                          PRINT.SQL・CONNECT.INI・joken へのリンク）\n"
        "  --table テーブル        --new のクエリが読むテーブル（省略時は最初のテーブル）\n"
        "  --dsn データソース      CONNECT.INI の DSN の代わりに使う（--new では接続先）\n"
        "  --uid ユーザー          CONNECT.INI の UID の代わりに使う\n"
        "  --password-stdin        パスワードを標準入力の1行目から読む\n"
        "                          （省略時は保護して保存されたパスワード）\n"
        "  --timeout 秒            接続とクエリを待つ上限（CONNECT.INI の TIMEOUT の代わり。\n"
        "                          0 は上限なし）\n"
        "  --schedule 日時         実行せずに、この日時（systemd の OnCalendar の書き方、\n"
        "                          例 \"Mon..Fri 07:00\"）にレポートを実行する systemd の\n"
        "                          ユーザー タイマーを作る。ほかのオプションは予定の実行に渡す\n"
        "                          （--password-stdin は使えない）\n"
        "  --unschedule            --schedule で作ったタイマーを消す\n"
        "  -q, --quiet             進み具合を表示しない\n"
        "  -h, --help              この説明\n"
        "\n"
        "終了コード: 0 出力した（--check: 印刷できる、--new: 作った） / 1 --check: 印刷できない /\n"
        "            2 引数の誤り / 3 条件が正しくない / 4 接続できない / 5 クエリの失敗 /\n"
        "            6 ブックの出力の失敗 /\n"
        "            7 --new: レポートは作ったが、パスワードを保存できなかった /\n"
        "            8 別の実行が同じファイルを書き込み中（何もしていない） /\n"
        "            9 ブックは出力したが、メールを送れなかった /\n"
        "            130 (SIGINT)・143 (SIGTERM) で中止（ブックは残さない）\n"
        "\n"
        "Usage: joken-batch [options] REPORT_FOLDER\n"
        "\n"
        "Reads MAIN.INI, PRINT.SQL and CONNECT.INI of the report folder and writes the\n"
        "report to an .xlsx file without a window. Conditions take their initial values\n"
        "(DEFAULT, else today's date, \"0\", the first list entry, empty text) unless set\n"
        "with --set; values the window remembers (REMEMBER=1) are not used.\n"
        "\n"
        "  -o, --output FILE       where to write (default: MAIN.INI's [OUTPUT] FILE_NAME, else\n"
        "                          the documents folder, \"<window caption> YYYYMMDD-HHMMSS.xlsx\");\n"
        "                          {yyyyMMdd}, {yyyy-MM}, {HHmmss}, ... become the run's start,\n"
        "                          missing folders are made (e.g. sales_{yyyyMMdd}.xlsx); a name\n"
        "                          ending in .csv writes CSV, .xlsx a workbook, else MAIN.INI's FORMAT\n"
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
        "  --json                  the run's result (with --check: the check's) as JSON,\n"
        "                          the last line on standard output (docs/run-result.md)\n"
        "  --mail-to ADDRESS       mail the workbook through sendmail; repeatable\n"
        "  --mail-from ADDRESS     the mail's sender (default: sendmail's own)\n"
        "  --mail-on-failure       mail the errors to --mail-to when the run fails\n"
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
        "  --schedule CALENDAR     run nothing: write a systemd user timer that runs the\n"
        "                          report at CALENDAR (systemd's OnCalendar syntax, e.g.\n"
        "                          \"Mon..Fri 07:00\"); the other options go to the scheduled\n"
        "                          run (not --password-stdin)\n"
        "  --unschedule            remove the timer that --schedule wrote\n"
        "  -q, --quiet             no progress on standard error\n"
        "  -h, --help              this text\n"
        "\n"
        "Exit status: 0 written (--check: can run; --new: made); 1 --check: cannot run;\n"
        "             2 bad arguments; 3 a condition refused; 4 connection failed;\n"
        "             5 query failed; 6 workbook failed;\n"
        "             7 --new: the report was made but the password could not be kept;\n"
        "             8 another run is writing the same file (nothing ran);\n"
        "             9 written, but the mail could not be handed over;\n"
        "             130/143 stopped by SIGINT/SIGTERM (no file is left)\n");
}

} // namespace joken::batch
