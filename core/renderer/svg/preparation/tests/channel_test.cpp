// The one-message channel and the cancel flag.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "quarvelin/renderer/svg/preparation/cancel_flag.hpp"
#include "quarvelin/renderer/svg/preparation/channel.hpp"

namespace quarvelin {
namespace {

template <class T>
bool is_nothing_yet(const Polled<T>& polled) {
    // Polled holds either NothingYet, the message at index 1, or ChannelClosed.
    return std::holds_alternative<NothingYet>(polled);
}
template <class T>
bool is_closed(const Polled<T>& polled) {
    return std::holds_alternative<ChannelClosed>(polled);
}

// Records the thread that drops it.
struct Tracked {
    explicit Tracked(std::shared_ptr<std::thread::id> dropped_on) : dropped_on(std::move(dropped_on)) {}
    Tracked(Tracked&&) noexcept = default;
    // A moved-from Tracked holds a null pointer, so only the last owner records the thread that
    // destroyed it.
    ~Tracked() {
        if (dropped_on) *dropped_on = std::this_thread::get_id();
    }
    std::shared_ptr<std::thread::id> dropped_on;
};

TEST(OneShotChannel, TellsNothingYetAMessageAndClosedApart) {
    auto [sender, receiver] = make_oneshot_channel<std::string>();
    // Polling before a send answers nothing-yet each time, and polling does not close the channel.
    EXPECT_TRUE(is_nothing_yet(receiver.try_receive()));
    EXPECT_TRUE(is_nothing_yet(receiver.try_receive()));
    EXPECT_TRUE(sender.send("done"));
    Polled<std::string> polled = receiver.try_receive();
    ASSERT_EQ(polled.index(), 1u);
    EXPECT_EQ(std::get<1>(polled), "done");
    // Once the message is taken the channel is closed, and a second send is refused.
    EXPECT_TRUE(is_closed(receiver.try_receive()));
    EXPECT_FALSE(sender.send("again")) << "one message only";
    EXPECT_TRUE(is_closed(receiver.try_receive()));
}

TEST(OneShotChannel, ASenderDroppedWithoutSendingClosesIt) {
    auto [sender, receiver] = make_oneshot_channel<int>();
    { auto dropped = std::move(sender); }
    // The sender's destructor is what closes the channel when nothing was sent.
    EXPECT_TRUE(is_closed(receiver.try_receive()));
}

TEST(OneShotChannel, ASenderDroppedWhileAnExceptionUnwindsClosesIt) {
    auto [sender, receiver] = make_oneshot_channel<int>();
    try {
        auto held = std::move(sender);
        // The sender is destroyed during unwinding here, which must close the channel just like a
        // normal drop.
        throw std::runtime_error("worker failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(is_closed(receiver.try_receive()));
}

TEST(OneShotChannel, ASendToADroppedReceiverIsDroppedOnTheSendingThread) {
    auto [sender, receiver] = make_oneshot_channel<Tracked>();
    { auto dropped = std::move(receiver); }
    EXPECT_FALSE(sender.receiver_alive());
    auto dropped_on = std::make_shared<std::thread::id>();
    std::thread::id worker_id;
    std::thread worker([&, sender = std::move(sender)]() mutable {
        worker_id = std::this_thread::get_id();
        EXPECT_FALSE(sender.send(Tracked(dropped_on)));
    });
    worker.join();
    // A refused message is destroyed on the sending thread, not carried to the receiver's thread.
    EXPECT_EQ(*dropped_on, worker_id);
}

TEST(OneShotChannel, AnUnreadMessageIsDroppedWithTheReceiverOnItsThread) {
    auto [sender, receiver] = make_oneshot_channel<Tracked>();
    auto dropped_on = std::make_shared<std::thread::id>();
    std::thread([&, sender = std::move(sender)]() mutable { EXPECT_TRUE(sender.send(Tracked(dropped_on))); }).join();
    // A default id means the message is still alive: it stays stored in the channel after the
    // sending thread ends.
    EXPECT_EQ(*dropped_on, std::thread::id());
    { auto dropped = std::move(receiver); }
    // An unread message is destroyed with the receiver, on the receiver's thread.
    EXPECT_EQ(*dropped_on, std::this_thread::get_id());
}

TEST(OneShotChannel, AMovedFromEndAnswersClosedAndSendsNothing) {
    auto [sender, receiver] = make_oneshot_channel<int>();
    auto other_receiver = std::move(receiver);
    auto other_sender = std::move(sender);
    // Moved-from ends are false, answer closed and refuse to send, while the moved-to pair still
    // delivers.
    EXPECT_FALSE(static_cast<bool>(receiver));  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(is_closed(receiver.try_receive()));
    EXPECT_FALSE(sender.send(1));  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(is_nothing_yet(other_receiver.try_receive()));
    EXPECT_TRUE(other_sender.send(2));
    EXPECT_EQ(std::get<1>(other_receiver.try_receive()), 2);
}

// The receiver is polled from one thread while a worker sends; the message arrives whole.
TEST(OneShotChannel, AMessageFromAWorkerArrivesWhileTheReceiverPolls) {
    // Fifty rounds vary how the send interleaves with polling.
    for (int round = 0; round < 50; ++round) {
        auto [sender, receiver] = make_oneshot_channel<std::vector<int>>();
        std::thread worker([sender = std::move(sender)]() mutable { sender.send(std::vector<int>(1000, 7)); });
        std::vector<int> message;
        for (;;) {
            Polled<std::vector<int>> polled = receiver.try_receive();
            // Closed may only follow a taken message; seeing it first would mean the sender's
            // finish was seen before its message.
            ASSERT_FALSE(is_closed(polled)) << "closed before the message was taken";
            if (polled.index() == 1) {
                message = std::move(std::get<1>(polled));
                break;
            }
            std::this_thread::yield();
        }
        worker.join();
        EXPECT_EQ(message, std::vector<int>(1000, 7));
        EXPECT_TRUE(is_closed(receiver.try_receive()));
    }
}

// Both ends dropped at the same time on two threads: no message is lost twice or kept.
TEST(OneShotChannel, BothEndsDroppedAtOnceOnTwoThreads) {
    for (int round = 0; round < 50; ++round) {
        auto [sender, receiver] = make_oneshot_channel<std::shared_ptr<int>>();
        auto payload = std::make_shared<int>(round);
        std::weak_ptr<int> watch = payload;
        std::thread worker(
            [sender = std::move(sender), payload = std::move(payload)]() mutable { sender.send(std::move(payload)); });
        { auto dropped = std::move(receiver); }
        worker.join();
        // The payload must be freed whether the send came before or after the receiver was
        // dropped.
        EXPECT_TRUE(watch.expired());
    }
}

TEST(CancelFlag, StartsClearAndCopiesShareIt) {
    const CancelFlag flag;
    EXPECT_FALSE(flag.is_set());
    CancelFlag copy = flag;
    const CancelFlag moved = std::move(copy);
    // The moved-from copy still shares the cell, so setting it reaches both flag and moved.
    copy.set();  // NOLINT(bugprone-use-after-move): a moved flag still shares the cell
    EXPECT_TRUE(flag.is_set());
    EXPECT_TRUE(moved.is_set());
}

TEST(CancelFlag, ASetOnOneThreadIsSeenOnAnother) {
    const CancelFlag flag;
    std::atomic<bool> seen{false};
    std::thread worker([flag, &seen] {
        while (!flag.is_set()) std::this_thread::yield();
        seen = true;
    });
    flag.set();
    worker.join();
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace quarvelin
