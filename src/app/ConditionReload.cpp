/*
 * Rebuilds the condition form from a re-read definition by building a second form beside the
 * current one and swapping it in once complete. The old definition, values and selected tab are
 * taken first, because loading replaces the definition they belong to. The new form gets its tabs,
 * then its controls with defaults, then the old values that fit. An error while building discards
 * the half-made form, puts the old definition back into the run and shows a message.
 */
#include "app/ConditionReload.h"

#include "app/MainWindow.h"
#include "app/conditions/ConditionForm.h"
#include "core/definition/ConditionDefinition.h"
#include "core/definition/DateText.h"
#include "core/report/ReportRun.h"
#include "platform/Error.h"
#include "platform/ui/MessageBox.h"

#include <exception>

namespace joken {
namespace {

const ConditionControlDefinition* controlOf(const ConditionDefinition& d, int index)
{
    // Control numbers start at 1, the list at 0: with 5 controls, 5 gives at(4), while 0 and 6
    // give null.
    return index >= 1 && index <= d.controls.size() ? &d.controls.at(index - 1) : nullptr;
}

// Gives the new form's controls the old values that still fit.
void keepValues(ConditionForm& form, const ConditionDefinition& before, const ConditionValues& values,
    const ConditionDefinition& after)
{
    for (const ConditionControlDefinition& c : after.controls) {
        const ConditionControlDefinition* old = controlOf(before, c.index);
        if (!old || old->kind != c.kind) {
            continue;
        }
        const QString value = values.text(c.index);
        switch (c.kind) {
        case ConditionKind::Combo:
            // An entry missing from the new list gives -1, and the choice made when the control
            // was loaded stays.
            if (const int at = c.items.indexOf(value); at >= 0) {
                form.list(c.index)->setCurrentIndex(at);
            }
            break;
        case ConditionKind::Text:
        case ConditionKind::Number:
            // A maxLength of 0 means no limit. With 5, a value of 6 characters is dropped whole
            // rather than cut, so the control keeps its starting text.
            if (c.maxLength == 0 || value.size() <= c.maxLength) {
                (c.kind == ConditionKind::Text ? static_cast<QLineEdit*>(form.textField(c.index))
                                               : form.numberField(c.index))
                    ->setText(value);
            }
            break;
        case ConditionKind::Date:
            form.dateField(c.index)->setText(value);
            break;
        case ConditionKind::Label:
        case ConditionKind::None:
            break;
        }
    }
}

// The lists' wanted entries of the old form, for the lists that are still there.
QHash<int, QString> rememberedEntriesStill(const ConditionForm& form, const ConditionDefinition& after)
{
    QHash<int, QString> entries;
    for (const ConditionControlDefinition& c : after.controls) {
        // Reads the old form, so this must run before that form is replaced.
        if (c.kind == ConditionKind::Combo && !form.wantedEntry(c.index).isEmpty()) {
            entries.insert(c.index, form.wantedEntry(c.index));
        }
    }
    return entries;
}

} // namespace

bool reloadConditionForm(MainWindow& window, ReportRun& run)
{
    const ConditionDefinition before = run.definition();
    const ConditionValues values = window.conditionForm().values(before);
    const int selected = window.conditionForm().selectedTab();

    QString description;
    try {
        // Throws before anything changes; the definition loaded before stays.
        const ConditionDefinition& after = run.loadDefinition();
        const QString today = todayAsDateDigits();
        auto* fresh = new ConditionForm(window.clientArea());
        try {
            for (int n = 1; n <= after.tabCount; ++n) {
                // Tabs are numbered from 1, their captions from 0.
                fresh->addTab(n, after.tabCaptions.at(n - 1));
            }
            // New controls start with their defaults; kept ones with their values below.
            const ConditionValues start = run.initialValues();
            for (const ConditionControlDefinition& c : after.controls) {
                fresh->loadControl(c, today);
                if (c.hasDefault) {
                    fresh->setConditionValue(c.index, start.at(c.index));
                }
            }
            fresh->setWantedEntries(rememberedEntriesStill(window.conditionForm(), after));
            // Has to follow the loop above, or the defaults would overwrite the kept values.
            keepValues(*fresh, before, values, after);
            // With tab 3 selected before and only 2 tabs now, the new form's own initial tab
            // stays.
            if (selected >= 1 && selected <= after.tabCount) {
                fresh->tabFrame()->setCurrentIndex(selected - 1);
            }
            fresh->showSelectedTab();
        } catch (...) {
            // The window has not taken the new form over yet, so it is deleted here; the rethrow
            // leads to the handlers below, which word the message.
            fresh->deleteWidgets();
            delete fresh;
            throw;
        }
        window.setCaption(after.caption);
        window.replaceConditionForm(fresh);
        window.setOuterHeight(after.height);
        window.setOuterWidth(after.width);
        return true;
    } catch (const Error& e) {
        description = e.description();
    } catch (const std::exception& e) {
        description = QString::fromLocal8Bit(e.what());
    }
    // The build may have failed after the file was read: the report keeps
    // the definition the window shows.
    run.restoreDefinition(before);
    ui::showError(description + QLatin1Char('\n')
        + QStringLiteral("MAIN.INI を読み直せませんでした。直して保存し直すまで、前の条件画面のままです。"));
    return false;
}

} // namespace joken
