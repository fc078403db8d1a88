#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

namespace joken {

// Widgets of one kind by number, as MAIN.INI numbers its controls. Number 0
// is a hidden pattern: every widget loaded later starts as a copy of its
// settings, on its parent, hidden.
template <class W> class NumberedWidgets
{
public:
    // Makes a new widget with the pattern's settings on the given parent.
    using Copier = std::function<W*(const W& pattern, QWidget* parent)>;

    NumberedWidgets(W* pattern, Copier copy)
        : m_copy(std::move(copy))
    {
        pattern->hide();
        m_elements[0] = pattern;
    }

    // Element i, or nullptr when it was never loaded.
    W* at(int i) const
    {
        const auto it = m_elements.find(i);
        return it == m_elements.end() ? nullptr : it->second.data();
    }
    W* pattern() const { return at(0); }

    // Loads element i (i >= 1, not loaded yet) as a copy of the pattern.
    W* load(int i)
    {
        W* t = pattern();
        W* w = m_copy(*t, t->parentWidget());
        w->hide();
        m_elements[i] = w;
        return w;
    }

    // The loaded indexes, the pattern's 0 included, in increasing order.
    QList<int> indexes() const
    {
        QList<int> out;
        for (const auto& [i, w] : m_elements) {
            if (w) {
                out << i;
            }
        }
        return out;
    }

    // Deletes every element, the pattern too. The array is of no use afterwards.
    void destroyAll()
    {
        for (auto it = m_elements.rbegin(); it != m_elements.rend(); ++it) {
            delete it->second.data();
        }
        m_elements.clear();
    }

private:
    Copier m_copy;
    std::map<int, QPointer<W>> m_elements;
};

} // namespace joken
