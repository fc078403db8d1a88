/*
 * Turns the refusal templateRefusal() gives for the plan's template workbook into one error
 * finding of the report; a plan without a template, or with one that is not refused, adds nothing.
 */
#include "core/check/TemplateCheck.h"

#include "core/report/ReportRun.h"
#include "core/report/TemplateOutput.h"

namespace joken {

void checkTemplate(CheckReport& report, const ReportRun& run, const WorkbookPlan& plan)
{
    if (!plan.templatePlan) {
        return;
    }
    const auto refusal = templateRefusal(*plan.templatePlan, run.mainIniPath());
    if (!refusal) {
        return;
    }
    CheckFinding f;
    f.severity = CheckFinding::Severity::Error;
    f.code = QStringLiteral("template");
    f.place = refusal->place();
    f.message = refusal->description();
    report.findings << f;
}

} // namespace joken
