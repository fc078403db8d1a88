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

std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values)
{
    std::vector<odbc::ParameterValue> parameters;
    for (const ConditionControlDefinition& c : definition.controls) {
        if (!takesMarker(c.kind)) {
            continue;
        }
        const QString text = values.text(c.index);
        parameters.push_back(blankToNull(c.kind == ConditionKind::Date ? slashedDate(text) : text));
    }
    return parameters;
}

} // namespace joken
