#pragma once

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
    QStringList items; // COMBO, in list order (ITEM_TEXTk)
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
    qint16 tabCount = 0; // T
    QStringList tabCaptions; // tab n at [n - 1]
    qint16 controlCount = 0; // M as read (a negative count reads as no controls)
    QList<ConditionControlDefinition> controls; // control i at [i - 1]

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
// list without entries, a negative width or length limit, and last a window
// without tabs. The description is the runtime's words followed by the
// file, section, key and value concerned. Then the lists' ITEM_PARAMS are
// checked as a whole: each must name a condition that has a value, not the
// list itself, and no lists may name each other round in a circle.
ConditionDefinition loadConditionDefinition(const QString& mainIniPath);

} // namespace joken
