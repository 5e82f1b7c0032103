// TLS from the command line: `tuk server --tls-cert/--tls-key` refusing files it cannot use, the
// clients' --ca, and a window's client telling the person why a server's certificate is refused.
// The certificates are made in the test; servers are processes of the test's own, stopped by
// their id, on ports the system picks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "RunTuk.h"
#include "net/TestCertificate.h"

namespace {

using apptest::Outcome;

Outcome TlsTuk(const std::string& args) {
    return apptest::RunShell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./tuk " + args);
}

// Several commands as one, whose standard error is caught whole.
Outcome TlsShell(const std::string& commands) {
    std::string quoted;
    for (char c : commands) {
        if (c == '"' || c == '$' || c == '\\' || c == '`') quoted += '\\';
        quoted += c;
    }
    return apptest::RunShell("sh -c \"" + quoted + "\"");
}

TEST(TlsCommands, FilesThatCannotServeOrTrustAreRefusedInOneLine) {
    nettest::CertificateFolder folder;
    const auto cert = folder.Make("hall", "DNS:localhost,IP:127.0.0.1");
    const auto other = folder.Make("other", "DNS:localhost,IP:127.0.0.1");
    const std::string none = folder.Path("none.pem");
    struct Case {
        std::string args;
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {"server --port 0 --seconds 0.1 --tls-cert " + cert.cert + " --tls-key " + other.key, 1,
         "tuk server: the key " + other.key + " cannot be used with the certificate " + cert.cert},
        {"server --port 0 --seconds 0.1 --tls-cert " + none + " --tls-key " + cert.key, 1,
         "tuk server: the certificate " + none + " cannot be read"},
        {"server --port 0 --seconds 0.1 --tls-cert " + cert.cert, 107, "requires --tls-key"},
        {"connect tls://127.0.0.1:9 --ca " + none + " --headless --seconds 1", 2,
         "connect: the CA file " + none + " cannot be read"},
        {"play --connect tls://127.0.0.1:9 --ca " + none + " --headless --script -", 2,
         "play: the CA file " + none + " cannot be read"},
        {"swarm --connect tls://127.0.0.1:9 --ca " + none + " --clients 1 --seconds 1", 2,
         "tuk swarm: the CA file " + none + " cannot be read"},
        {"connect tsl://127.0.0.1:9 --headless --seconds 1", 2, "wants HOST:PORT or tls://HOST:PORT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = TlsTuk(c.args + " < /dev/null");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // A pair serves, and says it listens.
    const Outcome served =
        TlsTuk("server --port 0 --seconds 0.1 --tls-cert " + cert.cert + " --tls-key " + cert.key);
    EXPECT_EQ(served.exitCode, 0) << served.err;
    EXPECT_NE(served.out.find("listening on 127.0.0.1:"), std::string::npos) << served.out;
}

// The scripted mode is the window's client on another clock: the box it shows is the window's.
TEST(TlsCommands, ARefusedCertificateIsToldInTheWindowAndOnStderr) {
    nettest::CertificateFolder folder;
    const auto cert = folder.Make("hall", "DNS:localhost,IP:127.0.0.1");
    const auto other = folder.Make("other", "DNS:localhost,IP:127.0.0.1");
    const std::string script =
        folder.Text("refused.jsonl", R"({"until":"msgbox_text","prop":"shown","is":true,"max":5}
{"dump":"msgbox_text"}
)");
    const std::string out = folder.Path("server.out");
    const Outcome run = TlsShell(
        "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./tuk server --port 0 --seconds 30 --tls-cert " +
        cert.cert + " --tls-key " + cert.key + " > " + out +
        " 2>/dev/null & S=$!; for i in $(seq 100); do grep -q listening " + out +
        " && break; sleep 0.05; done; P=$(sed -n 's/^listening on .*:\\([0-9]*\\)$/\\1/p' " + out +
        "); SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./tuk play --connect tls://localhost:$P --ca " +
        other.cert + " --headless --script " + script + "; R=$?; kill $S; wait $S; exit $R");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string why = "the server's certificate is not valid for localhost: self-signed certificate";
    EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(R"({"line":1,"ok":true)"), std::string::npos) << run.out;
    // The box breaks its text over lines: the words are there, the breaks anywhere.
    std::string shown;
    for (char c : run.out) shown += c == '\n' ? ' ' : c;
    for (const char* word : {"certificate", "not valid for", "localhost:", "self-signed"})
        EXPECT_NE(shown.find(word), std::string::npos) << word << "\n" << run.out;
}

}  // namespace
