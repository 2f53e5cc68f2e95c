// Backup and restore are siblings: neither sees the other.
#include "engine/backup/BackupRun.h"
#include "engine/restore/RestoreRun.h"
