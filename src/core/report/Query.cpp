#include "core/report/Query.h"

#include "core/definition/DateText.h"

namespace joken {

odbc::ParameterValue BlankToNull(const QString& value)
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
        switch (c.kind) {
        case ConditionKind::Combo:
        case ConditionKind::Text:
        case ConditionKind::Number:
            parameters.push_back(BlankToNull(values.text(c.index)));
            break;
        case ConditionKind::Date:
            parameters.push_back(BlankToNull(ToSlashDate(values.text(c.index))));
            break;
        case ConditionKind::Label:
        case ConditionKind::None:
            break;
        }
    }
    return parameters;
}

} // namespace joken
