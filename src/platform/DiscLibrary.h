#pragma once
// The disc libraries (libburn for drives, libisofs for images, libisoburn for
// whole sessions) for the life of one object. Start them once at program
// start-up, before any disc drive is grabbed, and let the object go at exit,
// after every drive was released. Nested objects share one start: the
// libraries stop when the last one goes.
//
// The libraries report problems as queued messages. They are kept from the
// terminal; whoever needs the reason for a failed call takes them with
// TakeDiscLibraryMessages.

#include <string>

class DiscLibrary {
public:
    DiscLibrary();
    ~DiscLibrary();
    DiscLibrary(const DiscLibrary&) = delete;
    DiscLibrary& operator=(const DiscLibrary&) = delete;

    // False when the libraries could not be started (or are too old);
    // Error() then says why.
    bool Started() const { return m_started; }
    const std::string& Error() const { return m_error; }

    // The burning library's version as "%x.%x.%x" ("1.5.4").
    static std::string VersionText();

private:
    bool m_started = false;
    std::string m_error;
};

// True while some DiscLibrary object has the libraries started.
bool DiscLibraryStarted();

// The texts of the messages the libraries queued since the last call (warnings
// and errors), oldest first, joined by " / "; empty when there were none.
std::string TakeDiscLibraryMessages();

// As TakeDiscLibraryMessages; `busy` tells whether one of them was the
// burning library's refusal because an earlier operation on the drive is
// still winding down.
std::string TakeDiscLibraryMessages(bool& busy);
