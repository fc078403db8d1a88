#include "platform/spreadsheet/Spreadsheet.h"
