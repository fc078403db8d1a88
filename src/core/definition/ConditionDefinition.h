#pragma once

#include "core/definition/DateRule.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace joken {

// The five control type words; any other word occupies its index without a control.
enum class ConditionKind { Label, Combo, Text, Number, Date, None };

// The kind that a type word names, compared exactly and case-sensitively.
ConditionKind conditionKindOf(const QString& typeWord);

// Whether a condition of this kind fills a `?` of PRINT.SQL with its value:
// lists, text, number and date fields do; labels and unknown type words
// have no value and take none.
bool takesMarker(ConditionKind kind);

// One CONTROLi section of MAIN.INI. Sizes and positions in twips.
struct ConditionControlDefinition
{
    int index = 0; // i, the condition index
    QString typeWord; // TYPE exactly as read
    ConditionKind kind = ConditionKind::None;
    qint16 top = 0;
    qint16 left = 0;
    qint16 tab = 0; // page number; 0 is the hidden template page
    QString caption; // LABEL
    qint16 width = 0; // COMBO, TEXT, NUMBER
    qint16 maxLength = 0; // TEXT, NUMBER; 0 means no limit
    QStringList items; // COMBO, in list order
    QString defaultValue; // DEFAULT: COMBO, TEXT, NUMBER as the value, DATE as a DateRule formula
    bool hasDefault = false; // DEFAULT is written (and not empty)
};

// MAIN.INI as read, before any widget exists.
struct ConditionDefinition
{
    QString caption;
    float height = 0; // outer size of the window in twips
    float width = 0;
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

// The caption of the label nearest before control `index` on the same tab
// (the lower index closest to it): what the author reads beside the
// condition. The empty text when there is none or no such control.
QString labelBefore(const ConditionDefinition& definition, int index);

// Reads MAIN.INI key by key, in the order in which the window is built, and
// throws joken::Error at the first value that would stop the build there: a
// number that does not convert, a control on a page that does not exist, a
// list without entries, a negative width or length limit, a DEFAULT the
// control cannot start with, a fiscal month, closing day or REMEMBER that is
// none, and last a window without tabs. The description is the runtime's words followed by the
// file, section, key and value concerned.
ConditionDefinition loadConditionDefinition(const QString& mainIniPath);

} // namespace joken
