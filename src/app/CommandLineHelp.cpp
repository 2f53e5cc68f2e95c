/*
 * Builds the texts start-up prints for the information requests and for a detached switch value.
 * These are a fixed usage text, the product name joined to the version text, and a correction line
 * built from a DetachedValue.
 */
#include "app/CommandLineHelp.h"

#include "app/CommandLine.h"
#include "app/ProductNames.h"
#include "app/Version.h"

namespace {

// Returned verbatim; the switch list and exit codes here are plain text, not generated from the
// parser, so a change to the switches in CommandLine.cpp has to be repeated in this text by hand.
constexpr const char* kHelp =
    R"(Usage: quorvalen [switches] [job file]

Switches begin with "/" or "-" and are compared without regard to case. A value
follows its switch directly, in the same argument: quote a path with blanks
together with its switch, as in "/Job/home/ann/My Jobs/Daily.qv". An argument
that begins with "/" but names an existing file or folder is a path.

Automated commands (no display needed):
  /Backup            run the job (/Job, else a new job) and exit
  /Restore           restore the archive named by /Source into the folder
                     named by /Dest
  /Verify            test every entry of the archive named by /Source
  /Calculate         count what the job would back up and print the report

Values:
  /Job<path>         the job file to run
  /Source<path>      a file or folder to back up (may be repeated; replaces the
                     job's included folders and files), or the archive to
                     restore or verify
  /Source@<list>     read one path per line from a text file; paths that do
                     not exist are skipped
  /Dest<path>        the destination Zip file of a backup, or the folder to
                     restore into

Run modes:
  /Log               write the activity log for this run
  /Logstatus         write the extended activity log (and keep it on)
  /OverwriteZip      replace an existing archive of the same name
  /NoDelTemp         leave the backup's temporary files
  /Prompt            allow questions during an automated run
  /Explorer          start with the explorer window instead of the wizard
  /Configure, /RestoreSingle
                     show the program's properties
  /Register, /Unregister
                     register the .qv job type and a desktop entry with the
                     desktop, or remove them

  -h, --help         print this text and exit
  --version          print the version and exit

A job file named without a switch opens in the explorer window, and then no
other switch is evaluated: write quorvalen /Backup "/Job/home/ann/Daily.qv".

Exit codes:
  0  success
  1  the command failed
  2  the windows would be needed (not part of this build)
)";

} // namespace

std::string CommandLineHelpText()
{
    return kHelp;
}

std::string CommandLineVersionText()
{
    // Joins the two parts with one blank and adds no newline.
    return std::string(kProductName) + " " + ProgramVersionText();
}

std::string DetachedValueText(const DetachedValue& value)
{
    // Example: switchText "/Source" with path "/tmp/a" ends in write "/Source/tmp/a". The switch
    // keeps the spelling and case as typed, and the path is inserted as given, with no escaping
    // inside the quotes.
    return value.switchText + " takes its value in the same argument, with no blank between: write \"" +
           value.switchText + value.path + "\"";
}
