#pragma once

#include <QString>

namespace joken {

class ConditionForm;
class ReportRun;

// What the builder sets on the window that carries the condition form.
class ConditionWindow
{
public:
    virtual ~ConditionWindow() = default;

    virtual void setCaption(const QString& caption) = 0;
    // Outer sizes in twips (frame included); each change re-lays the window out.
    virtual void setOuterHeight(float twips) = 0;
    virtual void setOuterWidth(float twips) = 0;
    virtual ConditionForm& conditionForm() = 0;
};

// Builds the window from the report's MAIN.INI: caption, size, tabs and
// condition controls, each with its starting value (its DEFAULT, or with
// [FORM] REMEMBER=1 the value of the last written Print that still fits);
// selects the first tab. The run keeps the values of its written Prints from now on. On a definition error shows its
// description, then "INIファイルの設定が正しくありません。", and returns false.
bool buildConditionForm(ConditionWindow& window, ReportRun& run);

} // namespace joken
