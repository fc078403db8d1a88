#pragma once

#include "core/check/MainIniChecker.h"

#include <QJsonArray>
#include <QStringList>

namespace joken::check {

// [FORM] LAYOUT: AUTO or nothing. True for AUTO.
bool checkLayout(MainIniChecker& ini);

// With LAYOUT=AUTO, over the loaded definition: controls placed by their own
// TOP and LEFT that cover others, pages that need more rows than the window
// shows, rows wider than a page of the given WIDTH.
void checkPlacement(MainIniChecker& ini, const ConditionDefinition& definition, const FormSize& form);

// Where each control of an automatically placed definition landed, as text
// lines for a person (tab, row, LEFT and TOP) and as JSON for tools.
QStringList placementLines(const ConditionDefinition& definition);
QJsonArray placementJson(const ConditionDefinition& definition);

} // namespace joken::check
