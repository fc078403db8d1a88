#pragma once

#include <QComboBox>

namespace joken {

// The connect dialog's data-source box: a name typed or picked from the
// machine's list. Completion fills in a listed name while the user types,
// but Enter is never the completer's: it goes to the dialog, which presses
// its default button with the text as it stands.
class DataSourceBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DataSourceBox(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace joken
