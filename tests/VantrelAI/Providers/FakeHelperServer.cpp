/*
 * Plays the helper's side of the local socket for tests. One thread accepts connections and starts
 * a serving thread for each, which decodes framed requests, records them and lets the script
 * answer. The record and the list of open descriptors are shared under one mutex, and tests read
 * copies of the record or wait for it to grow. A second class answers wake pings on a socket in
 * the same directory.
 */
#include "tests/VantrelAI/Providers/FakeHelperServer.hpp"

#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"

#include <chrono>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vantrel::testing {

FakeHelperServer::FakeHelperServer(std::string socketPath, Script script)
    : path_(std::move(socketPath)), script_(std::move(script)) {
    // Binding comes before the thread starts, so a failure can throw from here with no thread left
    // to join.
    auto listener = LocalAIHelperSocket::serverBind(path_);
    if (!listener) {
        throw std::runtime_error("fake helper cannot bind " + path_);
    }
    listener_ = *listener;
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

FakeHelperServer::~FakeHelperServer() {
    // The order matters. The flag and the listener's shutdown end the accept loop, and once it is
    // joined threads_ can't grow, so it is walked below without the lock. Shutting the connections
    // down unblocks their reads. The lock must be released before the joins, because each serving
    // thread takes it on its way out.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    acceptThread_.join();
    {
        std::lock_guard lock(mutex_);
        for (int fd : openDescriptors_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    for (auto& thread : threads_) {
        thread.join();
    }
    ::close(listener_);
    ::unlink(path_.c_str());
}

void FakeHelperServer::acceptLoop() {
    while (!stopping_) {
        auto fd = LocalAIHelperSocket::acceptConn(listener_);
        if (!fd) {
            return;
        }
        if (stopping_) {
            ::close(*fd);
            return;
        }
        const int connection = ++connections_;
        std::lock_guard lock(mutex_);
        openDescriptors_.push_back(*fd);
        threads_.emplace_back([this, fd = *fd, connection] { serve(fd, connection); });
    }
}

void FakeHelperServer::serve(int fd, int connection) {
    try {
        while (auto body = HelperFraming::read(fd)) {
            Received received{HelperRequest::decode(*body), connection};
            {
                std::lock_guard lock(mutex_);
                // Recorded before the script runs, so a client that has its answer will also find
                // its request in the record.
                received_.push_back(received);
            }
            arrived_.notify_all();
            if (script_(received, fd) == Then::close) {
                break;
            }
        }
    } catch (const std::exception&) {
        // The client went away mid-frame; nothing more to serve on this connection.
    }
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard lock(mutex_);
    // Closed only here, after the shutdown, so the destructor never shuts a reused descriptor.
    std::erase(openDescriptors_, fd);
    ::close(fd);
}

void FakeHelperServer::send(int fd, const HelperResponse& response) { HelperFraming::write(response.encode(), fd); }

void FakeHelperServer::sendRaw(int fd, const std::string& bytes) {
    // Sends bytes without framing, so a script can produce broken frames. MSG_NOSIGNAL turns a
    // closed peer into an error instead of a signal that would end the test process, and a short
    // write counts as failure.
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("fake helper could not write");
    }
}

std::vector<FakeHelperServer::Received> FakeHelperServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<FakeHelperServer::Received> FakeHelperServer::generations() const {
    std::vector<Received> found;
    // received() takes the lock itself and returns a copy, so this must not be called with mutex_
    // held.
    for (const auto& entry : received()) {
        if (!entry.request.control) {
            found.push_back(entry);
        }
    }
    return found;
}

std::vector<std::string> FakeHelperServer::controls() const {
    std::vector<std::string> words;
    for (const auto& entry : received()) {
        if (entry.request.control) {
            words.push_back(*entry.request.control);
        }
    }
    return words;
}

bool FakeHelperServer::waitForRequests(std::size_t count) const {
    std::unique_lock lock(mutex_);
    // Counts control requests as well as generations, and returns false if the count isn't reached
    // within 20 seconds.
    return arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return received_.size() >= count; });
}

FakeWakeService::FakeWakeService(const std::string& socketPath, std::function<void()> onPing) {
    auto path =
        XPCWake::socketPath(std::filesystem::path(socketPath).parent_path(), LocalAIHelperSocket::machServiceName);
    if (!path) {
        throw std::runtime_error("wake socket path too long");
    }
    listener_ = XPCWakeListener::start(*path, [this, onPing = std::move(onPing)](const std::function<void()>& reply) {
        // The count and the callback come before the reply, so their effects are in place when the
        // client hears back.
        ++pings_;
        if (onPing) {
            onPing();
        }
        reply();
    });
    if (!listener_) {
        throw std::runtime_error("wake service did not start");
    }
}

}  // namespace vantrel::testing
