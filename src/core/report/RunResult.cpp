/*
 * Turns the result of a run into one compact JSON object for another program to read. Every key is
 * present in every object: an empty report or workbook path and an invalid start time become null,
 * while empty lists stay empty arrays.
 */
#include "core/report/RunResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace joken {
namespace {

QJsonValue textOrNull(const QString& text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

} // namespace

QByteArray runResultJson(const RunResult& result)
{
    QJsonArray sheets;
    for (const auto& [name, rows] : result.sheets) {
        sheets.append(QJsonObject { { QStringLiteral("name"), name }, { QStringLiteral("rows"), rows } });
    }
    // QJsonObject sorts its keys, so the order here is not the order in the output. The start time
    // is given a fixed UTC offset first, because Qt's ISO text of a plain local time carries none.
    // Seconds are rounded by way of whole milliseconds: 1.23456 becomes 1235, then 1.235.
    const QJsonObject object {
        { QStringLiteral("outcome"), result.outcome },
        { QStringLiteral("exit_status"), result.exitStatus },
        { QStringLiteral("retry"), result.retry },
        { QStringLiteral("report"), textOrNull(result.report) },
        { QStringLiteral("started"),
            result.started.isValid() ? QJsonValue(
                result.started.toOffsetFromUtc(result.started.offsetFromUtc()).toString(Qt::ISODateWithMs))
                                     : QJsonValue(QJsonValue::Null) },
        // Milliseconds are plenty, and keep the number short.
        { QStringLiteral("seconds"), static_cast<double>(qRound64(result.seconds * 1000)) / 1000 },
        { QStringLiteral("workbook"), textOrNull(result.workbook) },
        { QStringLiteral("files"), QJsonArray::fromStringList(result.files) },
        { QStringLiteral("sheets"), sheets },
        { QStringLiteral("rows"), result.rows },
        { QStringLiteral("warnings"), QJsonArray::fromStringList(result.warnings) },
        { QStringLiteral("errors"), QJsonArray::fromStringList(result.errors) },
        { QStringLiteral("messages"), QJsonArray::fromStringList(result.messages) },
        { QStringLiteral("mailed_to"), QJsonArray::fromStringList(result.mailedTo) },
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace joken
