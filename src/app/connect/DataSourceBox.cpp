#include "app/connect/DataSourceBox.h"

#include <QCompleter>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>

namespace joken {

DataSourceBox::DataSourceBox(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert); // the list is the driver manager's alone
    // Matching as written: leaving the box must not turn a typed "sales"
    // into the listed "SALES" (the box picks a list entry that matches its text).
    completer()->setCaseSensitivity(Qt::CaseSensitive);
}

void DataSourceBox::keyPressEvent(QKeyEvent* event)
{
    // The line edit would hand Enter to its inline completion first: with
    // text selected up to the end, it puts the completer's current name in
    // place of the text and keeps the key, so the default button is not
    // pressed (a selected "NOPE" became the first listed name).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        QGuiApplication::inputMethod()->commit();
        event->ignore(); // up to the dialog and its default button
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace joken
