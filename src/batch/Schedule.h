#pragma once

#include "batch/BatchOptions.h"

namespace joken::batch {

// joken-batch --schedule: checks the calendar, writes the report's systemd
// user service and timer, and prints the systemctl command that enables
// them (it does not run it). Gives the exit status.
int scheduleReport(const BatchOptions& options);

// joken-batch --unschedule: removes the report's units and the timer's
// enabling link, and prints the systemctl command that stops what is still
// loaded. Gives the exit status.
int unscheduleReport(const BatchOptions& options);

} // namespace joken::batch
