#include "core/report/Query.h"

#include "core/definition/DateText.h"

namespace joken {

odbc::ParameterValue blankToNull(const QString& value)
{
    qsizetype end = value.size();
    while (end > 0 && value[end - 1] == QLatin1Char(' ')) {
        --end;
    }
    if (end == 0) {
        return std::nullopt;
    }
    return value.left(end);
}

namespace {

// What one condition puts into the query's markers.
void appendParameters(std::vector<odbc::ParameterValue>& parameters, const ConditionControlDefinition& c,
    const ConditionValues& values)
{
    if (!takesMarker(c.kind)) {
        return;
    }
    const QString text = values.text(c.index);
    parameters.push_back(blankToNull(c.kind == ConditionKind::Date ? slashedDate(text) : text));
}

} // namespace

std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values)
{
    std::vector<odbc::ParameterValue> parameters;
    for (const ConditionControlDefinition& c : definition.controls) {
        appendParameters(parameters, c, values);
    }
    return parameters;
}

std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values, const QList<int>& chosen)
{
    std::vector<odbc::ParameterValue> parameters;
    for (const int index : chosen) {
        if (index >= 1 && index <= definition.controls.size()) {
            appendParameters(parameters, definition.controls[index - 1], values);
        }
    }
    return parameters;
}

} // namespace joken
