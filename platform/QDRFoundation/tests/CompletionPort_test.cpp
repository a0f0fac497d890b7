// The completion port hands completions to its waiter in order, across
// threads; a file's native handle is its open descriptor.
#include <gtest/gtest.h>

#include <thread>

#include "QDR/CompletionPort.h"
#include "QDR/File.h"

namespace {

TEST(CompletionPort, WaiterTakesPostsInOrder)
{
    QDR::CompletionPort port;
    int op = 0;
    std::thread poster([&] {
        port.Post(7, &op, 12);
        port.Post(8, nullptr);
    });
    const QDR::CompletionPort::Completion a = port.Wait();
    const QDR::CompletionPort::Completion b = port.Wait();
    poster.join();
    EXPECT_EQ(a.key, 7u);
    EXPECT_EQ(a.operation, &op);
    EXPECT_EQ(a.bytes, 12u);
    EXPECT_EQ(b.key, 8u);
    EXPECT_EQ(b.operation, nullptr);
    EXPECT_EQ(port.Pending(), 0u);
}

TEST(CompletionPort, FileNativeHandle)
{
    QDR::File f;
    EXPECT_EQ(f.GetNativeHandle(), -1);
    ASSERT_EQ(f.Open(u"/proc/self/exe"), QDR::kSuccess);
    EXPECT_GE(f.GetNativeHandle(), 0);
    f.Close();
    EXPECT_EQ(f.GetNativeHandle(), -1);
}

} // namespace
