/*
 * Starts the Python SMTP test script as a child process with an output folder and switches. It
 * learns the port from the first line the script prints, and reads back the files written for each
 * received message. The child's stdin is a pipe kept open for the object's life. The destructor
 * closes it, waits up to two seconds for the child to exit, and kills it after that. Free helpers
 * check for aiosmtpd, build an EC certificate authority and two server certificates with openssl,
 * and find a non-loopback IPv4 address.
 */
#include "AioSmtpServer.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// environ is passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace {

const char* kPython = "/usr/bin/python3";

std::string ScriptPath()
{
    return std::string(QV_TEST_DATA_DIR) + "/../mail/smtp_server.py";
}

// Polls every 10 ms for up to 200 tries, about two seconds, and returns empty if the file never
// appears.
std::string WaitForFile(const std::filesystem::path& path)
{
    for (int i = 0; i < 200; ++i) {
        if (std::filesystem::exists(path))
            return ReadFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

} // namespace

AioSmtpServer::AioSmtpServer(const std::filesystem::path& outFolder, std::vector<std::string> options)
    : m_out(outFolder)
{
    std::filesystem::create_directories(m_out);
    int input[2];
    int output[2];
    // O_CLOEXEC keeps the pipe ends out of the child except the two copied onto its stdin and
    // stdout, since dup2 clears that flag. If either pipe fails, the object stays at pid -1 and
    // port 0.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> args = {kPython, ScriptPath(), "--out", m_out.string()};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // argv points into the strings held by args, so args must stay alive until posix_spawn has
    // run.
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    int spawned = ::posix_spawn(&m_pid, kPython, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // The write end of the child's stdin stays open in this object until the destructor closes it.
    m_stdin = input[1];
    if (spawned != 0) {
        m_pid = -1;
        ::close(output[0]);
        return;
    }
    std::string line;
    // Reads one byte at a time up to the first newline, with each wait limited to 10 seconds, so a
    // silent or exited child ends the loop instead of blocking.
    for (;;) {
        pollfd entry{output[0], POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0)
            break;
        char c;
        if (::read(output[0], &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    ::close(output[0]);
    // Only a line made entirely of digits becomes the port; anything else leaves m_port at 0,
    // which Port() reports as not started.
    if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
        m_port = static_cast<std::uint16_t>(std::stoi(line));
}

AioSmtpServer::~AioSmtpServer()
{
    if (m_stdin >= 0)
        ::close(m_stdin);
    // A pid of -1 or below means the spawn failed and there is no child to reap.
    if (m_pid <= 0)
        return;
    int status = 0;
    // Gives the child 200 checks of 10 ms to exit after stdin closes, then kills it and waits for
    // it so it does not remain a zombie.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
}

std::string AioSmtpServer::Message(int n) const
{
    return WaitForFile(m_out / ("mail-" + std::to_string(n) + ".eml"));
}

// Waits for the .eml file first, so the envelope is read only after the message has arrived.
std::string AioSmtpServer::Envelope(int n) const
{
    if (Message(n).empty())
        return {};
    return ReadFile(m_out / ("mail-" + std::to_string(n) + ".json"));
}

std::string AioSmtpServer::Decoded(int n) const
{
    if (Message(n).empty())
        return {};
    return ReadFile(m_out / ("mail-" + std::to_string(n) + ".decoded.txt"));
}

bool AioSmtpServer::ReceivedAny() const
{
    return std::filesystem::exists(m_out / "mail-1.json");
}

std::string AioSmtpServer::AuthLog() const
{
    return ReadFile(m_out / "auth.log");
}

bool HaveAioSmtpd()
{
    return RunProcess({kPython, "-c", "import aiosmtpd"}).exitCode == 0;
}

bool MakeTestCertificates(const std::filesystem::path& folder, const std::string& extraIp,
                          TestCertificates& certificates)
{
    auto path = [&](const char* name) { return (folder / name).string(); };
    certificates.caFile = path("ca.pem");
    certificates.certFile = path("server.pem");
    certificates.keyFile = path("server.key");
    certificates.wrongCertFile = path("wrong.pem");
    certificates.wrongKeyFile = path("wrong.key");
    // The options for a new prime256v1 EC key without a passphrase are spliced in after "openssl
    // req" at index 2.
    const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                            "-nodes"};
    std::vector<std::string> ca = {"openssl", "req", "-x509", "-days", "2", "-subj",
                                   "/CN=Quorvalen Test CA", "-keyout", path("ca.key"), "-out",
                                   path("ca.pem"), "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"};
    ca.insert(ca.begin() + 2, ecKey.begin(), ecKey.end());
    if (RunProcess(ca).exitCode != 0)
        return false;

    // Makes a key and a request, writes the extensions file, then signs with the CA. The name
    // "wrong" selects wrong.key and wrong.pem, and any other name selects server.key and
    // server.pem; request.csr and extensions.cnf are overwritten on each call.
    auto makeServer = [&](const std::string& name, const std::string& altNames) {
        std::vector<std::string> request = {"openssl", "req", "-subj", "/CN=" + name, "-keyout",
                                            path((name == "wrong" ? "wrong.key" : "server.key")),
                                            "-out", path("request.csr")};
        request.insert(request.begin() + 2, ecKey.begin(), ecKey.end());
        if (RunProcess(request).exitCode != 0)
            return false;
        WriteFile(folder / "extensions.cnf", "subjectAltName=" + altNames +
                                                 "\nbasicConstraints=CA:FALSE"
                                                 "\nextendedKeyUsage=serverAuth\n");
        return RunProcess({"openssl", "x509", "-req", "-days", "2", "-in", path("request.csr"),
                           "-CA", path("ca.pem"), "-CAkey", path("ca.key"), "-CAcreateserial",
                           "-extfile", path("extensions.cnf"), "-out",
                           path((name == "wrong" ? "wrong.pem" : "server.pem"))})
                   .exitCode == 0;
    };
    std::string altNames = "DNS:localhost,IP:127.0.0.1";
    if (!extraIp.empty())
        altNames += ",IP:" + extraIp;
    // The && skips the wrong certificate when the server certificate fails.
    return makeServer("server", altNames) && makeServer("wrong", "DNS:mail.example.invalid");
}

std::string NonLoopbackAddress()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    std::string found;
    // Stops at the first IPv4 entry whose top octet is not 127, so every address in 127.x.x.x is
    // skipped.
    for (ifaddrs* entry = list; entry && found.empty(); entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        auto* v4 = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        if ((ntohl(v4->sin_addr.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        found = text;
    }
    ::freeifaddrs(list);
    return found;
}
