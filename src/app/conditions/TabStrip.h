#pragma once

#include <QStringList>
#include <QWidget>
#include <vector>

class QStyleOptionTab;
class QToolButton;

namespace joken {

// The row of tab captions over the condition pages. It looks and behaves
// as QTabBar does in a tab widget (the style draws every part of it: the
// tabs, the scroll buttons, the tear at a cut tab), but QTabBar lays out all
// its tabs again for each one inserted, which costs the square of their
// number: 32,767 tabs took minutes. Here adding a tab costs the same at any
// count; the captions are measured once, when the strip is next laid out,
// and a paint or a click looks only at the tabs in view.
class TabStrip : public QWidget
{
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);

    int count() const { return static_cast<int>(m_captions.size()); }
    // Adds a tab after the last; the first one added becomes the current tab.
    void addTab(const QString& caption);
    void clear();
    QString tabText(int index) const;

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    // Where tab `index` is drawn, in the strip's coordinates; empty for no such tab.
    QRect tabRect(int index) const;
    // The tab at `position`, -1 for none.
    int tabAt(const QPoint& position) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void measure() const;
    void layOut();
    int tabSize(int index) const; // width; the height goes to m_height
    QRect laidOutRect(int index) const; // before scrolling
    QRect scrollRect(int index) const;
    void makeVisible(int index);
    void scrollTabs(bool towardsStart);
    void stepCurrent(int offset, bool wrap);
    void initBasicOption(QStyleOptionTab& option, int index, const QRect& rect) const;
    void initOption(QStyleOptionTab& option, int index) const;
    // The first tab whose right edge reaches x (unscrolled), count() for none.
    int firstTabReaching(int x) const;

    QStringList m_captions;
    std::vector<int> m_shortcuts; // a caption's mnemonic (Alt+letter), 0 for none
    // Left edges of the tabs as laid out, and the end of the last one.
    mutable std::vector<int> m_edges;
    mutable int m_height = 0;
    mutable bool m_measured = false;
    int m_current = -1;
    int m_scroll = 0;
    QRect m_hoverRect; // the tab under the mouse
    int m_pressed = -1;
    QPoint m_wheelSteps;
    QToolButton* m_leftButton;
    QToolButton* m_rightButton;
};

} // namespace joken
