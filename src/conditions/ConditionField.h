#pragma once

#include <QLineEdit>

namespace joken {

// The number field and the date field of the condition window.
class ConditionField : public QLineEdit
{
    Q_OBJECT
public:
    enum class Kind { Number, Date };

    ConditionField(Kind kind, QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace joken
