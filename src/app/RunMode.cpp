/*
 * Defines the run-mode flags with their initial values. ResetRunMode assigns these same values
 * again, so the two lists must change together.
 */
#include "app/RunMode.h"

bool g_bShowWarnings = true;
CommandMode g_nCommandMode = CommandMode::None;
bool g_bWizardMode = true;
bool g_bOverwriteZip = false;
bool g_bDeleteTempFiles = true;
bool g_bLoggingEnabled = false;
bool g_bExtendedLogging = false;
bool g_bRunFailed = false;

void ResetRunMode()
{
    g_bShowWarnings = true;
    g_nCommandMode = CommandMode::None;
    g_bWizardMode = true;
    g_bOverwriteZip = false;
    g_bDeleteTempFiles = true;
    g_bLoggingEnabled = false;
    g_bExtendedLogging = false;
    g_bRunFailed = false;
}
