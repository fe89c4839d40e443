#pragma once

#include <filesystem>

namespace vantrel::testing {

// A certificate and its private key, made by the test for an https server on this machine. The
// certificate is its own issuer, so a client that is given it as its only trusted certificate
// (HttpClient::Options::caCertificatesFile) accepts the server and nothing else.
struct SelfSignedCertificate {
    std::filesystem::path certificateFile;  // PEM
    std::filesystem::path privateKeyFile;   // PEM, unencrypted

    // Writes a fresh P-256 key and a certificate valid for a day for the names "localhost" and
    // 127.0.0.1 into the folder ("certificate.pem", "key.pem"). Throws std::runtime_error when the
    // TLS library fails.
    static SelfSignedCertificate create(const std::filesystem::path& folder);
};

}  // namespace vantrel::testing
