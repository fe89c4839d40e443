#include "Platform/Net/HttpClient.hpp"

namespace vantrel {

struct HttpClient::Impl {
    Options options;
};

HttpClient::HttpClient() : HttpClient(Options{}) {}
HttpClient::HttpClient(Options options) : impl_(std::make_unique<Impl>(Impl{std::move(options)})) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

std::optional<std::string> HttpResponse::header(std::string_view) const { return std::nullopt; }

HttpResponse HttpClient::send(const HttpRequest&, std::stop_token) const {
    throw NetError(NetError::Kind::transport, "Not available yet.");
}
HttpResponse HttpClient::stream(const HttpRequest&, const std::function<void(std::string_view)>&,
                                std::stop_token) const {
    throw NetError(NetError::Kind::transport, "Not available yet.");
}
std::int64_t HttpClient::download(const HttpRequest&, const std::filesystem::path&, const HttpDownloadProgress&,
                                  std::stop_token) const {
    throw NetError(NetError::Kind::transport, "Not available yet.");
}
std::filesystem::path HttpClient::incompletePath(const std::filesystem::path& destination) {
    return destination.string() + ".incomplete";
}

}  // namespace vantrel
