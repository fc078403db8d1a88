#pragma once

#include <QListWidget>
#include <QStringList>

namespace joken {

// A multi-choice list of the condition window: one tick box per entry.
// Space ticks or unticks the current entry, the arrow keys move, a click on
// the box ticks. Nothing is ticked at first.
class CheckListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit CheckListBox(QWidget* parent = nullptr);

    // Puts `entries` in place of the list's entries; an entry that was
    // there before keeps its tick.
    void setEntries(const QStringList& entries);
    QStringList entries() const;

    // The ticked entries, in list order.
    QStringList checkedEntries() const;
    // Ticks exactly the entries named (the others are unticked).
    void setCheckedEntries(const QStringList& checked);
};

} // namespace joken
