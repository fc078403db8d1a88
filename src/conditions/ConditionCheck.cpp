#include "conditions/ConditionCheck.h"

#include "conditions/ConditionField.h"
#include "conditions/ConditionState.h"
#include "conditions/Conversions.h"
#include "conditions/DateText.h"
#include "platform/Error.h"
#include "platform/ui/MessageBox.h"
#include "settings/Profile.h"

namespace joken {
namespace {

// The warning for a control whose value cannot be used, or the empty text.
QString failure(ConditionView& view, int index, const QString& type)
{
    if (type == QLatin1String("COMBO")) {
        if (view.comboSelectedIndex(index) < 0) {
            return QStringLiteral("出力条件を指定してください。");
        }
    } else if (type == QLatin1String("NUMBER")) {
        if (!IsNumeric(view.conditionText(index))) {
            return QStringLiteral("数値として正しくありません。");
        }
    } else if (type == QLatin1String("DATE")) {
        if (!IsValidDate8(view.conditionText(index))) {
            return QStringLiteral("日付として正しくありません。");
        }
    }
    return {};
}

} // namespace

bool ValidateConditions(ConditionView& view)
{
    const int count = gControlCount;
    for (int index = 1; index <= count; ++index) {
        const QString message = failure(view, index, gControlTypes.value(index));
        if (!message.isEmpty()) {
            ui::showWarning(message);
            FocusCondition(view, static_cast<qint16>(index));
            return false;
        }
    }
    return true;
}

void FocusCondition(ConditionView& view, qint16 index)
{
    const QString section = QStringLiteral("CONTROL%1").arg(index);
    const QString key = QStringLiteral("TAB");
    // Read now: the file may have been edited since the window was built.
    const QString value = GetIniValue(gMainIniPath, section, key);
    qint16 tab = 0;
    try {
        tab = CInt(value);
    } catch (const Error& e) {
        throw Error(
            QStringLiteral("%1\n(%2 [%3] %4=%5)").arg(e.description(), gMainIniPath, section, key, value));
    }
    // The user was warned already; the field that held the focus must not
    // warn a second time about being left.
    ConditionField::LeaveCheckSuspension quiet;
    view.selectTab(tab);
    view.focusCondition(index);
}

} // namespace joken
