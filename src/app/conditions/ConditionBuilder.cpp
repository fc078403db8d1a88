#include "app/conditions/ConditionBuilder.h"

#include "app/conditions/ConditionForm.h"
#include "core/definition/ConditionDefinition.h"
#include "core/definition/DateText.h"
#include "core/report/ReportRun.h"
#include "platform/Error.h"
#include "platform/ui/MessageBox.h"

#include <exception>

namespace joken {

bool buildConditionForm(ConditionWindow& window, ReportRun& run)
{
    // Only the window keeps the values of a written Print.
    run.setRemembersValues(true);
    QString description;
    try {
        // Every date field of one build starts with the same day.
        const QString today = todayAsDateDigits();
        // Read first: a definition error stops the build before any widget
        // is made, at the same key where building would have stopped.
        const ConditionDefinition& d = run.loadDefinition();
        // Defaults, or what the last Print left where the report remembers.
        QHash<int, QString> wantedEntries;
        const ConditionValues start = run.startingValues(&wantedEntries);

        window.setCaption(d.caption);
        window.setOuterHeight(d.height);
        window.setOuterWidth(d.width);

        ConditionForm& form = window.conditionForm();
        form.removeAllTabs();
        for (int n = 1; n <= d.tabCount; ++n) {
            form.addTab(n, d.tabCaptions.at(n - 1));
        }
        for (const ConditionControlDefinition& c : d.controls) {
            form.loadControl(c, today);
            if (c.hasDefault || d.remember) {
                form.setConditionValue(c.index, start.at(c.index));
            }
        }
        form.setWantedEntries(std::move(wantedEntries));

        form.showSelectedTab();
        return true;
    } catch (const Error& e) {
        description = e.description();
    } catch (const std::exception& e) {
        description = QString::fromLocal8Bit(e.what());
    }
    ui::showError(description);
    ui::showError(QStringLiteral("INIファイルの設定が正しくありません。"));
    return false;
}

} // namespace joken
