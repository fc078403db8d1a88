/*
 * Fills in the format and the encoding of a run only where target has none yet; "OUT.CSV" with no
 * format set becomes Csv, whatever the plan's format is.
 */
#include "core/report/FileFormat.h"

namespace joken {

void chooseFileFormat(WorkbookOptions& target, const WorkbookPlan& plan)
{
    if (!target.format) {
        if (target.outputPath.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
            target.format = spreadsheet::OutputFormat::Csv;
        } else if (target.outputPath.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) {
            target.format = spreadsheet::OutputFormat::Xlsx;
        } else {
            target.format = plan.format;
        }
    }
    if (!target.encoding) {
        target.encoding = plan.encoding;
    }
}

} // namespace joken
