/*
 * Runs a scripted peer on a background thread. The constructor binds a loopback listener on a free
 * port and starts Run. Run accepts one client, plays the script step by step, and then keeps
 * recording command lines. Every received byte is appended to the transcript under m_mutex, so
 * Transcript and Commands can be read from the test thread while the server runs. Setting m_stop
 * ends each wait within about 50 ms.
 */
#include "ScriptedSmtpServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The three shorthands differ only in what a step reads before replying: nothing, one command
// line, or a DATA body. Each sends a single piece with no pause.
ScriptStep Greeting(std::string reply)
{
    return ScriptStep{ScriptStep::Read::Nothing, {std::move(reply)}, 0};
}

ScriptStep Answer(std::string reply)
{
    return ScriptStep{ScriptStep::Read::Line, {std::move(reply)}, 0};
}

ScriptStep AnswerData(std::string reply)
{
    return ScriptStep{ScriptStep::Read::Data, {std::move(reply)}, 0};
}

ScriptedSmtpServer::ScriptedSmtpServer(std::vector<ScriptStep> script)
    : m_script(std::move(script))
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays zero after value-initialization, so bind picks a free port, which getsockname
    // reads back for Port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listenFd, 4);
    socklen_t length = sizeof address;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The thread starts last, after m_listenFd and m_port are set, because Run uses the listener
    // straight away.
    m_thread = std::thread([this] { Run(); });
}

ScriptedSmtpServer::~ScriptedSmtpServer()
{
    // Stop must be set before join. Run and ReadUntil only check it between 50 ms polls, so
    // without it join would wait for a client that may never send anything.
    m_stop = true;
    m_thread.join();
    ::close(m_listenFd);
}

std::string ScriptedSmtpServer::Transcript()
{
    std::lock_guard lock(m_mutex);
    return m_transcript;
}

std::vector<std::string> ScriptedSmtpServer::Commands()
{
    std::lock_guard lock(m_mutex);
    return m_commands;
}

// Reads one byte per recv so that nothing past the terminator, which belongs to the next step, is
// taken. Returns false when stopped, or when recv does not return exactly one byte because the
// peer closed or an error occurred.
bool ScriptedSmtpServer::ReadUntil(int fd, const std::string& terminator, std::string& out)
{
    out.clear();
    while (!m_stop) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0)
            continue;
        char c;
        if (::recv(fd, &c, 1, 0) != 1)
            return false;
        out += c;
        {
            std::lock_guard lock(m_mutex);
            m_transcript += c;
        }
        if (out.size() >= terminator.size() &&
            out.compare(out.size() - terminator.size(), terminator.size(), terminator) == 0)
            return true;
    }
    return false;
}

void ScriptedSmtpServer::Run()
{
    int fd = -1;
    while (!m_stop && fd < 0) {
        pollfd entry{m_listenFd, POLLIN, 0};
        if (::poll(&entry, 1, 50) > 0)
            fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0)
        return;
    // A failed read abandons the rest of the script. Line steps record the command without its CR
    // LF, while DATA bodies are only kept in the transcript.
    for (const ScriptStep& step : m_script) {
        std::string received;
        if (step.read == ScriptStep::Read::Line) {
            if (!ReadUntil(fd, "\r\n", received))
                break;
            std::lock_guard lock(m_mutex);
            m_commands.push_back(received.substr(0, received.size() - 2));
        } else if (step.read == ScriptStep::Read::Data) {
            if (!ReadUntil(fd, "\r\n.\r\n", received))
                break;
        }
        for (const std::string& piece : step.pieces) {
            // The pause is slept in 10 ms slices so that a stop interrupts it. MSG_NOSIGNAL keeps
            // a closed client from raising SIGPIPE.
            for (int waited = 0; waited < step.pauseMs && !m_stop; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        }
    }
    // After the script: keep listening (and recording) until the client
    // hangs up or the test ends; answer nothing.
    std::string rest;
    // Commands sent after the script ends are still recorded, until the client closes the
    // connection or the test stops the server.
    while (!m_stop && ReadUntil(fd, "\r\n", rest)) {
        std::lock_guard lock(m_mutex);
        m_commands.push_back(rest.substr(0, rest.size() - 2));
    }
    ::close(fd);
}
