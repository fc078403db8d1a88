/*
 * Splits the filling of lists between two threads: the window's thread tracks which lists are
 * loading and reads the form, and one worker runs the queries. start() or a changed condition
 * marks lists as loading, and requestIfReady() queues a job for a list once no parent of it is
 * loading. work() takes the jobs in order and posts results back to finished(), which fills the
 * list and requests the lists below it. Only the queue and the two flags beside it are shared,
 * under m_lock; the form and the sets belong to the window's thread.
 */
#include "app/ListFiller.h"

#include "app/conditions/ConditionForm.h"
#include "core/definition/ListParents.h"
#include "core/report/ReportRun.h"
#include "platform/Error.h"

#include <QComboBox>
#include <QLineEdit>
#include <chrono>
#include <functional>

namespace joken {

ListFiller::ListFiller(ReportRun& run, QObject* parent)
    : QObject(parent)
    , m_run(run)
{
}

ListFiller::~ListFiller()
{
    stop();
}

void ListFiller::stop()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    if (!m_worker.joinable()) {
        return;
    }
    // A statement that waits for its first row is cancelled on the server;
    // one that had not started yet when the cancel came is cancelled again.
    std::unique_lock<std::mutex> hold(m_lock);
    while (m_running) {
        hold.unlock();
        m_run.cancelQuery();
        hold.lock();
        m_wake.wait_for(hold, std::chrono::milliseconds(50), [this] { return !m_running; });
    }
    // The lock must be free here: the worker takes it again in work() before it finds the queue
    // empty and returns.
    hold.unlock();
    m_worker.join();
    m_loading.clear();
    m_requested.clear();
}

void ListFiller::start(ConditionForm& form, const ConditionDefinition& definition, const QHash<int, QString>& wanted)
{
    ++m_epoch;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_queue.clear();
        m_stopping = false;
    }
    m_form = &form;
    m_definition = std::make_shared<const ConditionDefinition>(definition);
    m_loading.clear();
    m_requested.clear();
    m_lastValue.clear();
    m_wanted = wanted;
    const QList<int> order = listFillOrder(definition);
    if (order.isEmpty()) {
        return;
    }
    if (!m_worker.joinable()) {
        m_worker = std::thread([this] { work(); });
    }
    watchParents();
    // All are marked before the first request, so that a list finds any unfilled parent in
    // m_loading and isBusy() holds from here on.
    for (const int index : order) {
        markLoading(index);
    }
    for (const int index : order) {
        requestIfReady(index);
    }
}

void ListFiller::setWanted(int index, const QString& entry)
{
    m_wanted.insert(index, entry);
}

void ListFiller::watchParents()
{
    const ConditionValues values = m_form->values(*m_definition);
    QSet<int> parents;
    for (const ConditionControlDefinition& c : m_definition->controls) {
        if (isQueryList(c)) {
            for (const int p : c.itemParams) {
                parents.insert(p);
            }
        }
    }
    ConditionForm* form = m_form;
    for (const int p : parents) {
        m_lastValue.insert(p, values.text(p));
        const auto changed = [this, form, p] {
            // Fields of an earlier form stay connected while they live; their signals are ignored.
            if (m_form == form) {
                conditionChanged(p);
            }
        };
        switch (m_definition->controls.at(p - 1).kind) {
        // activated comes only from the user's choice, not from an index set in code; after a fill
        // finished() itself goes on to the lists below.
        case ConditionKind::Combo:
            connect(form->list(p), &QComboBox::activated, this, changed);
            break;
        case ConditionKind::Text:
            connect(form->textField(p), &QLineEdit::editingFinished, this, changed);
            break;
        case ConditionKind::Number:
            connect(form->numberField(p), &QLineEdit::editingFinished, this, changed);
            break;
        case ConditionKind::Date:
            connect(form->dateField(p), &QLineEdit::editingFinished, this, changed);
            break;
        case ConditionKind::CheckList: // never a parent: MAIN.INI refuses it
        case ConditionKind::Label:
        case ConditionKind::None:
            break;
        }
    }
}

void ListFiller::conditionChanged(int index)
{
    if (!m_form || !m_definition) {
        return;
    }
    const QString now = m_form->values(*m_definition).text(index);
    // editingFinished also comes when a field is left unedited; an equal value then starts no
    // query.
    if (m_lastValue.value(index) == now && !m_loading.contains(index)) {
        return;
    }
    m_lastValue.insert(index, now);
    // Every list below it waits for the ones above to be filled again.
    std::function<void(int)> markBelow = [&](int parent) {
        for (const int child : listsFilledFrom(*m_definition, parent)) {
            markLoading(child);
            markBelow(child);
        }
    };
    markBelow(index);
    // Only direct children can be due now. If list 2 depends on 1 and list 3 on 2, a change of 1
    // marks both but requests 2, and finished() for 2 requests 3.
    for (const int child : listsFilledFrom(*m_definition, index)) {
        requestIfReady(child);
    }
}

void ListFiller::markLoading(int index)
{
    if (!m_loading.contains(index)) {
        // What the user had chosen stays chosen when the new entries hold it.
        if (!m_wanted.contains(index)) {
            const QComboBox* combo = m_form->list(index);
            if (combo && combo->currentIndex() >= 0) {
                m_wanted.insert(index, combo->currentText());
            }
        }
        m_loading.insert(index);
        m_form->showListLoading(index);
    }
    ++m_generation[index]; // a fill under way no longer counts
    // Lets requestIfReady() queue the list again though its older job may still wait or run: with
    // generation 4 queued and 5 now current, finished() drops the result of 4.
    m_requested.remove(index);
}

void ListFiller::requestIfReady(int index)
{
    if (!m_loading.contains(index) || m_requested.contains(index)) {
        return;
    }
    const ConditionControlDefinition& list = m_definition->controls.at(index - 1);
    for (const int parent : list.itemParams) {
        if (m_loading.contains(parent)) {
            return; // filled once its parent is
        }
    }
    m_requested.insert(index);
    // The job has its own values and a share in the definition, so the worker reads neither the
    // form nor a member that start() may replace.
    Job job { m_epoch, index, m_generation.value(index), m_definition, m_form->values(*m_definition) };
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_queue.push_back(std::move(job));
    }
    m_wake.notify_all();
}

void ListFiller::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            m_wake.wait(hold, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty()) {
                return; // stopping
            }
            job = std::move(m_queue.front());
            m_queue.pop_front();
            // Set under the same lock as the pop, so stop() cannot see a job gone from the queue
            // but not yet running.
            m_running = true;
        }
        QStringList entries;
        QString error;
        // An exception that left the thread's function would end the program; its text goes to
        // finished() instead.
        try {
            entries = m_run.listEntries(*job.definition, job.index, job.values);
        } catch (const Error& e) {
            error = e.description();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_running = false;
            // Read under the lock that stop() sets it under: nothing is posted after that.
            if (!m_stopping) {
                QMetaObject::invokeMethod(
                    this,
                    [this, epoch = job.epoch, index = job.index, generation = job.generation, entries, error] {
                        finished(epoch, index, generation, entries, error);
                    },
                    Qt::QueuedConnection);
            }
        }
        m_wake.notify_all();
    }
}

void ListFiller::finished(
    quint64 epoch, int index, quint64 generation, const QStringList& entries, const QString& error)
{
    if (epoch != m_epoch || generation != m_generation.value(index) || !m_form) {
        return; // overtaken by a newer change
    }
    m_loading.remove(index);
    m_requested.remove(index);
    const QString chosen = m_form->setListEntries(index, error.isEmpty() ? entries : QStringList(),
        m_wanted.value(index, QString()));
    m_wanted.remove(index);
    m_lastValue.insert(index, chosen);
    if (!error.isEmpty()) {
        Q_EMIT failed(error);
    }
    // Also after a failure: the lists below are requested with this one empty, so that m_loading
    // still runs out and idle() comes.
    for (const int child : listsFilledFrom(*m_definition, index)) {
        requestIfReady(child);
    }
    if (m_loading.isEmpty()) {
        Q_EMIT idle();
    }
}

} // namespace joken
