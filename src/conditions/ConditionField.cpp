#include "conditions/ConditionField.h"

namespace joken {

// Placeholder: the editing behaviour lands with the field work.
ConditionField::ConditionField(Kind kind, QWidget* parent) : QLineEdit(parent), m_kind(kind)
{
    setAlignment(Qt::AlignRight);
}

} // namespace joken
