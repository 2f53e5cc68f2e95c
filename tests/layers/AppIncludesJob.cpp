// The application core sits below the job.
#include "app/Log.h"
#include "job/QuorvalenDoc.h"
