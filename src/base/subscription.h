#pragma once
// Telling others of a change: a Notifier owns the list of those who asked to
// hear of it, and each of them owns a Subscription, a handle that takes its
// entry off the list when it goes (or on reset()). One thread only. A
// subscriber may subscribe or unsubscribe anyone, itself included, while it
// is being called: one added during a notification is first called by the
// next one, one removed is not called again, not even later in the same
// round. A Subscription that outlives its Notifier does nothing.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace hush {

namespace detail {

// What a Subscription knows of its Notifier's list: how to leave it.
class SubscriberList {
public:
    virtual void remove(uint64_t id) = 0;

protected:
    ~SubscriberList() = default;
};

} // namespace detail

class Subscription {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    // Unsubscribes now; afterwards the handle is empty.
    void reset();

private:
    template <class... Args>
    friend class Notifier;
    Subscription(std::weak_ptr<detail::SubscriberList> list, uint64_t id) : list_(std::move(list)), id_(id) {}

    std::weak_ptr<detail::SubscriberList> list_;
    uint64_t id_ = 0;
};

template <class... Args>
class Notifier {
public:
    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    ~Notifier() { list_->closed = true; }

    // Calls f at every notification from now on, until the Subscription goes.
    [[nodiscard]] Subscription subscribe(std::function<void(Args...)> f)
    {
        const uint64_t id = list_->nextId++;
        list_->entries.push_back(std::make_unique<Entry>(Entry{id, std::move(f), false}));
        return Subscription(list_, id);
    }

    // Calls every subscriber that was subscribed when the call began and is
    // still subscribed when its turn comes, in the order they subscribed.
    void notify(const Args&... args) const
    {
        // Held so that a subscriber that destroys this Notifier ends the
        // round instead of leaving it on freed memory.
        const std::shared_ptr<List> list = list_;
        const size_t count = list->entries.size();
        ++list->depth;
        for (size_t i = 0; i < count && !list->closed; ++i) {
            // No entry moves or is freed during a round (only the pointers
            // move when one is added), so a subscriber that unsubscribes
            // itself goes on running from where it is.
            Entry& e = *list->entries[i];
            if (!e.removed && e.call) e.call(args...);
        }
        if (--list->depth == 0) list->sweep();
    }

private:
    struct Entry {
        uint64_t id;
        std::function<void(Args...)> call;
        bool removed = false;
    };
    struct List final : detail::SubscriberList {
        std::vector<std::unique_ptr<Entry>> entries;
        uint64_t nextId = 0;
        int depth = 0; // notifications under way
        bool closed = false;

        void remove(uint64_t id) override
        {
            const auto it = std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e->id == id; });
            if (it == entries.end()) return;
            (*it)->removed = true;
            if (depth == 0) sweep();
        }
        // Frees the removed entries once no round needs them. The list is
        // whole again before any of them is destroyed, since destroying a
        // subscriber's function may end another Subscription.
        void sweep()
        {
            std::vector<std::unique_ptr<Entry>> gone;
            for (auto& e : entries)
                if (e->removed) gone.push_back(std::move(e));
            std::erase(entries, nullptr);
        }
    };

    std::shared_ptr<List> list_ = std::make_shared<List>();
};

} // namespace hush
