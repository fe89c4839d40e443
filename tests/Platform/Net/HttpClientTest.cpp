/*
 * Runs HttpClient against small servers on the local machine and checks what send, stream and
 * download return, throw and leave on disk. Handlers answer normally, redirect, fail, or wait at a
 * gate, which lets a test stop a transfer at a known point without relying on timing. Downloads
 * collect in an .incomplete file beside the destination and replace it when whole, so many tests
 * look at the folder as well as at the result. A second fixture adds a TLS server to test
 * redirects between encrypted and plain addresses.
 */
#include "Platform/Net/HttpClient.hpp"

#include "tests/Support/Gate.hpp"
#include "tests/Support/LocalHttpServer.hpp"
#include "tests/Support/SelfSignedCertificate.hpp"
#include "tests/Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

using testing::LocalHttpServer;
using testing::TemporaryFolder;

// The partial files of downloads lying in the folder.
std::vector<std::string> partialFiles(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Errors end the listing instead of throwing, so a missing folder gives an empty list. This
    // matters where the function is called inside a progress callback.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().string().ends_with(".incomplete")) {
            names.push_back(it->path().filename().string());
        }
    }
    return names;
}

// A file that cannot be opened reads as an empty string, so comparing with the expected text also
// covers its existence.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

using vantrel::testing::Gate;

// Each test gets its own server, client and folder. The handlers capture the fixture and run on
// the server's threads, so the server is stopped in TearDown, while the members they use are still
// alive.
class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& server = local_.server();
        server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Test", "yes");
            res.set_content("hello world", "text/plain");
        });
        server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            // Joins the header and the body into one answer, so a single comparison shows that
            // both arrived.
            res.set_content(req.get_header_value("X-Token") + "|" + req.body, "text/plain");
        });
        server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("<html>Not Found</html>", "text/html");
        });
        server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/blob"); });
        server.Get("/blob", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(blob_, "application/octet-stream");
        });
        server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            // The provider is called again with the offset reached so far: 0, 10 and 20 send ten
            // times a, b and c, and 30 ends the body.
            res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                if (offset < 30) {
                    const std::string piece(10, static_cast<char>('a' + offset / 10));
                    sink.write(piece.data(), piece.size());
                } else {
                    sink.done();
                }
                return true;
            });
        });
        // Sends the first 4 KiB of a 1 MiB body, then hangs until the gate opens.
        server.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
            // The full length is announced up front, so after 4096 bytes the client still expects
            // more and cannot take the body as finished.
            res.set_content_provider(1 << 20, "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset == 0) {
                                             const std::string piece(4096, 'x');
                                             sink.write(piece.data(), piece.size());
                                             return true;
                                         }
                                         gate_.wait();
                                         // Returning false breaks off the transfer once the gate
                                         // opens, as the rest of the announced body is not going
                                         // to come.
                                         return false;
                                     });
        });
        // Sends the first half of the blob, then the rest once the halfway gate opens.
        server.Get("/halves", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(blob_.size(), "application/octet-stream",
                                     [this](size_t offset, size_t, httplib::DataSink& sink) {
                                         const std::size_t half = blob_.size() / 2;
                                         // The first call, at offset 0, sends 150,000 bytes
                                         // without waiting. The next one starts at offset 150,000
                                         // and waits here, so the client has exactly half until
                                         // the gate opens.
                                         if (offset >= half) {
                                             halfway_.wait();
                                         }
                                         const std::size_t end = offset < half ? half : blob_.size();
                                         sink.write(blob_.data() + offset, end - offset);
                                         return true;
                                     });
        });
        server.Get("/silent", [this](const httplib::Request&, httplib::Response& res) {
            gate_.wait();
            res.set_content("late", "text/plain");
        });
        // The handlers read the blob when a request comes in, so it may be filled after they are
        // registered but has to be complete before the server starts.
        blob_.resize(300000);
        for (std::size_t i = 0; i < blob_.size(); ++i) {
            // The pattern repeats every 251 bytes, a prime, so blocks of a power of two that were
            // swapped or repeated would not match: a shift of 4096 moves the pattern by 80.
            blob_[i] = static_cast<char>(i * 31 % 251);
        }
        local_.start();
    }

    void TearDown() override {
        // The gates open before the server is stopped, because a handler still waiting at one
        // could not return.
        gate_.open();
        halfway_.open();
        local_.stop();
    }

    // Fills in just the address; a test that needs more changes the copy it gets.
    HttpRequest get(const std::string& path) const { return HttpRequest{.url = local_.baseURL() + path}; }

    LocalHttpServer local_;
    // Holds back /hang and /silent, normally until TearDown.
    Gate gate_;
    // Holds back the second half of /halves.
    Gate halfway_;
    std::string blob_;
    HttpClient client_;
    TemporaryFolder folder_;
};

TEST_F(HttpClientTest, SendReturnsStatusHeadersAndBodyWhateverTheStatus) {
    const HttpResponse hello = client_.send(get("/hello"));
    EXPECT_EQ(hello.statusCode, 200);
    EXPECT_EQ(hello.body, "hello world");
    // The server sent the name as X-Test, so the lookup has to ignore case. A header that is
    // absent gives no value, as distinct from an empty one.
    EXPECT_EQ(hello.header("x-test"), "yes");
    EXPECT_EQ(hello.header("X-Absent"), std::nullopt);

    HttpRequest post = get("/echo");
    post.method = "POST";
    post.headers = {{"X-Token", "abc"}, {"Content-Type", "text/plain"}};
    post.body = "payload";
    const HttpResponse echoed = client_.send(post);
    EXPECT_EQ(echoed.statusCode, 201);
    EXPECT_EQ(echoed.body, "abc|payload");

    // For send an error status is an ordinary answer, to be checked with isSuccess(); stream and
    // download throw for it.
    const HttpResponse missing = client_.send(get("/missing"));
    EXPECT_EQ(missing.statusCode, 404);
    EXPECT_FALSE(missing.isSuccess());

    const HttpResponse redirected = client_.send(get("/moved"));
    EXPECT_EQ(redirected.statusCode, 200);
    EXPECT_EQ(redirected.body, blob_);
    // Unless the request keeps its redirects: then the 3xx is the answer.
    HttpRequest kept = get("/moved");
    kept.followRedirects = false;
    const HttpResponse unfollowed = client_.send(kept);
    EXPECT_EQ(unfollowed.statusCode, 302);
    EXPECT_EQ(unfollowed.header("Location"), "/blob");
}

TEST_F(HttpClientTest, StreamHandsOverPiecesOfSuccessfulBodiesOnly) {
    std::string joined;
    int pieces = 0;
    const HttpResponse response = client_.stream(get("/chunked"), [&](std::string_view piece) {
        joined.append(piece);
        ++pieces;
    });
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(joined, std::string(10, 'a') + std::string(10, 'b') + std::string(10, 'c'));
    // The number of pieces is left open because the transport may join or split the server's
    // chunks; just the joined text is certain.
    EXPECT_GE(pieces, 1);

    bool called = false;
    try {
        client_.stream(get("/missing"), [&](std::string_view) { called = true; });
        FAIL() << "an error status must throw";
    } catch (const NetError& error) {
        EXPECT_EQ(error.kind(), NetError::Kind::httpStatus);
        EXPECT_EQ(error.httpStatus(), 404);
        // The body of the error page goes into the error's detail, so its text is not lost
        // although the callback does not get it.
        EXPECT_NE(error.detail().find("Not Found"), std::string::npos);
    }
    EXPECT_FALSE(called);
}

// Goes through a redirect, so the sizes reported must be those of the final body. The folders sub
// and dir do not exist beforehand and have to be created by the download.
TEST_F(HttpClientTest, DownloadWritesTheWholeBodyAndReportsProgress) {
    const auto destination = folder_ / "sub/dir/model.bin";
    std::vector<std::int64_t> received;
    std::optional<std::int64_t> expected;
    const auto size = client_.download(get("/moved"), destination, [&](std::int64_t bytes, std::optional<std::int64_t> total) {
        received.push_back(bytes);
        expected = total;
    });
    EXPECT_EQ(size, static_cast<std::int64_t>(blob_.size()));
    EXPECT_EQ(readFile(destination), blob_);
    EXPECT_EQ(partialFiles(destination.parent_path()), std::vector<std::string>{});
    ASSERT_FALSE(received.empty());
    // The first report comes with 0 bytes, before any of the body, and the last with the full
    // size.
    EXPECT_EQ(received.front(), 0);
    EXPECT_EQ(received.back(), static_cast<std::int64_t>(blob_.size()));
    EXPECT_TRUE(std::is_sorted(received.begin(), received.end()));
    EXPECT_EQ(expected, static_cast<std::int64_t>(blob_.size()));
}

TEST_F(HttpClientTest, ErrorPageIsNeverSavedAsTheDownload) {
    struct Case {
        const char* name;
        bool existingFile;
    };
    // An error must leave the destination as it was, whether that means absent or holding an
    // earlier file.
    for (const Case c : {Case{"no file yet", false}, Case{"earlier file kept", true}}) {
        SCOPED_TRACE(c.name);
        const auto destination = folder_ / (std::string(c.name) + ".gguf");
        if (c.existingFile) {
            std::ofstream(destination) << "good weights";
        }
        try {
            client_.download(get("/missing"), destination);
            FAIL() << "a 404 must throw";
        } catch (const NetError& error) {
            EXPECT_EQ(error.kind(), NetError::Kind::httpStatus);
            EXPECT_EQ(error.httpStatus(), 404);
        }
        // Checked in both cases, since a leftover partial file would stay beside the destination
        // unnoticed.
        EXPECT_EQ(partialFiles(folder_.path()), std::vector<std::string>{});
        if (c.existingFile) {
            EXPECT_EQ(readFile(destination), "good weights");
        } else {
            EXPECT_FALSE(std::filesystem::exists(destination));
        }
    }
}

TEST_F(HttpClientTest, CancelledDownloadRemovesItsPartialFile) {
    const auto destination = folder_ / "big.bin";
    std::stop_source stop;
    bool sawPartialFile = false;
    try {
        client_.download(get("/hang"), destination, [&](std::int64_t bytes, std::optional<std::int64_t>) {
            // Waits for the first bytes before cancelling, so that the partial file is there to be
            // seen. The server then sends nothing more, so the stop has to end a transfer that is
            // standing still.
            if (bytes > 0) {
                // The result is noted here and checked after the download, when the partial file
                // has to be gone again.
                sawPartialFile = partialFiles(folder_.path()).size() == 1;
                stop.request_stop();
            }
        }, stop.get_token());
        FAIL() << "a cancelled download must throw";
    } catch (const NetError& error) {
        EXPECT_EQ(error.kind(), NetError::Kind::cancelled);
    }
    EXPECT_TRUE(sawPartialFile);
    EXPECT_EQ(partialFiles(folder_.path()), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(destination));
}

// Two downloads of one file at once (the window's Download button and a batch run, say) each write
// a partial file of their own: the one that finishes first installs its whole copy, and the other,
// still running then, goes on undisturbed and installs its own whole copy after it.
TEST_F(HttpClientTest, ConcurrentDownloadsOfOneFileEachInstallTheirOwnWholeCopy) {
    const auto destination = folder_ / "model.bin";
    // Set on the downloading thread and polled on this one, hence atomic. The failure and the size
    // need no such care, as they are read after join().
    std::atomic<bool> halfIn{false};
    std::exception_ptr failure;
    std::int64_t firstSize = 0;
    std::thread first([&] {
        try {
            firstSize = client_.download(get("/halves"), destination, [&](std::int64_t bytes, std::optional<std::int64_t>) {
                // Once set the flag stays set, whatever later reports say.
                halfIn = halfIn || bytes >= static_cast<std::int64_t>(blob_.size() / 2);
            });
        } catch (...) {
            // An exception leaving a thread's function would end the whole program, so it is
            // carried over and checked after join().
            failure = std::current_exception();
        }
    });
    while (!halfIn) {
        std::this_thread::yield();
    }
    // This runs from start to finish while the first download is held at half its body, so the two
    // overlap for certain.
    EXPECT_EQ(client_.download(get("/blob"), destination), static_cast<std::int64_t>(blob_.size()));
    EXPECT_EQ(readFile(destination), blob_);
    halfway_.open();
    first.join();
    // Checked before the size, which means nothing if the first download threw.
    ASSERT_FALSE(failure);
    EXPECT_EQ(firstSize, static_cast<std::int64_t>(blob_.size()));
    // The first download replaces the file again, and a partial file shared by the two would show
    // here as damaged content.
    EXPECT_EQ(readFile(destination), blob_);
    EXPECT_EQ(partialFiles(folder_.path()), std::vector<std::string>{});
}

// A download removes the partial files that downloads of the same file left when they died; one
// that a running download holds stays, and so do other files' partial files.
TEST_F(HttpClientTest, PartialFilesOfDownloadsThatDiedAreRemoved) {
    const auto destination = folder_ / "model.bin";
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    const auto plant = [&](const std::string& name) {
        std::ofstream(folder_ / name) << "partial";
        // The time is set after the temporary stream has closed, because writing would make the
        // file look new again.
        std::filesystem::last_write_time(folder_ / name, longAgo);
        return folder_ / name;
    };
    plant("model.bin.0D6F2A4C-DEAD-4E2E-9F55-1B2C3D4E5F60.incomplete");
    plant("model.bin.incomplete");  // the single name older versions wrote
    // A lock taken with flock belongs to this open descriptor, so it stands for another running
    // download even though the client is in the same process.
    const int held = ::open(plant("model.bin.5A5A5A5A-0000-4000-8000-123456789ABC.incomplete").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    plant("other.bin.0D6F2A4C-DEAD-4E2E-9F55-1B2C3D4E5F60.incomplete");

    // The lock is still held during the download and is given up after it.
    client_.download(get("/blob"), destination);
    ::close(held);
    auto left = partialFiles(folder_.path());
    // A folder is listed in no particular order, so the names are sorted before comparing.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"model.bin.5A5A5A5A-0000-4000-8000-123456789ABC.incomplete",
                                              "other.bin.0D6F2A4C-DEAD-4E2E-9F55-1B2C3D4E5F60.incomplete"}));
}

// A download that cannot be put in place says why, rather than blaming the disk's free space.
TEST_F(HttpClientTest, DownloadThatCannotBeSavedNamesTheCause) {
    const auto destination = folder_ / "taken";
    // The destination is a folder with something in it, which a file cannot replace. The body
    // arrives in full, and the failure comes when it is put in place.
    std::filesystem::create_directories(destination / "inside");
    try {
        client_.download(get("/blob"), destination);
        FAIL() << "a folder in the way must fail the download";
    } catch (const NetError& error) {
        EXPECT_EQ(error.kind(), NetError::Kind::fileSystem);
        const std::string message = error.what();
        // The expected text comes from the system's own message for EISDIR, so the test does not
        // depend on its wording.
        EXPECT_NE(message.find(std::generic_category().message(EISDIR)), std::string::npos) << message;
        EXPECT_EQ(message.find("free space"), std::string::npos) << message;
    }
    EXPECT_EQ(partialFiles(folder_.path()), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_directory(destination / "inside"));
}

TEST_F(HttpClientTest, StopRequestedBeforehandSendsNothing) {
    std::stop_source stop;
    // The token is already stopped when send is called, so the cancellation has to be noticed
    // without any progress to trigger it.
    stop.request_stop();
    try {
        client_.send(get("/hello"), stop.get_token());
        FAIL();
    } catch (const NetError& error) {
        EXPECT_EQ(error.kind(), NetError::Kind::cancelled);
    }
}

TEST_F(HttpClientTest, TransportFailuresHaveTheirKind) {
    // A port that was just free: nothing listens there.
    int closedPort = 0;
    {
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0, which lets the system pick a free one; getsockname then tells which.
        // The socket is never set to listen, and it is closed before the port is used.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
        closedPort = ntohs(address.sin_port);
        ::close(probe);
    }
    HttpRequest silent = get("/silent");
    // The handler waits at a gate that stays shut during the test, so 300 ms is what ends this
    // request.
    silent.timeout = std::chrono::milliseconds(300);

    struct Case {
        const char* name;
        HttpRequest request;
        NetError::Kind kind;
    };
    // The CR LF in a header value would start a header line of its own, and a colon would end the
    // name early, so such requests must fail as invalid. The value with a NUL is built with an
    // explicit length of 4, since a plain literal would stop after "ab".
    const Case cases[] = {
        {"nothing listening", HttpRequest{.url = "http://127.0.0.1:" + std::to_string(closedPort) + "/"},
         NetError::Kind::cannotConnect},
        {"file address refused", HttpRequest{.url = "file:///etc/hostname"}, NetError::Kind::invalidRequest},
        {"malformed address", HttpRequest{.url = "http://"}, NetError::Kind::invalidRequest},
        {"server never answers", silent, NetError::Kind::timedOut},
        {"line break in a header value",
         HttpRequest{.url = local_.baseURL() + "/hello", .headers = {{"X-Api-Key", "abc\r\nX-Admin: 1"}}},
         NetError::Kind::invalidRequest},
        {"NUL in a header value",
         HttpRequest{.url = local_.baseURL() + "/hello", .headers = {{"X-Api-Key", std::string("ab\0c", 4)}}},
         NetError::Kind::invalidRequest},
        {"colon in a header name", HttpRequest{.url = local_.baseURL() + "/hello", .headers = {{"X-A: b", "c"}}},
         NetError::Kind::invalidRequest},
        {"line break in the address", HttpRequest{.url = local_.baseURL() + "/hello\r\nX: y"},
         NetError::Kind::invalidRequest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            client_.send(c.request);
            FAIL() << "must throw";
        } catch (const NetError& error) {
            EXPECT_EQ(error.kind(), c.kind) << error.detail();
            // Whatever the kind, the error must carry some text to show.
            EXPECT_FALSE(std::string(error.what()).empty());
        }
    }
}

// Beyond the limit a successful body is an error, because part of it would be useless, while an
// error page is cut and flagged.
TEST_F(HttpClientTest, BodiesBeyondTheLimitEndTheTransfer) {
    struct Case {
        const char* name;
        std::string path;
        std::size_t limit;
        std::optional<NetError::Kind> failure;
        std::size_t keptBytes;
        bool truncated;
    };
    // The blob has 300,000 bytes: a limit of 300,000 passes and 299,999 fails. The 22-byte error
    // page is cut at 10 and keeps "<html>Not ". The kept size of 0 in the failing cases is not
    // compared, as there is no response.
    const Case cases[] = {
        {"a body of exactly the limit", "/blob", blob_.size(), std::nullopt, blob_.size(), false},
        {"a 2xx body beyond it", "/blob", blob_.size() - 1, NetError::Kind::responseTooLarge, 0, false},
        {"the limit holds after a redirect", "/moved", 1000, NetError::Kind::responseTooLarge, 0, false},
        {"an error page is cut at it", "/missing", 10, std::nullopt, 10, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = get(c.path);
        request.maxBodyBytes = c.limit;
        try {
            const HttpResponse response = client_.send(request);
            // Reaching this point means that send returned, which is wrong for a case that names a
            // failure.
            EXPECT_FALSE(c.failure.has_value()) << "status " << response.statusCode;
            EXPECT_EQ(response.body.size(), c.keptBytes);
            EXPECT_EQ(response.bodyTruncated, c.truncated);
        } catch (const NetError& error) {
            // Comparing optionals also catches an unexpected error, since no kind equals an empty
            // one.
            EXPECT_EQ(std::optional(error.kind()), c.failure) << error.detail();
        }
    }
}

// An https server on 127.0.0.1 with a certificate of its own, which the client trusts alone.
class HttpsRedirectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The target address is put together when the request comes in, at which point both
        // servers are running.
        secure_.server().Get("/to-plain", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(plain_.baseURL() + "/file", 307);
        });
        secure_.server().Get("/to-other-host", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("https://localhost:" + std::to_string(secure_.port()) + "/file", 302);
        });
        secure_.server().Get("/file", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("over tls", "text/plain");
        });
        plain_.server().Get("/file", [this](const httplib::Request&, httplib::Response& res) {
            ++plainRequests_;
            res.set_content("in the clear", "text/plain");
        });
        secure_.start();
        plain_.start();
    }

    // Members are built in the order they are declared: the certificate is written into the
    // folder, and the secure server and the client both need the certificate.
    TemporaryFolder folder_;
    testing::SelfSignedCertificate certificate_ = testing::SelfSignedCertificate::create(folder_.path());
    LocalHttpServer secure_{certificate_};
    LocalHttpServer plain_;
    // Raised on the plain server's threads and read by the test, hence atomic.
    std::atomic<int> plainRequests_{0};
    HttpClient client_{HttpClient::Options{.caCertificatesFile = certificate_.certificateFile}};
};

TEST_F(HttpsRedirectTest, AnHttpsAddressIsNeverFollowedToPlainHttp) {
    const HttpRequest request{.url = secure_.baseURL() + "/to-plain"};
    // The three ways of fetching run against one address, so that none of them can miss the
    // redirect rule the others keep.
    const std::function<void()> calls[] = {
        [&] { client_.send(request); },
        [&] { client_.stream(request, [](std::string_view) {}); },
        [&] { client_.download(request, folder_ / "file.txt"); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "the redirect to http was followed";
        } catch (const NetError& error) {
            EXPECT_EQ(error.kind(), NetError::Kind::insecureRedirect) << error.detail();
            EXPECT_EQ(std::string(error.what()),
                      "The server sent the request on to an address without encryption, so it was stopped.");
        }
    }
    // The count shows that the redirect was stopped before anything was sent in the clear, not
    // after an answer came back.
    EXPECT_EQ(plainRequests_, 0) << "the plain server received a request";
    EXPECT_FALSE(std::filesystem::exists(folder_ / "file.txt"));

    // A redirect to another https host is still followed, for downloads as for the rest.
    const HttpRequest elsewhere{.url = secure_.baseURL() + "/to-other-host"};
    EXPECT_EQ(client_.send(elsewhere).body, "over tls");
    // The size returned is that of the final body: "over tls" has 8 bytes.
    EXPECT_EQ(client_.download(elsewhere, folder_ / "file.txt"), 8);
    EXPECT_EQ(readFile(folder_ / "file.txt"), "over tls");
}

}  // namespace
}  // namespace vantrel
