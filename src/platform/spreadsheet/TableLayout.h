#pragma once

// What the table style of a sheet needs beyond the plain one: how wide a
// column must be for its texts, and dates as the day numbers a spreadsheet
// program filters and groups by.

#include "platform/values/Value.h"

#include <QStringView>
#include <optional>
#include <string_view>

namespace joken::spreadsheet {

// Column widths in the spreadsheet's character units.
inline constexpr double kNarrowestColumn = 6;
// A long note does not take the whole screen.
inline constexpr double kWidestColumn = 60;
// Room for the filter button beside a header.
inline constexpr double kFilterButtonWidth = 2.5;
// Fitted widths above this in total are printed across the page: about what
// an A4 page holds upright between the default margins when the spreadsheet
// program has no Calibri and takes a wider font.
inline constexpr double kPortraitWidth = 70;

// How many character cells a text takes on the screen: East Asian wide
// characters two, others one; the longest line of a text of several.
int displayWidth(QStringView text);
int displayWidthUtf8(std::string_view text);

// The day number of a date in a spreadsheet program's 1900 date system, for
// dates it shows rightly (1900/03/01 to 9999/12/31); nothing otherwise.
std::optional<double> serialOf(const values::Date& date);
// The same with the time of day as the fraction.
std::optional<double> serialOf(const values::Timestamp& timestamp);

} // namespace joken::spreadsheet
