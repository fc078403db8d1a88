#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"

#include <QString>
#include <optional>

namespace joken {

// The first condition whose value cannot be used, with the warning for it.
struct ConditionRefusal
{
    int index = 0;
    QString warning;
};

// What the window's fields take, the one rule for typed and given values:
// a number or date field takes digits and "." only; a date field holds at
// most 8 characters, a text or number field its MAXLENGTH (0: a line
// edit's own limit, 32767).
inline constexpr int kFieldLengthLimit = 32767;
inline constexpr int kDateFieldLength = 8;
bool isNumberFieldCharacter(QChar c);
int fieldLengthLimit(const ConditionControlDefinition& control);
// Why `control`'s field could not hold `text`; the empty text when it can.
// For a list (one to pick or to tick): `text` must be one of its entries.
QString fieldInputRefusal(const ConditionControlDefinition& control, const QString& text);

// Walks the controls in index order and stops at the first that breaks its
// rule: a list with nothing selected, a multi-choice list with nothing
// ticked (unless NONE_CHECKED=ALL), a number field that holds no number, a
// date field that holds no real date (YYYYMMDD). Nothing: every value can be used.
std::optional<ConditionRefusal> checkConditions(
    const ConditionDefinition& definition, const ConditionValues& values);

} // namespace joken
