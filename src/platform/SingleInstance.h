#pragma once
// One running program per user. The first instance holds an exclusive lock
// on a file in the user's runtime folder and listens on a local socket next
// to it; a later instance finds the lock taken and can ask the first, through
// the socket, to bring its window to the front. The lock dies with the
// process, so a crashed instance never blocks the next start.

#include <string>

class SingleInstance {
public:
    // `folder`: where the lock and the socket live; empty for the default
    // ($XDG_RUNTIME_DIR, else a private folder /tmp/quorvalen-<uid>).
    explicit SingleInstance(std::string folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries to become the first instance. True when this process now holds
    // the lock (and listens for requests). False when another instance holds
    // it, or when no lock could be made at all (then `LockFailed` is true and
    // the caller should run as if it were first).
    bool Acquire();
    bool IsFirst() const { return m_lockFd >= 0; }
    bool LockFailed() const { return m_lockFailed; }

    // A later instance: asks the first one to bring its window to the front.
    // True when the first instance accepted the request.
    bool RequestRaise() const;

    // The first instance: a descriptor that becomes readable when a request
    // arrives (for the front end's event loop; -1 when not listening), and
    // the call that takes all pending requests, returning how many asked for
    // the window to be raised.
    int RequestDescriptor() const { return m_listenFd; }
    int TakeRaiseRequests();

    const std::string& Folder() const { return m_folder; }
    static std::string DefaultFolder();

private:
    std::string m_folder;
    int m_lockFd = -1;
    int m_listenFd = -1;
    bool m_lockFailed = false;
};
