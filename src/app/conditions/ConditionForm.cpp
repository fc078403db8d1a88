#include "app/conditions/ConditionForm.h"

#include "app/conditions/ConditionField.h"
#include "app/conditions/DateCalendar.h"
#include "app/conditions/PageFrame.h"
#include "core/definition/ConditionRules.h"
#include "core/definition/ListParents.h"
#include "platform/Error.h"
#include "platform/ui/Twips.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>

namespace joken {
namespace {

// Design values of the templates, in twips.
constexpr int kPageLeft = 120;
constexpr int kPageTop = 540;
constexpr int kComboHeight = 315;
const QString kListLoading = QStringLiteral("読み込み中…");
constexpr int kFieldHeight = 285;
constexpr int kNoLengthLimit = kFieldLengthLimit; // a line edit's own "no limit"
constexpr int kControlsPerLayer = 256;

const QString kNoSuchElement = QStringLiteral("コントロール配列の要素が存在しません。");
const QString kNothingSelected
    = QStringLiteral("オブジェクト変数または With ブロック変数が設定されていません。");
const QString kOutOfRange = QStringLiteral("インデックスが有効範囲にありません。");
const QString kInvalidCall = QStringLiteral("プロシージャの呼び出し、または引数が不正です。");

int px(double twips, const QWidget* w)
{
    return ui::twipsToPixelsX(twips, w);
}
int py(double twips, const QWidget* w)
{
    return ui::twipsToPixelsY(twips, w);
}

void setTwipsGeometry(QWidget* w, double left, double top, double width, double height)
{
    w->setGeometry(px(left, w), py(top, w), px(width, w), py(height, w));
}

// The copies keep what the template was given at design time; position and
// size are set again by the builder.
template <class W> void copyCommon(const W& from, W& to)
{
    to.setGeometry(from.geometry());
    if (from.testAttribute(Qt::WA_SetFont)) {
        to.setFont(from.font());
    }
}

void copyLineEdit(const QLineEdit& from, QLineEdit& to)
{
    copyCommon(from, to);
    to.setAlignment(from.alignment());
    to.setMaxLength(from.maxLength());
    to.setInputMethodHints(from.inputMethodHints());
    to.setAttribute(Qt::WA_InputMethodEnabled, from.testAttribute(Qt::WA_InputMethodEnabled));
}

PageFrame* makePageTemplate(QWidget* client)
{
    auto* f = new PageFrame(client);
    f->setObjectName(QStringLiteral("fraZyouken"));
    setTwipsGeometry(f, kPageLeft, kPageTop, 7755, 3735 - 600);
    return f;
}
PageFrame* copyPage(const PageFrame& from, QWidget* parent)
{
    auto* f = new PageFrame(parent);
    f->setObjectName(from.objectName());
    copyCommon(from, *f);
    return f;
}

QLabel* makeLabelTemplate(QWidget* client)
{
    auto* l = new QLabel(client);
    l->setObjectName(QStringLiteral("lblZyouken"));
    l->setTextFormat(Qt::PlainText); // a caption is shown as written, never as markup
    setTwipsGeometry(l, 0, 0, 1050, 195);
    return l;
}
QLabel* copyLabel(const QLabel& from, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setObjectName(from.objectName());
    l->setTextFormat(from.textFormat());
    copyCommon(from, *l);
    return l;
}

QComboBox* makeComboTemplate(QWidget* client)
{
    auto* c = new QComboBox(client);
    c->setObjectName(QStringLiteral("cboZyouken"));
    c->setEditable(false); // pick only, no typing
    setTwipsGeometry(c, 0, 0, 1815, kComboHeight);
    return c;
}
QComboBox* copyCombo(const QComboBox& from, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(from.objectName());
    c->setEditable(from.isEditable());
    copyCommon(from, *c);
    return c;
}

QLineEdit* makeTextTemplate(QWidget* client)
{
    auto* t = new QLineEdit(client);
    t->setObjectName(QStringLiteral("txtZyouken"));
    t->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    t->setMaxLength(kNoLengthLimit);
    // The input method starts in plain Latin input whenever the field gets
    // the focus; the user may still switch it on.
    t->setInputMethodHints(Qt::ImhPreferLatin);
    setTwipsGeometry(t, 0, 0, 5355, kFieldHeight);
    return t;
}
QLineEdit* copyText(const QLineEdit& from, QWidget* parent)
{
    auto* t = new QLineEdit(parent);
    t->setObjectName(from.objectName());
    copyLineEdit(from, *t);
    return t;
}

ConditionField* makeFieldTemplate(QWidget* client, ConditionField::Kind kind)
{
    auto* f = new ConditionField(kind, client);
    const bool number = kind == ConditionField::Kind::Number;
    f->setObjectName(number ? QStringLiteral("numZyouken") : QStringLiteral("datZyouken"));
    f->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f->setMaxLength(number ? 18 : 8);
    f->setAttribute(Qt::WA_InputMethodEnabled, false); // typed keys arrive as plain characters
    setTwipsGeometry(f, 0, 0, number ? 1995 : 975, kFieldHeight);
    return f;
}
ConditionField* copyField(const ConditionField& from, QWidget* parent)
{
    auto* f = new ConditionField(from.kind(), parent);
    f->setObjectName(from.objectName());
    copyLineEdit(from, *f);
    return f;
}

CheckListBox* makeCheckListTemplate(QWidget* client)
{
    auto* c = new CheckListBox(client);
    c->setObjectName(QStringLiteral("chkZyouken"));
    setTwipsGeometry(c, 0, 0, 1815, 1200);
    return c;
}
CheckListBox* copyCheckList(const CheckListBox& from, QWidget* parent)
{
    auto* c = new CheckListBox(parent);
    c->setObjectName(from.objectName());
    copyCommon(from, *c);
    return c;
}

} // namespace

ConditionForm::ConditionForm(QWidget* clientArea)
    : QObject(clientArea)
    , m_clientArea(clientArea)
    , m_tabFrame(new TabFrame(clientArea))
    , m_frames(makePageTemplate(clientArea), copyPage)
    , m_labels(makeLabelTemplate(clientArea), copyLabel)
    , m_combos(makeComboTemplate(clientArea), copyCombo)
    , m_texts(makeTextTemplate(clientArea), copyText)
    , m_numbers(makeFieldTemplate(clientArea, ConditionField::Kind::Number), copyField)
    , m_dates(makeFieldTemplate(clientArea, ConditionField::Kind::Date), copyField)
    , m_checkLists(makeCheckListTemplate(clientArea), copyCheckList)
{
    m_tabFrame->setObjectName(QStringLiteral("tabMain"));
    setTwipsGeometry(m_tabFrame, 60, 420, 7755, 3735);
    m_tabFrame->lower();
    // The strip raises the change for a click and for a selection made by code.
    connect(m_tabFrame, &TabFrame::currentChanged, this, [this](int index) {
        if (index >= 0) {
            showSelectedTab();
        }
    });
    m_tabFrame->installEventFilter(this);
    m_tabFrame->tabBar()->installEventFilter(this);
}

bool ConditionForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        keepCaptionsUncovered();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QRect ConditionForm::captionsArea() const
{
    const TabStrip* bar = m_tabFrame->tabBar();
    return bar->isVisibleTo(m_clientArea) ? QRect(bar->mapTo(m_clientArea, QPoint(0, 0)), bar->size())
                                          : QRect();
}

// Every page starts where the template page lies. A page whose controls
// would reach up under the tab captions goes down as a whole, just far
// enough that its topmost control starts below them: its controls keep
// their places relative to each other and none is hidden. The rest of the
// page that still overlaps the captions is left to them.
void ConditionForm::placePage(int n, const QRect& captions)
{
    PageFrame* page = m_frames.at(n);
    if (!page) {
        return;
    }
    const QPoint origin = m_frames.at(0)->pos();
    int drop = 0;
    const auto contents = m_pageContents.find(n);
    if (!captions.isEmpty() && contents != m_pageContents.end() && contents->second.controls > 0) {
        drop = std::max(0, captions.bottom() + 1 - (origin.y() + contents->second.top));
    }
    page->move(origin + QPoint(0, drop));
    if (m_autoLayout) {
        // The window may have been sized after the pages were made; the
        // page's bottom stays where the template's is.
        page->resize(m_frames.at(0)->width(), std::max(0, m_frames.at(0)->height() - drop));
        page->setViewRight(m_tabFrame->geometry().right() - page->x()
            - m_tabFrame->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, m_tabFrame));
    }
    page->leaveUncovered(captions);
}

// Only the page in front is placed: a hidden page is placed when it is shown,
// so that a change of tab costs the same with 3 tabs or 30,000.
void ConditionForm::keepCaptionsUncovered()
{
    const int selected = selectedTab();
    if (selected >= 1) {
        placePage(selected, captionsArea());
    }
}

ConditionForm::~ConditionForm() = default;

QFrame* ConditionForm::page(int n) const
{
    return m_frames.at(n);
}

int ConditionForm::tabCount() const
{
    return m_tabFrame->count();
}

int ConditionForm::selectedTab() const
{
    return m_tabFrame->currentIndex() + 1;
}

QString ConditionForm::tabKey(int n) const
{
    return n >= 1 && n <= tabCount() ? QStringLiteral("KEY%1").arg(n) : QString();
}

void ConditionForm::deleteWidgets()
{
    m_tabFrame->removeEventFilter(this);
    m_tabFrame->tabBar()->removeEventFilter(this);
    disconnect(m_tabFrame, nullptr, this, nullptr);
    // Controls first: they live on the pages.
    m_labels.destroyAll();
    m_combos.destroyAll();
    m_texts.destroyAll();
    m_numbers.destroyAll();
    m_dates.destroyAll();
    m_checkLists.destroyAll();
    m_frames.destroyAll();
    delete m_tabFrame;
    m_tabFrame = nullptr;
}

void ConditionForm::removeAllTabs()
{
    m_pageContents.clear();
    m_lastLabel.clear();
    m_tabFrame->clear();
}

void ConditionForm::addTab(int n, const QString& caption)
{
    // The page frame laid over the strip's frame holds the controls.
    m_tabFrame->addTab(caption);
    m_frames.load(n);
}

void ConditionForm::moveOntoPage(QWidget* control, int page, int left, int top, QWidget* beside)
{
    PageFrame* frame = m_frames.at(page);
    if (!frame) {
        throw Error(ErrorKind::InvalidSetting,
            kNoSuchElement + QLatin1Char('\n') + QStringLiteral("タブ %1 のページはありません。").arg(page));
    }
    // Qt paints the children of one parent with a recursion as deep as the
    // number of siblings: a page with thousands of controls would overflow
    // the stack. Beyond the first kControlsPerLayer controls, they go on
    // transparent layers over the page of kControlsPerLayer each, whose masks
    // are just their controls, so that clicks still reach the controls below.
    PageContents& contents = m_pageContents[page];
    QWidget* parent = frame;
    if (contents.controls >= kControlsPerLayer) {
        if (!contents.layer || contents.inLayer >= kControlsPerLayer) {
            contents.layer = new QWidget(frame);
            contents.layer->setObjectName(QStringLiteral("layerZyouken"));
            contents.layer->setGeometry(QRect(QPoint(0, 0), frame->size()));
            contents.layer->show();
            contents.inLayer = 0;
            contents.layerArea = QRegion();
        }
        parent = contents.layer;
        ++contents.inLayer;
    }
    control->setParent(parent);
    control->move(px(left, frame), py(top, frame));
    control->show();
    // A companion (a date field's calendar button) goes just right of the
    // control, under the page's other controls: one that the author placed
    // there stays whole and clickable.
    if (beside) {
        beside->setParent(parent);
        beside->move(control->geometry().right() + 1, control->y());
        beside->lower();
        beside->show();
    }
    if (parent != frame) {
        contents.layerArea += control->geometry();
        if (beside) {
            contents.layerArea += beside->geometry();
        }
        contents.layer->setMask(contents.layerArea);
    }
    contents.top = contents.controls == 0 ? control->y() : std::min(contents.top, control->y());
    ++contents.controls;
}

void ConditionForm::loadControl(const ConditionControlDefinition& control, const QString& today)
{
    loadControlAt(control, today, control.left, control.top);
}

void ConditionForm::loadControls(
    const ConditionDefinition& definition, const ControlPlacement& placement, const QString& today)
{
    m_autoLayout = definition.autoLayout;
    for (const ConditionControlDefinition& c : definition.controls) {
        const ControlPlace* place = placement.placeOf(c.index);
        if (place) {
            loadControlAt(c, today, place->left, place->top);
        } else {
            loadControl(c, today);
        }
    }
    if (m_autoLayout) {
        for (int n = 1; n <= placement.pages.size(); ++n) {
            if (PageFrame* page = m_frames.at(n)) {
                page->setContentHeight(py(placement.pages.at(n - 1).height, page));
            }
        }
    }
}

void ConditionForm::loadControlAt(const ConditionControlDefinition& c, const QString& today, int left, int top)
{
    const int i = c.index;
    switch (c.kind) {
    case ConditionKind::Label: {
        QLabel* l = m_labels.load(i);
        l->setText(c.caption);
        l->adjustSize(); // a label fits its text
        moveOntoPage(l, c.tab, left, top);
        m_lastLabel[c.tab] = c.caption;
        break;
    }
    case ConditionKind::CheckList: {
        CheckListBox* list = m_checkLists.load(i);
        list->setEntries(c.items);
        list->resize(px(c.width, list), py(c.height, list));
        const auto label = m_lastLabel.find(c.tab);
        if (label != m_lastLabel.end()) {
            list->setAccessibleName(label->second);
        }
        moveOntoPage(list, c.tab, left, top);
        break;
    }
    case ConditionKind::Combo: {
        QComboBox* b = m_combos.load(i);
        b->addItems(fixedEntries(c));
        b->resize(px(c.width, b), b->height());
        b->setCurrentIndex(0);
        moveOntoPage(b, c.tab, left, top);
        break;
    }
    case ConditionKind::Text:
    case ConditionKind::Number: {
        QLineEdit* t = c.kind == ConditionKind::Text ? m_texts.load(i) : m_numbers.load(i);
        t->resize(px(c.width, t), t->height());
        t->setMaxLength(fieldLengthLimit(c));
        t->setText(c.kind == ConditionKind::Text ? QString() : QStringLiteral("0"));
        moveOntoPage(t, c.tab, left, top);
        break;
    }
    case ConditionKind::Date: {
        ConditionField* d = m_dates.load(i);
        d->setText(today);
        auto* calendar = new DateCalendar(d);
        calendar->button()->resize(d->height(), d->height());
        moveOntoPage(d, c.tab, left, top, calendar->button());
        break;
    }
    case ConditionKind::None:
        break;
    }
}

void ConditionForm::showSelectedTab()
{
    const int selected = selectedTab();
    if (selected < 1) {
        throw Error(ErrorKind::InvalidSetting,
            kNothingSelected + QLatin1Char('\n') + QStringLiteral("選択されているタブがありません。"));
    }
    // Only the page in front shows; it is raised above the tab strip. The
    // order of the hidden ones does not matter until they are shown, and
    // raising each of thousands of pages would cost the square of their number.
    const int count = m_tabFrame->count();
    for (int n = 1; n <= count; ++n) {
        if (PageFrame* frame = m_frames.at(n); frame && n != selected && !frame->isHidden()) {
            frame->hide();
        }
    }
    if (PageFrame* frame = m_frames.at(selected)) {
        frame->show();
        frame->raise();
    }
    keepCaptionsUncovered();
}

QWidget* ConditionForm::conditionControl(int index) const
{
    if (index > 0) {
        if (QWidget* w = m_labels.at(index)) {
            return w;
        }
        if (QWidget* w = m_combos.at(index)) {
            return w;
        }
        if (QWidget* w = m_texts.at(index)) {
            return w;
        }
        if (QWidget* w = m_numbers.at(index)) {
            return w;
        }
        if (QWidget* w = m_dates.at(index)) {
            return w;
        }
        if (QWidget* w = m_checkLists.at(index)) {
            return w;
        }
    }
    throw Error(ErrorKind::InvalidSetting,
        kNoSuchElement + QLatin1Char('\n')
            + QStringLiteral("条件 %1（[CONTROL%1]）の入力欄はありません。").arg(index));
}

void ConditionForm::setConditionValue(int index, const ConditionValue& value)
{
    QWidget* w = index > 0 ? conditionControl(index) : nullptr;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (const int at = combo->findText(value.text, Qt::MatchExactly | Qt::MatchCaseSensitive); at >= 0) {
            combo->setCurrentIndex(at);
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(value.text);
    } else if (auto* list = qobject_cast<CheckListBox*>(w)) {
        list->setCheckedEntries(value.checked);
        m_wantedTicks.insert(index, value.checked); // for entries that a query brings later
    }
}

QString ConditionForm::conditionText(int index) const
{
    QWidget* w = conditionControl(index);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText();
    }
    if (auto* list = qobject_cast<CheckListBox*>(w)) {
        return list->checkedEntries().join(QStringLiteral("、"));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    return static_cast<QLabel*>(w)->text();
}

void ConditionForm::showListLoading(int index)
{
    if (QComboBox* combo = m_combos.at(index)) {
        combo->clear();
        combo->addItem(kListLoading);
        combo->setEnabled(false);
    } else if (CheckListBox* list = m_checkLists.at(index)) {
        // The entries stay (and their ticks with them) until the new ones come.
        list->insertItem(0, kListLoading);
        list->setEnabled(false);
    }
}

bool ConditionForm::isListLoading(int index) const
{
    if (const CheckListBox* list = m_checkLists.at(index)) {
        return !list->isEnabled();
    }
    const QComboBox* combo = m_combos.at(index);
    return combo && !combo->isEnabled();
}

QString ConditionForm::setListEntries(int index, const QStringList& entries, const QString& wanted)
{
    if (CheckListBox* list = m_checkLists.at(index)) {
        // Ticks of entries that are still there stay (the widget keeps them);
        // the first entries from the query take the ticks the list started with.
        list->setEntries(entries);
        if (const auto ticks = m_wantedTicks.constFind(index); ticks != m_wantedTicks.cend()) {
            list->setCheckedEntries(*ticks);
            m_wantedTicks.erase(ticks);
        }
        list->setEnabled(true);
        return list->checkedEntries().join(QStringLiteral("、"));
    }
    QComboBox* combo = m_combos.at(index);
    if (!combo) {
        return {};
    }
    // One model reset, not one insertion per entry: 10,000 rows stay quick.
    combo->setUpdatesEnabled(false);
    combo->clear();
    combo->addItems(entries);
    const qsizetype at = wanted.isNull() ? -1 : entries.indexOf(wanted);
    combo->setCurrentIndex(entries.isEmpty() ? -1 : static_cast<int>(std::max<qsizetype>(at, 0)));
    combo->setEnabled(true);
    combo->setUpdatesEnabled(true);
    return combo->currentText();
}

int ConditionForm::comboSelectedIndex(int index) const
{
    QComboBox* combo = m_combos.at(index);
    if (index < 1 || !combo) {
        throw Error(ErrorKind::InvalidSetting,
            kNoSuchElement + QLatin1Char('\n')
                + QStringLiteral("条件 %1（[CONTROL%1]）はドロップダウンリストではありません。").arg(index));
    }
    return combo->currentIndex();
}

ConditionValues ConditionForm::values(const ConditionDefinition& definition) const
{
    ConditionValues values(static_cast<int>(definition.controls.size()));
    for (const ConditionControlDefinition& c : definition.controls) {
        switch (c.kind) {
        case ConditionKind::Combo:
            if (QComboBox* combo = m_combos.at(c.index)) {
                values.set(c.index, ConditionValue { combo->currentText(), combo->currentIndex() });
            }
            break;
        case ConditionKind::Text:
        case ConditionKind::Number:
        case ConditionKind::Date: {
            const QLineEdit* edit = c.kind == ConditionKind::Text ? m_texts.at(c.index)
                : c.kind == ConditionKind::Number                 ? m_numbers.at(c.index)
                                                                  : m_dates.at(c.index);
            if (edit) {
                values.set(c.index, ConditionValue { edit->text() });
            }
            break;
        }
        case ConditionKind::CheckList:
            if (CheckListBox* list = m_checkLists.at(c.index)) {
                const QStringList checked = list->checkedEntries();
                // A list filled from the database passes its entries as filled.
                values.set(c.index,
                    ConditionValue { checked.join(QStringLiteral("、")), -1, checked,
                        isQueryList(c) ? list->entries() : QStringList() });
            }
            break;
        case ConditionKind::Label:
        case ConditionKind::None:
            break;
        }
    }
    return values;
}

void ConditionForm::selectTab(int tab)
{
    if (tab < 1 || tab > m_tabFrame->count()) {
        throw Error(ErrorKind::InvalidSetting,
            kOutOfRange + QLatin1Char('\n')
                + QStringLiteral("タブ %1 はありません（タブは 1 から %2 までです）。")
                      .arg(tab)
                      .arg(m_tabFrame->count()));
    }
    if (m_tabFrame->currentIndex() == tab - 1) {
        showSelectedTab(); // the strip raises no change for the tab it already shows
    } else {
        m_tabFrame->setCurrentIndex(tab - 1);
    }
}

DateCalendar* ConditionForm::calendarOf(int index) const
{
    ConditionField* field = m_dates.at(index);
    return field ? field->findChild<DateCalendar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ConditionForm::focusCondition(int index)
{
    QWidget* w = conditionControl(index);
    if (w->focusPolicy() == Qt::NoFocus || !w->isEnabled()) {
        throw Error(ErrorKind::Usage,
            kInvalidCall + QLatin1Char('\n')
                + QStringLiteral("条件 %1 にはカーソルを置けません。").arg(index));
    }
    if (!w->isVisibleTo(m_clientArea->window())) {
        throw Error(ErrorKind::Usage,
            kInvalidCall + QLatin1Char('\n')
                + QStringLiteral("条件 %1 の入力欄は表示されていないページにあるため、"
                                 "カーソルを移せません。MAIN.INI [CONTROL%1] TAB を"
                                 "確かめてください。")
                      .arg(index));
    }
    w->setFocus(Qt::OtherFocusReason);
    if (auto* field = qobject_cast<ConditionField*>(w)) {
        field->setCursorPosition(field->text().size());
    }
}

} // namespace joken
