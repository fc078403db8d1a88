#pragma once

#include "app/conditions/CheckListBox.h"
#include "app/conditions/ConditionField.h"
#include "app/conditions/NumberedWidgets.h"
#include "app/conditions/PageFrame.h"
#include "app/conditions/TabFrame.h"
#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"
#include "core/definition/ControlPlacement.h"

#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QRegion>
#include <unordered_map>

namespace joken {

class DateCalendar;

// The condition part of the main window: the tab strip (tabFrame()), one
// page per tab (page(n)) and the condition controls (label(i), list(i),
// textField(i), numberField(i), dateField(i), checkList(i)), all on the window's client
// area. Number 0 of every kind is a hidden pattern that the others copy. Sizes in MAIN.INI are
// twips; widgets are placed in pixels.
class ConditionForm : public QObject
{
    Q_OBJECT
public:
    explicit ConditionForm(QWidget* clientArea);
    ~ConditionForm() override;

    TabFrame* tabFrame() const { return m_tabFrame; }
    QFrame* page(int n) const;
    QLabel* label(int i) const { return m_labels.at(i); }
    QComboBox* list(int i) const { return m_combos.at(i); }
    QLineEdit* textField(int i) const { return m_texts.at(i); }
    ConditionField* numberField(int i) const { return m_numbers.at(i); }
    ConditionField* dateField(int i) const { return m_dates.at(i); }
    CheckListBox* checkList(int i) const { return m_checkLists.at(i); }
    // The calendar of date field i (its button sits right of the field).
    DateCalendar* calendarOf(int i) const;

    // The tab count of the strip, the selected tab (1-based, 0 for none) and
    // the key of tab n ("KEY" and n).
    int tabCount() const;
    int selectedTab() const;
    QString tabKey(int n) const;

    // Deletes the tab strip, the pages and every control (templates too),
    // for a form that another takes the place of. The form is of no use afterwards.
    void deleteWidgets();

    // Steps of the build.
    void removeAllTabs();
    // Adds tab n (the next one) and its page, a hidden copy of the template page.
    void addTab(int n, const QString& caption);
    // Creates the control of a CONTROLi section on its page; a type word that
    // names no control creates nothing. Date fields start with `today`.
    void loadControl(const ConditionControlDefinition& control, const QString& today);
    // Creates every control of `definition` where `placement` puts it (the
    // placement of that definition); pages placed automatically are told
    // how tall their controls stand, so that they scroll when less tall.
    void loadControls(
        const ConditionDefinition& definition, const ControlPlacement& placement, const QString& today);

    // Shows the page of the selected tab and hides the others; every page is
    // raised above the tab strip. Throws joken::Error when no tab is selected.
    void showSelectedTab();
    // Places the page in front again after the window's layout changed.
    void layOutPages() { keepCaptionsUncovered(); }

    // Gives control i the value a user could have left in it: a list the
    // entry of that text (nothing changes when there is none), a field the
    // text. A label or a missing control takes nothing.
    void setConditionValue(int index, const ConditionValue& value);
    // The entry each list should show once it holds it (a remembered entry
    // of a list filled later); the empty text for none.
    void setWantedEntries(QHash<int, QString> entries) { m_wantedEntries = std::move(entries); }
    QString wantedEntry(int index) const { return m_wantedEntries.value(index); }

    // The values of the controls of `definition` as they stand.
    ConditionValues values(const ConditionDefinition& definition) const;
    // The value text of control i: a list's selected entry text, a field's
    // text. Throws joken::Error when there is no such control.
    QString conditionText(int index) const;
    // The selected position of list i, -1 when nothing is selected.
    int comboSelectedIndex(int index) const;
    // Selects tab n (1-based) as the user's click would, showing its page.
    // Throws joken::Error when there is no such tab.
    void selectTab(int tab);
    // Lists filled from the database. While a fill runs, list i shows only
    // 「読み込み中…」 and takes no input.
    void showListLoading(int index);
    bool isListLoading(int index) const;
    // Puts `entries` into list i in one go and chooses `wanted` when it is
    // among them, else the first entry (nothing for no entries); the list
    // takes input again. Gives the entry chosen.
    QString setListEntries(int index, const QStringList& entries, const QString& wanted);

    // Gives control i the focus (a number or date field puts its caret at
    // the end). Throws joken::Error when the control cannot take the focus.
    void focusCondition(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a page holds beyond its frame: the topmost control's y (for the
    // room under the tab captions), and the layer new controls go on once
    // the page holds many.
    struct PageContents
    {
        int controls = 0;
        int top = 0;
        QWidget* layer = nullptr;
        int inLayer = 0;
        QRegion layerArea;
    };

    void keepCaptionsUncovered();
    void loadControlAt(const ConditionControlDefinition& control, const QString& today, int left, int top);
    void placePage(int n, const QRect& captions);
    QRect captionsArea() const;
    QWidget* conditionControl(int index) const;
    void moveOntoPage(QWidget* control, int page, int left, int top, QWidget* beside = nullptr);

    QWidget* m_clientArea;
    TabFrame* m_tabFrame;
    NumberedWidgets<PageFrame> m_frames;
    NumberedWidgets<QLabel> m_labels;
    NumberedWidgets<QComboBox> m_combos;
    NumberedWidgets<QLineEdit> m_texts;
    NumberedWidgets<ConditionField> m_numbers;
    NumberedWidgets<ConditionField> m_dates;
    NumberedWidgets<CheckListBox> m_checkLists;
    std::unordered_map<int, PageContents> m_pageContents;
    QHash<int, QString> m_wantedEntries;
    QHash<int, QStringList> m_wantedTicks; // a multi-choice list's starting ticks, until its query fills it
    bool m_autoLayout = false; // pages follow the template's size and may scroll
    // The caption of the last label loaded on each page: what a screen
    // reader names the controls after it by (controls load in index order).
    std::unordered_map<int, QString> m_lastLabel;
};

} // namespace joken
