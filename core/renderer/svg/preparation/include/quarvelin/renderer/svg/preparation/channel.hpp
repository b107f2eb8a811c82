// A channel for at most one message from a worker thread to the event-loop thread.
//
// The receiver is asked without waiting and tells three answers apart: nothing yet, the
// message, and closed (the sender sent its message already, or went away without one).
// Dropping the sender closes the channel, also when it is dropped while an exception
// unwinds. A send to a receiver that is gone drops the message on the sending thread and
// neither waits nor throws. A message that arrived but was never asked for is dropped with
// the receiver, on the receiver's thread.
//
// One sender and one receiver, each used by one thread at a time; they may live on
// different threads.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quarvelin {

// The answers of OneShotReceiver::try_receive besides the message itself.
struct NothingYet {
    friend bool operator==(NothingYet, NothingYet) = default;
};
struct ChannelClosed {
    friend bool operator==(ChannelClosed, ChannelClosed) = default;
};

template <class T>
using Polled = std::variant<NothingYet, T, ChannelClosed>;

namespace detail {

template <class T>
struct OneShotState {
    std::mutex mutex;
    std::optional<T> message;
    bool sender_done = false;  // sent, or dropped without sending
    bool receiver_gone = false;
};

}  // namespace detail

template <class T>
class OneShotSender;
template <class T>
class OneShotReceiver;

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_oneshot_channel();

template <class T>
class OneShotSender {
    static_assert(std::is_nothrow_move_constructible_v<T>, "a message must move without throwing");

public:
    OneShotSender(OneShotSender&& other) noexcept = default;
    OneShotSender& operator=(OneShotSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneShotSender(const OneShotSender&) = delete;
    OneShotSender& operator=(const OneShotSender&) = delete;
    ~OneShotSender() { close(); }

    // Hands the message over and closes the sending side. False when nobody will read it
    // (the receiver is gone, or this sender sent or was moved from): it is then dropped here.
    bool send(T message) noexcept {
        if (!state_) return false;
        bool delivered = false;
        {
            std::lock_guard lock(state_->mutex);
            if (!state_->receiver_gone && !state_->sender_done) {
                state_->message.emplace(std::move(message));
                delivered = true;
            }
            state_->sender_done = true;
        }
        state_.reset();
        return delivered;
    }

    // True while the receiver still exists (a hint: it may go at any moment).
    bool receiver_alive() const noexcept {
        if (!state_) return false;
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_gone;
    }

private:
    friend std::pair<OneShotSender<T>, OneShotReceiver<T>> make_oneshot_channel<T>();
    explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}

    void close() noexcept {
        if (!state_) return;
        {
            std::lock_guard lock(state_->mutex);
            state_->sender_done = true;
        }
        state_.reset();
    }

    std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
public:
    OneShotReceiver(OneShotReceiver&& other) noexcept = default;
    OneShotReceiver& operator=(OneShotReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    OneShotReceiver(const OneShotReceiver&) = delete;
    OneShotReceiver& operator=(const OneShotReceiver&) = delete;
    ~OneShotReceiver() { close(); }

    // Never waits. The message is handed out once; every later call answers closed. A
    // receiver that was moved from answers closed.
    Polled<T> try_receive() {
        if (!state_) return ChannelClosed{};
        std::lock_guard lock(state_->mutex);
        if (state_->message) {
            Polled<T> answer(std::in_place_index<1>, std::move(*state_->message));
            state_->message.reset();
            return answer;
        }
        if (state_->sender_done) return ChannelClosed{};
        return NothingYet{};
    }

    // False for a receiver that was moved from.
    explicit operator bool() const noexcept { return state_ != nullptr; }

private:
    friend std::pair<OneShotSender<T>, OneShotReceiver<T>> make_oneshot_channel<T>();
    explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state) : state_(std::move(state)) {}

    void close() noexcept {
        if (!state_) return;
        std::optional<T> unread;  // dropped here, outside the lock, on this thread
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_gone = true;
            if (state_->message) unread.emplace(std::move(*state_->message));
            state_->message.reset();
        }
        state_.reset();
    }

    std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> make_oneshot_channel() {
    auto state = std::make_shared<detail::OneShotState<T>>();
    return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace quarvelin
