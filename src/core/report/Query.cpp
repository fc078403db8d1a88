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

odbc::ParameterValue conditionParameter(const ConditionControlDefinition& control, const ConditionValue& value)
{
    if (control.kind == ConditionKind::Combo && control.hasItemAll && value.listIndex == 0) {
        return std::nullopt; // "every one": a query's COALESCE(?, column) drops the condition
    }
    return blankToNull(control.kind == ConditionKind::Date ? slashedDate(value.text) : value.text);
}

std::vector<odbc::ParameterValue> queryParameters(
    const ConditionDefinition& definition, const ConditionValues& values)
{
    std::vector<odbc::ParameterValue> parameters;
    for (const ConditionControlDefinition& c : definition.controls) {
        if (!takesMarker(c.kind)) {
            continue;
        }
        parameters.push_back(conditionParameter(c, values.at(c.index)));
    }
    return parameters;
}

std::vector<odbc::ParameterValue> listParameters(
    const ConditionDefinition& definition, const ConditionControlDefinition& list, const ConditionValues& values)
{
    std::vector<odbc::ParameterValue> parameters;
    parameters.reserve(static_cast<std::size_t>(list.itemParams.size()));
    for (const int index : list.itemParams) {
        if (index >= 1 && index <= definition.controls.size()) {
            parameters.push_back(conditionParameter(definition.controls.at(index - 1), values.at(index)));
        } else {
            parameters.push_back(std::nullopt);
        }
    }
    return parameters;
}

} // namespace joken
