// The engine's worker pool: every item runs once, a wait returns only once
// its item is done, and each worker keeps its own state between items.

#include "zip/ZipWorkerPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

struct Item {
    int input = 0;
    int output = 0;
    int runs = 0;
    const void* ranOn = nullptr; // the state of the worker that ran it
    std::atomic<bool> done{false};
};

struct State {
    int itemsRun = 0;
};

void Square(Item& item, State& state)
{
    item.output = item.input * item.input;
    ++item.runs;
    item.ranOn = &state;
    ++state.itemsRun;
}

} // namespace

TEST(WorkerPoolTest, EveryItemRunsOnceAndWaitsSeeTheirResults)
{
    for (unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        std::vector<std::unique_ptr<Item>> items;
        ZipWorkerPool<Item*, State> pool(threads, Square);
        for (int i = 0; i < 1000; ++i) {
            items.push_back(std::make_unique<Item>());
            items.back()->input = i;
            pool.Submit(items.back().get());
            // Waiting now and then, as the engine does while it writes.
            if (i % 97 == 0) {
                pool.WaitFor(*items[size_t(i / 2)]);
                EXPECT_TRUE((ZipWorkerPool<Item*, State>::IsDone(*items[size_t(i / 2)])));
                EXPECT_EQ(items[size_t(i / 2)]->output, (i / 2) * (i / 2));
            }
        }
        std::set<const void*> states;
        for (const auto& item : items) {
            pool.WaitFor(*item);
            EXPECT_EQ(item->runs, 1);
            EXPECT_EQ(item->output, item->input * item->input);
            states.insert(item->ranOn);
        }
        EXPECT_LE(states.size(), threads);
        EXPECT_EQ(states.count(nullptr), 0u);
    }
}

TEST(WorkerPoolTest, SharedHandlesKeepTheirItemsAlive)
{
    ZipWorkerPool<std::shared_ptr<Item>, State> pool(2, Square);
    std::shared_ptr<Item> last;
    for (int i = 0; i < 100; ++i) {
        auto item = std::make_shared<Item>();
        item->input = i;
        pool.Submit(item);
        last = item; // the others are held by the pool alone until they ran
    }
    pool.WaitFor(*last);
    EXPECT_EQ(last->output, 99 * 99);
}
