/*
 * Gives Qt's accessibility layer an object tree over a TabStrip, whose tabs are painted and have
 * no widgets of their own. The factory wraps the strip in a StripAccessible, which makes a
 * TabAccessible for a tab when it is asked for and registers it with Qt. The map from index to id
 * lets later calls find the same object, and the destructor deletes by those ids. Captions,
 * positions and selection are read from the strip at the time of the call, so no copy can go
 * stale.
 */
#include "app/conditions/TabStripAccessible.h"

#include "app/conditions/TabStrip.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QToolButton>
#include <unordered_map>

namespace joken {
namespace {

// A caption as it is read out: "&B" is the mnemonic B, "&&" a "&".
QString withoutMnemonic(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            // Steps over the "&" and copies what follows unseen, so "A&&B&C" becomes "A&BC". A
            // lone "&" at the very end has nothing to mark and is kept.
            ++i;
        }
        out += caption[i];
    }
    return out;
}

// A tab known by strip and index, with no QObject behind it, which is why object() is null and Qt
// cannot tie its lifetime to one.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabAccessible(TabStrip* strip, int index)
        : m_strip(strip)
        , m_index(index)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the action base lies at another address than this object, and a void
        // pointer loses the type that would correct it.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    // An assistive client may hold this after the strip has been cleared or destroyed, so the
    // other methods ask here first. It turns valid again if the strip regrows past the index.
    bool isValid() const override { return m_strip && m_index < m_strip->count(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_strip); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // The current tab is told as focused (as Qt 6.4 tells its tab bar's)
        // and as selected (as later versions do).
        s.selectable = true;
        s.focusable = true;
        s.selected = m_index == m_strip->currentIndex();
        s.focused = s.selected;
        // tabRect() follows the scrolling, so a tab scrolled out of the strip counts as invisible
        // even while the strip is shown.
        s.invisible = !m_strip->isVisible() || !m_strip->rect().intersects(m_strip->tabRect(m_index));
        return s;
    }

    QRect rect() const override
    {
        if (!isValid()) {
            return QRect();
        }
        const QRect r = m_strip->tabRect(m_index);
        return QRect(m_strip->mapToGlobal(r.topLeft()), r.size());
    }

    QString text(QAccessible::Text t) const override
    {
        return isValid() && t == QAccessible::Name ? withoutMnemonic(m_strip->tabText(m_index)) : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }

    QStringList actionNames() const override { return { pressAction() }; }
    void doAction(const QString& name) override
    {
        if (isValid() && name == pressAction()) {
            m_strip->setCurrentIndex(m_index);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    int index() const { return m_index; }

private:
    QPointer<TabStrip> m_strip;
    int m_index;
};

class StripAccessible : public QAccessibleWidget
{
public:
    explicit StripAccessible(TabStrip* strip)
        : QAccessibleWidget(strip, QAccessible::PageTabList)
    {
    }
    ~StripAccessible() override
    {
        // The tabs have no QObject whose end would make Qt drop them, so they are deleted here.
        for (const auto& [index, id] : m_tabs) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // The tabs, then the two scroll buttons.
    int childCount() const override { return strip()->count() + 2; }

    // With 5 tabs, 0 to 4 are tabs, 5 and 6 the left and right scroll buttons, and 7 gives null.
    QAccessibleInterface* child(int index) const override
    {
        const int tabs = strip()->count();
        if (index < 0 || index >= tabs + 2) {
            return nullptr;
        }
        if (index >= tabs) {
            return QAccessible::queryAccessibleInterface(button(index - tabs));
        }
        // Made when first asked for: a strip may hold tens of thousands of tabs.
        if (const auto it = m_tabs.find(index); it != m_tabs.end()) {
            // The id may outlive its interface; a null here leads to a new one, whose id replaces
            // the old entry.
            if (QAccessibleInterface* known = QAccessible::accessibleInterface(it->second)) {
                return known;
            }
        }
        auto* tab = new TabAccessible(strip(), index);
        m_tabs[index] = QAccessible::registerAccessibleInterface(tab);
        return tab;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child) {
            return -1;
        }
        if (const auto* tab = dynamic_cast<const TabAccessible*>(child)) {
            // A tab of another strip has the same class, so its parent decides whether its index
            // means anything here.
            return tab->parent() == this ? tab->index() : -1;
        }
        for (int k = 0; k < 2; ++k) {
            if (child->object() == button(k)) {
                return strip()->count() + k;
            }
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QPoint at = strip()->mapFromGlobal(QPoint(x, y));
        // The buttons are tested before the tabs, so a point inside both belongs to the button.
        for (int k = 0; k < 2; ++k) {
            if (button(k)->isVisible() && button(k)->geometry().contains(at)) {
                return child(strip()->count() + k);
            }
        }
        const int index = strip()->tabAt(at);
        return index >= 0 ? child(index) : nullptr;
    }

private:
    TabStrip* strip() const { return static_cast<TabStrip*>(widget()); }
    QToolButton* button(int k) const
    {
        // Found by object name: these must match the names the strip gives its buttons.
        return strip()->findChild<QToolButton*>(
            k == 0 ? QStringLiteral("ScrollLeftButton") : QStringLiteral("ScrollRightButton"));
    }

    mutable std::unordered_map<int, QAccessible::Id> m_tabs;
};

} // namespace

QAccessibleInterface* tabStripAccessible(const QString&, QObject* object)
{
    // The object's type decides, not the class name; null leaves other objects to Qt's other
    // factories.
    auto* strip = qobject_cast<TabStrip*>(object);
    return strip ? new StripAccessible(strip) : nullptr;
}

} // namespace joken
