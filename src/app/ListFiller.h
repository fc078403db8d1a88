#pragma once

#include "core/definition/ConditionDefinition.h"
#include "core/definition/ConditionValues.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace joken {

class ConditionForm;
class ReportRun;

// Fills the window's lists that come from the database (ITEM_SQL) on a
// thread of its own, parents first, and again whenever a condition their
// ITEM_PARAMS names changes (a list chosen, a field edited and left): a list
// being filled shows 「読み込み中…」 and takes no input; a result that a newer
// change has overtaken is dropped. The fills use the report's connection in
// turn with Print (ReportRun::listEntries).
class ListFiller : public QObject
{
    Q_OBJECT
public:
    explicit ListFiller(ReportRun& run, QObject* parent = nullptr);
    ~ListFiller() override; // stop()

    // Fills every query list of `form` (built from `definition`) anew and
    // follows its conditions from now on. `wanted` gives a list the entry to
    // choose when its fill holds it (a value kept over a reload, a
    // remembered one); otherwise the first entry is chosen.
    void start(ConditionForm& form, const ConditionDefinition& definition, const QHash<int, QString>& wanted = {});
    // The entry to choose at list `index`'s next fill, when it holds it.
    void setWanted(int index, const QString& entry);
    // A fill is running or waiting.
    bool isBusy() const { return !m_loading.isEmpty(); }
    // Stops the statement that runs (cancelled on the server) and the
    // thread; results still to come are dropped. For a window that closes.
    void stop();

Q_SIGNALS:
    // Every list is filled (also when some failed).
    void idle();
    // A list could not be filled; it stays empty.
    void failed(const QString& message);

private:
    struct Job
    {
        quint64 epoch = 0;
        int index = 0;
        quint64 generation = 0;
        std::shared_ptr<const ConditionDefinition> definition;
        ConditionValues values;
    };

    void conditionChanged(int index);
    void markLoading(int index);
    void requestIfReady(int index);
    void finished(quint64 epoch, int index, quint64 generation, const QStringList& entries, const QString& error);
    void work();
    void watchParents();

    ReportRun& m_run;
    QPointer<ConditionForm> m_form;
    std::shared_ptr<const ConditionDefinition> m_definition;
    quint64 m_epoch = 0; // a new start drops what earlier ones still bring
    QHash<int, quint64> m_generation; // the fill of each list that counts
    QSet<int> m_loading;
    QSet<int> m_requested;
    QHash<int, QString> m_wanted;
    QHash<int, QString> m_lastValue; // of the parents, to tell a real change

    // The worker.
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    bool m_running = false; // a job is in the worker
    std::thread m_worker;
};

} // namespace joken
