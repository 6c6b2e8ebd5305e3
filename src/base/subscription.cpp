#include "base/subscription.h"

namespace hush {

Subscription::Subscription(Subscription&& other) noexcept
    : list_(std::move(other.list_)), id_(other.id_)
{
    other.list_.reset();
}

Subscription& Subscription::operator=(Subscription&& other) noexcept
{
    if (this != &other) {
        reset();
        list_ = std::move(other.list_);
        id_ = other.id_;
        other.list_.reset();
    }
    return *this;
}

void Subscription::reset()
{
    // Emptied first: removing the entry may destroy a function that holds
    // this very handle.
    const std::weak_ptr<detail::SubscriberList> list = std::move(list_);
    list_.reset();
    if (const auto l = list.lock()) l->remove(id_);
}

} // namespace hush
