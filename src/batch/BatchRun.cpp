#include "batch/BatchRun.h"

#include "batch/BatchConditions.h"
#include "conditions/ConditionCheck.h"
#include "conditions/ConditionDefinition.h"
#include "conditions/ConditionState.h"
#include "connection/ConnectSettings.h"
#include "connection/Connection.h"
#include "platform/Error.h"
#include "platform/ui/MessageBox.h"
#include "report/PrintReport.h"
#include "report/ReportHost.h"
#include "report/WorkbookWriter.h"
#include "settings/Profile.h"
#include "settings/ProgramDirectory.h"
#include "settings/TextFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <iostream>
#include <string>
#include <unistd.h>

namespace joken::batch {
namespace {

void printErr(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

void printOut(const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Every box of the shared procedures becomes a line on standard error; the
// run counts the errors to tell a finished workbook from a broken one.
class BatchPresenter : public ui::StderrPresenter
{
public:
    void present(const ui::Message& message) override
    {
        if (message.kind == ui::MessageKind::Error) {
            ++errors;
        }
        ui::StderrPresenter::present(message);
    }
    int errors = 0;
};

class BatchHost : public ReportHost
{
public:
    BatchHost(QString caption, bool progress) : m_caption(std::move(caption)), m_progress(progress) {}
    ~BatchHost() override
    {
        if (m_shown) {
            std::fputc('\n', stderr);
        }
    }
    BatchHost(const BatchHost&) = delete;
    BatchHost& operator=(const BatchHost&) = delete;

    void setStatusText(const QString&) override {}
    void setInteractive(bool) override {}
    void rowsWritten(qint64 rows) override
    {
        if (!m_progress || (m_timer.isValid() && m_timer.elapsed() < 200)) {
            return;
        }
        m_timer.start();
        const QString line = QStringLiteral("\r%1 行").arg(QLocale(QLocale::English).toString(rows));
        std::fputs(line.toUtf8().constData(), stderr);
        std::fflush(stderr);
        m_shown = true;
    }
    QString reportCaption() const override { return m_caption; }

private:
    QString m_caption;
    bool m_progress;
    bool m_shown = false;
    QElapsedTimer m_timer;
};

QString typeName(const ConditionControlDefinition& c)
{
    return c.typeWord;
}

void listConditions(const ConditionDefinition& definition, const BatchConditions& conditions)
{
    printOut(QStringLiteral("番号\t種類\tタブ\t見出し\t初期値"));
    for (const auto& c : definition.controls) {
        if (c.kind == ConditionKind::Label || c.kind == ConditionKind::None) {
            continue;
        }
        const QString tab = c.tab >= 1 ? definition.tabCaptions.value(c.tab - 1) : QString();
        QString initial = conditions.conditionText(c.index);
        if (c.kind == ConditionKind::Combo) {
            initial += QStringLiteral("（一覧: %1）").arg(c.items.join(QStringLiteral("、")));
        }
        printOut(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                     .arg(c.index)
                     .arg(typeName(c), tab, conditions.labelBefore(c.index), initial));
    }
}

QString readPasswordLine()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    QString password = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return password;
}

struct ConnectionClose
{
    ~ConnectionClose() { CloseConnection(); }
};

} // namespace

int runBatch(const QStringList& arguments)
{
    BatchOptions options;
    try {
        options = parseBatchOptions(arguments);
    } catch (const Error& e) {
        printErr(QStringLiteral("joken-batch: %1\n詳しくは joken-batch --help").arg(e.description()));
        return kBadArguments;
    }
    if (options.help) {
        std::fputs(batchHelpText().toUtf8().constData(), stdout);
        return kWritten;
    }

    const QFileInfo folder(options.reportFolder);
    if (!folder.isDir()) {
        printErr(QStringLiteral("joken-batch: レポートフォルダーがありません: %1").arg(options.reportFolder));
        return kBadArguments;
    }
    setProgramDirectory(folder.absoluteFilePath());

    BatchPresenter presenter;
    ui::setPresenter(&presenter);
    struct Restore
    {
        ~Restore() { ui::setPresenter(nullptr); }
    } restore;

    resetConditionState();
    gMainIniPath = QDir(programDirectory()).filePath(QStringLiteral("MAIN.INI"));
    ConditionDefinition definition;
    try {
        definition = LoadConditionDefinition(gMainIniPath);
    } catch (const Error& e) {
        ui::showError(e.description());
        ui::showError(QStringLiteral("INIファイルの設定が正しくありません。"));
        return kBadArguments;
    }
    gControlTypes = definition.typeRecord();
    gControlCount = static_cast<qint16>(definition.controls.size());
    gTabCount = definition.tabCount;

    BatchConditions conditions(definition);
    if (options.list) {
        listConditions(definition, conditions);
        return kWritten;
    }
    try {
        for (auto it = options.settings.cbegin(); it != options.settings.cend(); ++it) {
            conditions.set(it.key(), it.value());
        }
    } catch (const Error& e) {
        printErr(QStringLiteral("joken-batch: %1").arg(e.description()));
        return kBadArguments;
    }

    try {
        if (!ValidateConditions(conditions)) {
            const int i = conditions.refusedIndex();
            printErr(QStringLiteral("条件 %1（%2）の値「%3」は使えません。")
                         .arg(i)
                         .arg(conditions.labelBefore(i), conditions.conditionText(i)));
            return kConditionRefused;
        }
    } catch (const Error& e) {
        ui::showError(e.description());
        return kConditionRefused;
    }

    gConnectIniPath = ConnectIniPathIn(programDirectory());
    ConnectSettings settings;
    if (FileExists(gConnectIniPath)) {
        settings = LoadConnectSettings(gConnectIniPath);
    } else if (!options.dsn) {
        printErr(QStringLiteral("エラー: 接続先がわかりません。CONNECT.INI がないときは --dsn を指定してください。"));
        return kConnectionFailed;
    }
    if (options.dsn) {
        settings.dsn = *options.dsn;
    }
    if (options.uid) {
        settings.uid = *options.uid;
    }
    if (options.passwordFromStdin) {
        settings.pwd = readPasswordLine();
    }
    gConnected = false;
    gConnection = std::make_unique<odbc::Connection>();
    ConnectionClose closeAtEnd;
    if (!OpenConnection(settings.dsn, settings.uid, settings.pwd)) {
        return kConnectionFailed;
    }
    gConnected = true;

    odbc::Recordset recordset;
    const int errorsBefore = presenter.errors;
    const QString sql = ReadTextFile(PrintSqlPath());
    if (presenter.errors != errorsBefore || !PrepareQuery(conditions, recordset, sql)) {
        return kQueryFailed;
    }

    BatchHost host(definition.caption, !options.quiet && isatty(STDERR_FILENO));
    WorkbookOptions workbook;
    workbook.open = false;
    if (!options.outputFile.isEmpty()) {
        workbook.outputPath = QFileInfo(options.outputFile).absoluteFilePath();
    }
    const int errorsBeforeWrite = presenter.errors;
    const QString written = WriteWorkbook(recordset, host, workbook);
    if (written.isEmpty() || presenter.errors != errorsBeforeWrite) {
        if (!written.isEmpty()) {
            printErr(QStringLiteral("途中までのブック: %1").arg(written));
        }
        return kWorkbookFailed;
    }
    printOut(written);
    return kWritten;
}

} // namespace joken::batch
