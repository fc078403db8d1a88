#include "conditions/ConditionDefinition.h"
