#pragma once

#include "app/conditions/TabStrip.h"

#include <QWidget>

class QStyleOptionTabWidgetFrame;

namespace joken {

// The tab strip and the frame of its pages, drawn by the style as a tab
// widget draws them. The pages themselves are not its children: the
// condition form lays its page frames over it.
class TabFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TabFrame(QWidget* parent = nullptr);

    TabStrip* tabBar() const { return m_strip; }
    int count() const { return m_strip->count(); }
    int currentIndex() const { return m_strip->currentIndex(); }
    void setCurrentIndex(int index) { m_strip->setCurrentIndex(index); }
    QString tabText(int index) const { return m_strip->tabText(index); }
    void addTab(const QString& caption) { m_strip->addTab(caption); }
    void clear() { m_strip->clear(); }

Q_SIGNALS:
    void currentChanged(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void initOption(QStyleOptionTabWidgetFrame& option) const;
    void layOut();

    TabStrip* m_strip;
    QRect m_panel;
};

} // namespace joken
