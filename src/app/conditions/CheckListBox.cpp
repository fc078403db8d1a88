/*
 * Keeps the ticks in the list items themselves, with no second record, and matches entries by
 * exact text. Entries must therefore be filled in before they can be ticked.
 */
#include "app/conditions/CheckListBox.h"

#include <QSet>

namespace joken {

CheckListBox::CheckListBox(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true); // a long list is laid out without measuring every entry
    setSpacing(2); // tick boxes of two entries do not touch
}

void CheckListBox::setEntries(const QStringList& entries)
{
    // Read before clear() deletes the items and their ticks. With B ticked in A, B, a refill with
    // B, C leaves B ticked; a ticked entry that drops out is forgotten.
    const QStringList ticked = checkedEntries();
    clear();
    for (const QString& entry : entries) {
        auto* item = new QListWidgetItem(entry, this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked.contains(entry) ? Qt::Checked : Qt::Unchecked);
    }
    if (count() > 0) {
        // NoUpdate makes the first entry current, so keys have a starting point, without selecting
        // it.
        setCurrentRow(0, QItemSelectionModel::NoUpdate);
    }
}

QStringList CheckListBox::entries() const
{
    QStringList out;
    for (int row = 0; row < count(); ++row) {
        out << item(row)->text();
    }
    return out;
}

QStringList CheckListBox::checkedEntries() const
{
    QStringList out;
    for (int row = 0; row < count(); ++row) {
        if (item(row)->checkState() == Qt::Checked) {
            out << item(row)->text();
        }
    }
    return out;
}

void CheckListBox::setCheckedEntries(const QStringList& checked)
{
    // Names not in the list are ignored.
    const QSet<QString> wanted(checked.begin(), checked.end());
    for (int row = 0; row < count(); ++row) {
        item(row)->setCheckState(wanted.contains(item(row)->text()) ? Qt::Checked : Qt::Unchecked);
    }
}

} // namespace joken
