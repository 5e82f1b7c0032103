// Throwaway TLS certificates for the network tests, made with OpenSSL when a test runs (no key
// is kept in the tree): a fresh P-256 key and a self-signed certificate for the names given, as
// PEM files in a folder of the test's own that goes with the object.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace nettest {

struct TestCertificate {
    std::string cert;  // PEM certificate: also the CA file a client trusts it by
    std::string key;   // PEM private key
};

class CertificateFolder {
public:
    CertificateFolder() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        _dir = std::filesystem::temp_directory_path() /
               ("tuk-tls-" + std::to_string(::getpid()) + "-" + (info ? std::string(info->name()) : "any"));
        std::filesystem::create_directories(_dir);
    }
    ~CertificateFolder() {
        std::error_code ec;
        std::filesystem::remove_all(_dir, ec);
    }
    CertificateFolder(const CertificateFolder&) = delete;
    CertificateFolder& operator=(const CertificateFolder&) = delete;

    std::string Path(const std::string& name) const { return (_dir / name).string(); }

    // `names`: a subjectAltName value, e.g. "DNS:localhost,IP:127.0.0.1".
    TestCertificate Make(const std::string& stem, const std::string& names) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* x = X509_new();
        if (!key || !x) throw std::runtime_error("no key or certificate could be made");
        X509_set_version(x, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x), ++_serial);
        X509_gmtime_adj(X509_getm_notBefore(x), -60);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_set_pubkey(x, key);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>(stem.c_str()), -1, -1, 0);
        X509_set_issuer_name(x, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, names.c_str()},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            if (!ext) throw std::runtime_error("a certificate extension was refused: " + std::string(value));
            X509_add_ext(x, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(x, key, EVP_sha256());
        TestCertificate made{Path(stem + ".crt"), Path(stem + ".key")};
        Write(made.cert, [&](FILE* f) { return PEM_write_X509(f, x) == 1; });
        Write(made.key, [&](FILE* f) {
            return PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        });
        X509_free(x);
        EVP_PKEY_free(key);
        return made;
    }

    // A file of these bytes.
    std::string Text(const std::string& name, const std::string& text) {
        const std::string path = Path(name);
        Write(path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); });
        return path;
    }

private:
    template <typename F>
    static void Write(const std::string& path, F write) {
        FILE* f = std::fopen(path.c_str(), "wb");
        const bool ok = f && write(f);
        if (f) std::fclose(f);
        if (!ok) throw std::runtime_error("cannot write " + path);
    }

    std::filesystem::path _dir;
    long _serial = 0;
};

}  // namespace nettest
