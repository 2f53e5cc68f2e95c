#pragma once
// The confirmation mail that ends a backup run when the job asks for one.

#include "mail/SmtpQuorvalen.h"

#include <string>

class CQuorvalenDoc;

// Adds "Sending email to %s <%s>." to the report and mails the run's e-mail
// summary to the job's recipient, with the subject of `outcome`. A mail that
// could not be sent leaves the run's outcome as it is, but it is not kept
// quiet: the report lines added here (the notice and 5124 or 5125) are
// appended to the report file at `reportPath`, written before the mail
// (empty: there is none), and the failure is said on standard error, where
// the journal of a timer keeps it.
void SendBackupConfirmation(CQuorvalenDoc& doc, const ProgramSettings& settings, BackupMailOutcome outcome,
                            const std::string& reportPath);
