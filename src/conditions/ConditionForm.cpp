#include "conditions/ConditionForm.h"
