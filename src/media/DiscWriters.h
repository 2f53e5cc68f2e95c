#pragma once
// The program's two disc writers with the libraries under them: built once
// at start-up (after the Zip engine) and destroyed at exit. When the
// libraries cannot be started, start-up reports 5146 ("Fatal Error: Unable to
// initialize %s Library.") with LibraryName() and stops.

#include "media/StarBurnGrabber.h"
#include "platform/DiscLibrary.h"

#include <string>

class DiscWriters {
public:
    DiscWriters() = default;
    DiscWriters(const DiscWriters&) = delete;
    DiscWriters& operator=(const DiscWriters&) = delete;

    bool Started() const { return m_library.Started(); }
    const std::string& StartError() const { return m_library.Error(); }
    // The name start-up's message gives the library.
    static const char* LibraryName() { return "libburn"; }
    // The version for the activity log's "Starting" line ("SB" field).
    static std::string VersionText() { return DiscLibrary::VersionText(); }

    // The Internal method's writer. The System method's operations
    // (ImapiWriter.h) need nothing but the started libraries.
    CStarBurnGrabber& Internal() { return m_grabber; }

private:
    DiscLibrary m_library; // first in, last out: the writer needs it
    CStarBurnGrabber m_grabber;
};
