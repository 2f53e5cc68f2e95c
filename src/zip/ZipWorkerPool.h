#pragma once
// The engine's one pool of worker threads, used alike by the zip operation
// (compressing) and by unzip and test (decoding). The calling thread hands
// over work items in order and waits for the one it needs next, so events
// stay in archive order while the workers run ahead.
//
// Items are handed over in small batches and a worker is woken only when
// one is idle; a waiting caller is woken only by the worker that finishes
// the item it waits for. So the calling thread and the workers rarely meet on
// a lock or a wake-up.
//
// `Handle` points to an item (a raw or shared pointer); the pool keeps a copy
// of it until the item has run. The item has a `std::atomic<bool> done`,
// false when submitted, that the pool sets once the task has run. Each
// worker keeps a `State` of its own between items (scratch buffers,
// compressors).

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Handle, typename State>
class ZipWorkerPool {
public:
    using Item = std::remove_reference_t<decltype(*std::declval<Handle>())>;
    using Task = std::function<void(Item& item, State& state)>;

    ZipWorkerPool(unsigned threads, Task task) : m_task(std::move(task))
    {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Work(); });
    }
    // Items not started yet are dropped (never run); running ones finish.
    ~ZipWorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_queue.clear();
        }
        m_workReady.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    ZipWorkerPool(const ZipWorkerPool&) = delete;
    ZipWorkerPool& operator=(const ZipWorkerPool&) = delete;

    void Submit(Handle item)
    {
        m_batch.push_back(std::move(item));
        if (m_batch.size() >= kBatch)
            Flush();
    }
    // Hands the items submitted so far to the workers.
    void Flush()
    {
        if (m_batch.empty())
            return;
        bool wake = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (Handle& item : m_batch)
                m_queue.push_back(std::move(item));
            wake = m_idle > 0;
        }
        m_batch.clear();
        if (wake)
            m_workReady.notify_all();
    }
    // Waits until `item` (submitted before) is done.
    void WaitFor(const Item& item)
    {
        Flush();
        m_awaited.store(&item);
        if (!IsDone(item)) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_itemDone.wait(lock, [&item] { return IsDone(item); });
        }
        m_awaited.store(nullptr);
    }
    static bool IsDone(const Item& item) { return item.done.load(); }

private:
    static constexpr std::size_t kBatch = 16;

    void Work()
    {
        State state;
        for (;;) {
            Handle item;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                while (!m_stop && m_queue.empty()) {
                    ++m_idle;
                    m_workReady.wait(lock);
                    --m_idle;
                }
                if (m_stop)
                    return;
                item = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_task(*item, state);
            item->done.store(true);
            if (m_awaited.load() == &*item) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_itemDone.notify_all();
            }
        }
    }

    Task m_task;
    std::vector<Handle> m_batch; // the calling thread's, not yet handed over
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_itemDone;
    std::deque<Handle> m_queue;
    std::vector<std::thread> m_threads;
    int m_idle = 0;
    std::atomic<const Item*> m_awaited{nullptr};
    bool m_stop = false;
};
