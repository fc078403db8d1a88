#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

namespace joken {

// An indexed set of widgets of one kind. Element 0 is the hidden template;
// every element loaded later starts as a copy of the template's settings, on
// the template's parent, hidden.
template <class W> class ControlArray
{
public:
    // Makes a new widget with the template's settings on the given parent.
    using Copier = std::function<W*(const W& templ, QWidget* parent)>;

    ControlArray(W* templ, Copier copy)
        : m_copy(std::move(copy))
    {
        templ->hide();
        m_elements[0] = templ;
    }

    // Element i, or nullptr when it was never loaded.
    W* at(int i) const
    {
        const auto it = m_elements.find(i);
        return it == m_elements.end() ? nullptr : it->second.data();
    }
    W* templ() const { return at(0); }

    // Loads element i (i >= 1, not loaded yet) as a copy of the template.
    W* load(int i)
    {
        W* t = templ();
        W* w = m_copy(*t, t->parentWidget());
        w->hide();
        m_elements[i] = w;
        return w;
    }

    // The loaded indexes, the template's 0 included, in increasing order.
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

    // Deletes every element, the template too. The array is of no use afterwards.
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
