#pragma once

#include "core/definition/DateRule.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace joken {

// The six control type words; any other word occupies its index without a control.
enum class ConditionKind { Label, Combo, Text, Number, Date, CheckList, None };

// The kind that a type word names, compared exactly and case-sensitively.
ConditionKind conditionKindOf(const QString& typeWord);

// Whether a condition of this kind fills a `?` of PRINT.SQL with its value:
// lists, text, number and date fields do (a multi-choice list one `?` that
// stands for all its ticked entries); labels and unknown type words have no
// value and take none.
bool takesMarker(ConditionKind kind);

// One CONTROLi section of MAIN.INI. Sizes and positions in twips.
struct ConditionControlDefinition
{
    int index = 0; // i, the condition index
    QString typeWord; // TYPE exactly as read
    ConditionKind kind = ConditionKind::None;
    qint16 top = 0;
    qint16 left = 0;
    // False when LAYOUT=AUTO places it: it has neither TOP nor LEFT, or only
    // one of them.
    bool hasPosition = true;
    qint16 tab = 0; // page number; 0 is the hidden template page
    QString caption; // LABEL
    qint16 width = 0; // COMBO, TEXT, NUMBER, CHECKLIST
    qint16 maxLength = 0; // TEXT, NUMBER; 0 means no limit
    QStringList items; // COMBO, CHECKLIST, in list order (ITEM_TEXTk)
    qint16 height = 0; // CHECKLIST
    bool noneCheckedMeansAll = false; // CHECKLIST: NONE_CHECKED=ALL, nothing ticked passes every entry
    QString defaultValue; // DEFAULT: COMBO, TEXT, NUMBER as the value, DATE as a DateRule formula
    bool hasDefault = false; // DEFAULT is written (and not empty)
    // A list filled from the database: ITEM_SQL's rows (first column) follow
    // the ITEM_TEXTk entries; ITEM_PARAMS names the conditions whose values
    // fill its markers, in marker order.
    QString itemSql;
    // ITEM_ALL: an entry placed first that passes NULL when chosen.
    bool hasItemAll = false;
    QString itemAll;
    QList<int> itemParams;
};

// MAIN.INI as read, before any widget exists.
struct ConditionDefinition
{
    QString caption;
    float height = 0; // outer size of the window in twips
    float width = 0;
    // [FORM] LAYOUT=AUTO: controls without TOP and LEFT are placed in rows
    // (placeControls), and an absent HEIGHT or WIDTH follows from the pages.
    bool autoLayout = false;
    bool autoHeight = false;
    bool autoWidth = false;
    qint16 tabCount = 0; // T
    QStringList tabCaptions; // tab n at [n - 1]
    qint16 controlCount = 0; // M as read (a negative count reads as no controls)
    QList<ConditionControlDefinition> controls; // control i at [i - 1]
    int fiscalYearMonth = 4; // [FORM] FISCAL_YEAR_MONTH, 1 to 12
    int closingDay = 0; // [FORM] CLOSING_DAY, 1 to 31 (31: month end); 0 when not written
    bool remember = false; // [FORM] REMEMBER=1: the window starts with the last printed values

    ReportCalendar calendar() const { return ReportCalendar { fiscalYearMonth, closingDay }; }

    // The type record: element 0 empty, element i the TYPE of CONTROLi; no
    // elements at all without controls.
    QStringList typeRecord() const;
};

// Whether a [FORM] LAYOUT value asks for the automatic placement: "AUTO",
// in any letter case, blanks around it allowed.
bool isAutoLayout(const QString& layoutValue);

// The caption of the label nearest before control `index` on the same tab
// (the lower index closest to it): what the author reads beside the
// condition. The empty text when there is none or no such control.
QString labelBefore(const ConditionDefinition& definition, int index);

// Reads MAIN.INI key by key, in the order in which the window is built, and
// throws joken::Error at the first value that would stop the build there: a
// number that does not convert, a control on a page that does not exist, a
// list without entries, a negative width or length limit, a DEFAULT the
// control cannot start with, a fiscal month, closing day or REMEMBER that is
// none, and last a window without tabs. The description is the runtime's
// words followed by the file, section, key and value concerned. Then the
// lists' ITEM_PARAMS are checked as a whole: each must name a condition that
// has a value, not the list itself, and no lists may name each other round
// in a circle.
ConditionDefinition loadConditionDefinition(const QString& mainIniPath);

} // namespace joken
