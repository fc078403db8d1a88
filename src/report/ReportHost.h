#pragma once

#include <QString>

namespace joken {

// What a report run needs of its front end besides the condition values.
class ReportHost
{
public:
    virtual ~ReportHost() = default;

    // The status-bar text ("印刷しています...", then the empty text).
    virtual void setStatusText(const QString& text) = 0;
    // Off while the workbook is written: the window takes no input.
    virtual void setInteractive(bool interactive) = 0;
    // Rows written so far; called often, the host decides how often to repaint.
    virtual void rowsWritten(qint64 rows) = 0;
    // The report's title (the window caption), used to name the workbook.
    virtual QString reportCaption() const = 0;
};

} // namespace joken
