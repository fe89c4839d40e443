/*
 * Builds a P-256 key and an X.509 certificate in memory with OpenSSL, signs the certificate with
 * that same key and writes both as PEM files. Failed checks go through require, which throws, and
 * the unique_ptr aliases free the OpenSSL objects on the way out. The public key, names and
 * extensions must be in place before signing, since the signature covers them.
 */
#include "tests/Support/SelfSignedCertificate.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vantrel::testing {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* value) const { Free(value); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

void writePEM(const std::filesystem::path& path, const auto& write) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    require(file != nullptr, "cannot open its file");
    const bool written = write(file);
    // fclose comes first in the condition so that the file is closed even when the write failed;
    // its own result counts because buffered bytes may not reach the file until then.
    require(std::fclose(file) == 0 && written, "cannot write its file");
}

}  // namespace

SelfSignedCertificate SelfSignedCertificate::create(const std::filesystem::path& folder) {
    const Key key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key generation failed");

    const Certificate certificate(X509_new());
    require(certificate != nullptr, "no certificate");
    // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Starting a minute in the past keeps a slightly slower clock from finding the certificate not
    // yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 60 * 60);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1,
                               0);
    X509_set_issuer_name(certificate.get(), name);

    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // Clients match the host they connect to against the alternative names, so the name and the
    // address are both listed.
    for (const auto& [extension, value] : {std::pair{NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
                                           std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        const Extension made(X509V3_EXT_conf_nid(nullptr, &context, extension, value));
        require(made != nullptr && X509_add_ext(certificate.get(), made.get(), -1) == 1, "extension refused");
    }
    require(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signing failed");

    SelfSignedCertificate files{folder / "certificate.pem", folder / "key.pem"};
    writePEM(files.certificateFile, [&](std::FILE* file) { return PEM_write_X509(file, certificate.get()) == 1; });
    writePEM(files.privateKeyFile, [&](std::FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    return files;
}

}  // namespace vantrel::testing
