#pragma once
// A one-connection SMTP peer on 127.0.0.1 that follows a script: for each
// step it reads a command line (or a DATA body, or nothing) and answers
// with the step's pieces, pausing before each. Used for the exchanges a
// real server will not produce on demand: replies in pieces, replies that
// never end, refused greetings, odd challenges, silence.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ScriptStep {
    enum class Read { Nothing, Line, Data };
    Read read = Read::Line;
    std::vector<std::string> pieces;  // sent in order
    int pauseMs = 0;                  // before each piece
};

// Shorthands.
ScriptStep Greeting(std::string reply);
ScriptStep Answer(std::string reply);
ScriptStep AnswerData(std::string reply);

class ScriptedSmtpServer {
public:
    explicit ScriptedSmtpServer(std::vector<ScriptStep> script);
    ~ScriptedSmtpServer();
    ScriptedSmtpServer(const ScriptedSmtpServer&) = delete;
    ScriptedSmtpServer& operator=(const ScriptedSmtpServer&) = delete;

    std::uint16_t Port() const { return m_port; }
    // Everything received so far.
    std::string Transcript();
    // The command lines received (without line ends; DATA bodies excluded).
    std::vector<std::string> Commands();

private:
    void Run();
    bool ReadUntil(int fd, const std::string& terminator, std::string& out);

    std::vector<ScriptStep> m_script;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::string m_transcript;
    std::vector<std::string> m_commands;
    std::thread m_thread;
};
