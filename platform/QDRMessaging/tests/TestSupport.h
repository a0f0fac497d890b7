// Small fixtures shared by the messaging tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "QDR/Listener.h"
#include "QDR/Message.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"

namespace qdrtest {

// A message with a number, counting the live instances so tests can see
// that clones are freed.
class NumberMessage : public QDR::MessageImpl<NumberMessage> {
public:
    explicit NumberMessage(int v) : value(v) { ++sLive; }
    NumberMessage(const NumberMessage& other) : QDR::MessageImpl<NumberMessage>(other), value(other.value) { ++sLive; }
    ~NumberMessage() override { --sLive; }
    int value;
    static inline std::atomic<int> sLive{0};
};

class OtherMessage : public QDR::MessageImpl<OtherMessage> {};

// Records the numbers it receives and the thread it received them on.
class RecordingListener : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& m) override
    {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
        values.push_back(NumberMessage::Matches(m) ? static_cast<const NumberMessage&>(m).value : -1);
    }
    std::vector<int> Values()
    {
        std::lock_guard lock(mutex);
        return values;
    }
    std::mutex mutex;
    std::vector<int> values;
    std::vector<std::thread::id> threads;
};

// Leaves the process-wide UI loop empty before and after each test.
class MessagingTest : public ::testing::Test {
protected:
    void SetUp() override { QDR::UILoop::DeliverPosted(); }
    void TearDown() override { QDR::UILoop::RunUntilIdle(); }
};

} // namespace qdrtest
