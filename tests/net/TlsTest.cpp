// TLS on the network link: a server with a throwaway certificate, clients that trust it (or not)
// by a CA file, plain and TLS ends that do not speak alike, handshakes never made.
#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <openssl/ssl.h>

#include <mutex>
#include <stdexcept>
#include <thread>

#include "NetFixture.h"
#include "TestCertificate.h"
#include "net/Tls.h"

namespace {

using nettest::CertificateFolder;
using nettest::TestCertificate;
using State = net::RemoteSession::State;

constexpr const char* kLoopbackNames = "DNS:localhost,IP:127.0.0.1";

net::ConnectOptions Dial(uint16_t port, const std::string& nick, bool tls, const std::string& ca,
                         const std::string& host = "127.0.0.1") {
    net::ConnectOptions o;
    o.host = host;
    o.port = port;
    o.nick = nick;
    o.tls = tls;
    o.caFile = ca;
    return o;
}

class Tls : public nettest::NetFixture {
protected:
    void Serve(const TestCertificate* cert, net::ServerOptions options = nettest::FastServer()) {
        if (cert) {
            options.tlsCert = cert->cert;
            options.tlsKey = cert->key;
        }
        Start(options);
    }
    bool Settled(nettest::Client& c, double seconds = 20) {
        return Until([&] { return c.session.GetState() != State::CONNECTING; }, seconds);
    }

    CertificateFolder folder;
};

TEST_F(Tls, ClientsTrustingTheServersCertificatePlayARoundOverIt) {
    const TestCertificate cert = folder.Make("hall", kLoopbackNames);
    Serve(&cert);
    // By its address and by its name (resolved, and told in SNI).
    auto& byAddress = Join(Dial(port, "ada", true, cert.cert));
    auto& byName = Join(Dial(port, "bo", true, cert.cert, "localhost"));
    ASSERT_TRUE(Until([&] {
        return byAddress.player.Counts().rounds > 0 && byName.player.Counts().rounds > 0;
    })) << byAddress.session.GetCloseReason()
        << " / " << byName.session.GetCloseReason();
    for (auto* c : {&byAddress, &byName}) {
        EXPECT_EQ(c->session.GetState(), State::OPEN);
        EXPECT_EQ(c->player.Counts().disagreements, 0u);
        EXPECT_GT(c->player.Counts().scoredRounds, 0u);
    }
    // A TLS link the server drops ends as a plain one does.
    ASSERT_TRUE(server->DropConnection(byName.session.GetUserId()));
    ASSERT_TRUE(Until([&] { return byName.session.GetState() == State::CLOSED; }, 5));
    EXPECT_EQ(byName.session.GetCloseReason(), "the peer closed the connection");
}

// Each refused with the reason, as a person reads it; the server goes on serving a client that
// trusts it.
TEST_F(Tls, ACertificateThatDoesNotPassIsRefusedWithTheReason) {
    struct Case {
        const char* what;
        const char* serverNames;  // the server's certificate's names
        bool trustServer;         // the CA file is the server's certificate (else another's, or none)
        bool systemStore;         // no CA file: the system's store
        const char* host;
        const char* reason;
    };
    const Case cases[] = {
        {"another CA", kLoopbackNames, false, false, "127.0.0.1",
         "the server's certificate is not valid for 127.0.0.1: "},
        {"the system's store", kLoopbackNames, false, true, "127.0.0.1",
         "the server's certificate is not valid for 127.0.0.1: self-signed certificate"},
        {"another name", "DNS:other.example", true, false, "127.0.0.1",
         "the server's certificate is not valid for 127.0.0.1: it is made out to another name"},
        {"a name where it holds an address", "IP:127.0.0.1", true, false, "localhost",
         "the server's certificate is not valid for localhost: it is made out to another name"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TestCertificate own = folder.Make("server" + std::to_string(n), c.serverNames);
        const TestCertificate other = folder.Make("other" + std::to_string(n), kLoopbackNames);
        ++n;
        clients.clear();
        Serve(&own);
        const std::string ca = c.systemStore ? "" : c.trustServer ? own.cert : other.cert;
        auto& refused = Join(Dial(port, "eve", true, ca, c.host));
        ASSERT_TRUE(Settled(refused));
        EXPECT_EQ(refused.session.GetState(), State::REFUSED);
        EXPECT_TRUE(refused.session.RefusedHere());
        EXPECT_EQ(refused.session.GetCloseReason().rfind(c.reason, 0), 0u)
            << refused.session.GetCloseReason();
        EXPECT_EQ(server->Stats().welcomed, 0u);
        if (c.trustServer) continue;
        auto& trusting = Join(Dial(port, "ada", true, own.cert, "127.0.0.1"));
        EXPECT_TRUE(Welcomed(trusting)) << trusting.session.GetCloseReason();
    }
}

// A plain client at a TLS server and a TLS client at a plain one: each closes soon with a reason
// saying what is wrong, and the server keeps serving those that speak as it does.
TEST_F(Tls, EndsThatDoNotSpeakAlikePartCleanly) {
    struct Case {
        const char* what;
        bool serverTls;
        const char* reason;
    };
    const Case cases[] = {
        {"a plain client at a TLS server", true, "a server that speaks TLS is reached with tls://HOST:PORT"},
        {"a TLS client at a plain server", false, "the TLS handshake failed: "},
    };
    const TestCertificate cert = folder.Make("hall", kLoopbackNames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clients.clear();
        Serve(c.serverTls ? &cert : nullptr);
        auto& wrong = Join(Dial(port, "mal", !c.serverTls, cert.cert));
        auto& right = Join(Dial(port, "ada", c.serverTls, cert.cert));
        ASSERT_TRUE(Settled(wrong, 5));
        EXPECT_EQ(wrong.session.GetState(), State::CLOSED);
        EXPECT_NE(wrong.session.GetCloseReason().find(c.reason), std::string::npos)
            << wrong.session.GetCloseReason();
        EXPECT_TRUE(Welcomed(right)) << right.session.GetCloseReason();
        EXPECT_EQ(server->Stats().welcomed, 1u);
    }
}

// A TCP connection that never starts its TLS handshake is cut after the handshake time: one that
// is a peer, and one over the connection limit that waits for its refusal to be written.
TEST_F(Tls, AHandshakeNeverMadeIsCutInTime) {
    const TestCertificate cert = folder.Make("hall", kLoopbackNames);
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "over the limit" : "a peer");
        clients.clear();
        auto options = nettest::FastServer();
        options.handshakeSeconds = 0.3;
        options.maxConnections = full ? 1 : 8;
        Serve(&cert, options);
        auto& ada = Join(Dial(port, "ada", true, cert.cert));
        ASSERT_TRUE(Welcomed(ada));
        nettest::RawSocket silent(port);
        ASSERT_TRUE(silent.Connected());
        EXPECT_TRUE(Until([&] { return !silent.Pump(); }, 5));
        EXPECT_EQ(ada.session.GetState(), State::OPEN);
    }
}

// A client of OpenSSL's own, of the protocol versions up to `maxVersion` (0: any): the version
// its handshake with the server agreed on, "" when there was none.
std::string AgreedVersion(uint16_t port, int maxVersion) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_security_level(ctx, 0);  // offers old versions too: the server must refuse them
    SSL_CTX_set_min_proto_version(ctx, 0);
    if (maxVersion) SSL_CTX_set_max_proto_version(ctx, maxVersion);
    nettest::RawSocket socket(port);
    std::string agreed;
    if (socket.Connected()) {
        timeval tv{5, 0};  // the handshake waits at most this for the server
        ::setsockopt(socket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, socket.Fd());
        if (SSL_connect(ssl) == 1) {
            agreed = SSL_get_version(ssl);
            if (SSL_get_current_compression(ssl) != nullptr) agreed += " compressed";
        }
        SSL_free(ssl);
    }
    SSL_CTX_free(ctx);
    return agreed;
}

TEST(TlsVersions, TheServerAgreesOnTls13AndOnNothingBelow12Uncompressed) {
    CertificateFolder folder;
    const TestCertificate cert = folder.Make("hall", kLoopbackNames);
    auto options = nettest::FastServer();
    options.tlsCert = cert.cert;
    options.tlsKey = cert.key;
    net::HallServer server(options);
    std::thread serving([&] { server.Run(); });
    EXPECT_EQ(AgreedVersion(server.Port(), 0), "TLSv1.3");
    EXPECT_EQ(AgreedVersion(server.Port(), TLS1_2_VERSION), "TLSv1.2");
    EXPECT_EQ(AgreedVersion(server.Port(), TLS1_1_VERSION), "");
    EXPECT_EQ(AgreedVersion(server.Port(), TLS1_VERSION), "");
    server.Stop();
    serving.join();
}

// A TLS client at a port that takes the connection and never answers (the kernel's backlog of a
// socket that listens and never accepts) gives up after its handshake time.
TEST_F(Tls, AClientWhoseServerNeverAnswersTheHandshakeGivesUpInTime) {
    Start();  // the fixture's loop polls a server; the silent port is another
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t size = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size);
    auto options = Dial(ntohs(a.sin_port), "ada", true, "");
    options.handshakeSeconds = 0.3;
    auto& waiting = Join(options);
    EXPECT_TRUE(Settled(waiting, 5));
    EXPECT_EQ(waiting.session.GetState(), State::CLOSED);
    EXPECT_EQ(waiting.session.GetCloseReason(), "no TLS handshake within the handshake time");
    ::close(listener);
}

TEST(TlsFiles, TheServersCertificateAndKeyAreCheckedWithAReason) {
    CertificateFolder folder;
    const TestCertificate cert = folder.Make("hall", kLoopbackNames);
    const TestCertificate other = folder.Make("other", kLoopbackNames);
    const std::string text = folder.Text("notes.txt", "not a certificate\n");
    struct Case {
        std::string what, cert, key, reason;  // reason "": accepted
    };
    const Case cases[] = {
        {"a pair", cert.cert, cert.key, ""},
        {"another's key", cert.cert, other.key, "cannot be used with the certificate"},
        {"no such certificate", folder.Path("none.crt"), cert.key, "cannot be read"},
        {"no such key", cert.cert, folder.Path("none.key"), "cannot be read"},
        {"a text for a certificate", text, cert.key, "is not a PEM certificate"},
        {"a text for a key", cert.cert, text, "cannot be used with the certificate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string said = net::CheckServerTls(c.cert, c.key);
        if (c.reason.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
            // A server made with them does not start.
            auto options = nettest::FastServer();
            options.tlsCert = c.cert;
            options.tlsKey = c.key;
            EXPECT_THROW(net::HallServer server(options), std::runtime_error);
        }
    }
    EXPECT_EQ(net::CheckCaFile(cert.cert), "");
    EXPECT_NE(net::CheckCaFile(folder.Path("none.crt")).find("cannot be read"), std::string::npos);
    EXPECT_NE(net::CheckCaFile(text).find("holds no PEM certificate"), std::string::npos);
}

TEST(ServerAddress, TlsIsAskedForByItsScheme) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
        bool tls;
    };
    const Case cases[] = {
        {"127.0.0.1:4330", true, "127.0.0.1", 4330, false},
        {"tls://127.0.0.1:4330", true, "127.0.0.1", 4330, true},
        {"tls://hall.example:443", true, "hall.example", 443, true},
        {"tls://[::1]:9", true, "::1", 9, true},
        {"tls://127.0.0.1", false, "", 0, false},
        {"tls://", false, "", 0, false},
        {"tcp://127.0.0.1:4330", false, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        net::ConnectOptions o;
        o.tls = !c.tls;  // set by the parse
        ASSERT_EQ(net::ParseServerAddress(c.text, o), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(o.host, c.host);
        EXPECT_EQ(o.port, c.port);
        EXPECT_EQ(o.tls, c.tls);
    }
}

// The warning lines logged while it lives.
class WarningLines : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> lines;

protected:
    void sink_it_(const spdlog::details::log_msg& m) override {
        if (m.level >= spdlog::level::warn) lines.emplace_back(m.payload.data(), m.payload.size());
    }
    void flush_() override {}
};

TEST(TlsWarning, AServerOthersCanReachWithoutTlsSaysSecretsTravelInTheClear) {
    CertificateFolder folder;
    const TestCertificate cert = folder.Make("hall", kLoopbackNames);
    struct Case {
        const char* bind;
        bool tls;
        bool warned;
    };
    for (const Case& c :
         {Case{"0.0.0.0", false, true}, Case{"127.0.0.1", false, false}, Case{"0.0.0.0", true, false}}) {
        SCOPED_TRACE(std::string(c.bind) + (c.tls ? " with TLS" : ""));
        auto sink = std::make_shared<WarningLines>();
        spdlog::default_logger()->sinks().push_back(sink);
        {
            auto options = nettest::FastServer();
            options.bind = c.bind;
            if (c.tls) {
                options.tlsCert = cert.cert;
                options.tlsKey = cert.key;
            }
            net::HallServer server(options);
        }
        spdlog::default_logger()->sinks().pop_back();
        int clear = 0;
        for (const auto& line : sink->lines)
            clear += line.find("will travel in the clear") != std::string::npos;
        EXPECT_EQ(clear, c.warned ? 1 : 0);
    }
}

}  // namespace
