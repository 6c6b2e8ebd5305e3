#include "work/worksync.h"

#include "base/threads.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace hush::work {

void WorkSync::start(int fd, int64_t durable)
{
    stop();
    fd_ = fd;
    requested_ = durable_ = durable;
    error_ = 0;
    stopping_ = false;
    startThread(thread_, "hushpad-sync", [this] { run(); });
}

void WorkSync::run()
{
    std::unique_lock lk(lock_);
    for (;;) {
        wake_.wait(lk, [this] { return stopping_ || (error_ == 0 && requested_ > durable_); });
        if (error_ != 0 || requested_ <= durable_) return; // stopping with nothing left to sync
        const int64_t upto = requested_;
        lk.unlock();
        const int rc = ::fdatasync(fd_);
        const int err = rc == 0 ? 0 : errno;
        lk.lock();
        if (err == 0)
            durable_ = upto;
        else
            error_ = err;
        done_.notify_all();
    }
}

bool WorkSync::failed(QString* error) const
{
    if (error_ == 0) return false;
    if (error) *error = QString::fromLocal8Bit(std::strerror(error_));
    return true;
}

bool WorkSync::request(int64_t upto, QString* error)
{
    std::unique_lock lk(lock_);
    if (failed(error)) return false;
    if (upto <= requested_) return true;
    requested_ = upto;
    if (thread_.joinable()) {
        wake_.notify_one();
        return true;
    }
    if (::fdatasync(fd_) != 0) error_ = errno;
    else durable_ = upto;
    return !failed(error);
}

bool WorkSync::ok(QString* error)
{
    std::lock_guard lk(lock_);
    return !failed(error);
}

bool WorkSync::wait(QString* error)
{
    std::unique_lock lk(lock_);
    done_.wait(lk, [this] { return error_ != 0 || durable_ >= requested_; });
    return !failed(error);
}

int64_t WorkSync::durable()
{
    std::lock_guard lk(lock_);
    return durable_;
}

void WorkSync::stop()
{
    if (!thread_.joinable()) return;
    {
        std::lock_guard lk(lock_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

} // namespace hush::work
